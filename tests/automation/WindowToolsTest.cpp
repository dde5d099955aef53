/*
 * Sends JSON commands for window size, zoom, title, focus, keys, dialogs and notifications, then
 * checks both the reply and the state left in the editor, the processor or the startup settings.
 * In the fixture tests send() passes a request to the editor's own CommandInterface through
 * reply(), and the result is compared as text with what error(), message() and size() build. Tests
 * outside the fixture borrow the static reply() and set up their own processor and editor. The
 * last test starts the standalone program instead, sends its requests over the socket and compares
 * captured pictures by sampling pixels.
 */
#include "automation/CommandInterface.h"
#include "automation/WindowTools.h"
#include "common/StartupSettings.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"
#include "automation/StandaloneSession.h"
#include "support/MessagePump.h"
#include "support/PngCapture.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace windowtoolstest
{
/** A real editor (plain tabs) whose own command interface the tools run on. */
struct WindowTools : testing::Test
{
    // GoogleTest calls this before the members below are destroyed, so the process-wide settings
    // are reset while the editor and processor still exist, and no test starts with the settings
    // of the one before.
    void TearDown() override { startup::resetStartupSettings(); }

    // The order of these members matters: each is built after the ones above it and destroyed
    // before them. The socket folder and the tab setting are therefore in place when the processor
    // and editor are created, and the editor goes before the processor it refers to.
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor = fixture.openEditor();

    // The callback writes to locals by reference, so the answer has to arrive before
    // executeCommand returns. The count catches both a command that never answers and one that
    // answers twice; a later answer would write to variables that no longer exist.
    static juce::var reply (CommandInterface& ci, const juce::String& requestJson)
    {
        juce::var result;
        int replies = 0;
        ci.executeCommand (requestJson, [&] (const juce::var& value)
        {
            result = value;
            ++replies;
        });
        EXPECT_EQ (replies, 1) << requestJson;
        return result;
    }

    /** The reply through the editor's interface, as one-line JSON. */
    juce::String send (const juce::String& requestJson)
    {
        // The one-line form lets a test compare the whole reply, so an extra, absent or reordered
        // property fails as well as a wrong value.
        return juce::JSON::toString (reply (*editor->getCommandInterface(), requestJson), true);
    }

    static juce::String error (const juce::String& text)
    {
        return juce::JSON::toString (CommandInterface::makeResponse (false, text), true);
    }

    static juce::String message (const juce::String& text)
    {
        return juce::JSON::toString (CommandInterface::makeResponse (true, text), true);
    }

    // Properties are written in the order the reply has them, because the comparison is on text.
    // The factor is passed as text and left out when empty: size (900, 700) gives {"success":
    // true, "width": 900, "height": 700}, and a third argument "1.5" puts "factor": 1.5 before the
    // width.
    static juce::String size (int width, int height, const juce::String& factor = {})
    {
        return "{\"success\": true, " + (factor.isNotEmpty() ? "\"factor\": " + factor + ", " : juce::String())
               + "\"width\": " + juce::String (width) + ", \"height\": " + juce::String (height) + "}";
    }

    /** An interface on a component that is no editor. */
    struct OnPlainComponent
    {
        // Keep ci as the last member: it is constructed from the four above it, so they have to be
        // built first and destroyed after it. The processor comes from the caller and is shared
        // with the real editor, which lets a test see what reaches the processor without an
        // editor.
        explicit OnPlainComponent (CorvaneAudioProcessor& processor) : ci (component, processor, model, folder, wires) {}

        juce::Component component;
        PresetBrowserModel model;
        std::string folder;
        WidgetWireRegistry wires;
        CommandInterface ci;
    };
};

TEST_F (WindowTools, SetWindowSizeRefusesNonPositiveSizesAndKeepsTheEditorsLimits)
{
    // Zero, a negative height and absent dimensions all get the same refusal, and one bad
    // dimension is enough to refuse the pair.
    for (const auto* request : { R"({"command": "set_window_size", "width": 0, "height": 600})",
                                 R"({"command": "set_window_size", "width": 800, "height": -1})",
                                 R"({"command": "set_window_size"})" })
        EXPECT_EQ (send (request), error ("Invalid dimensions")) << request;

    // The size is checked three ways: in the reply, in a second query and on the editor itself, so
    // a reply that merely echoes the request would not pass.
    EXPECT_EQ (send (R"({"command": "set_window_size", "width": 900, "height": 700})"), size (900, 700));
    EXPECT_EQ (send (R"({"command": "get_window_size"})"), size (900, 700));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 700));

    // The reply is the size applied: no backing image of a size a window could never take.
    auto* limits = editor->getConstrainer();
    // An ASSERT and not an EXPECT, since the next lines dereference the pointer.
    ASSERT_NE (limits, nullptr);
    // Positive sizes are not refused but brought within the editor's limits: 100000 by 100000
    // becomes the maximum and 1 by 1 the minimum. The caller learns of it only from the size in
    // the reply.
    EXPECT_EQ (send (R"({"command": "set_window_size", "width": 100000, "height": 100000})"),
               size (limits->getMaximumWidth(), limits->getMaximumHeight()));
    EXPECT_EQ (send (R"({"command": "set_window_size", "width": 1, "height": 1})"),
               size (limits->getMinimumWidth(), limits->getMinimumHeight()));
}

TEST_F (WindowTools, ZoomAcceptsBothLimitsStoresTheFactorAndRescalesTheEditor)
{
    // 1.51 and 0.49 lie just outside the range, while 1.5 and 0.5 are accepted further down, so
    // both ends are inclusive. No factor, text in place of a number and huge values of either sign
    // share one error.
    for (const auto* request : { R"({"command": "set_zoom", "factor": 1.51})", R"({"command": "set_zoom", "factor": 0.49})",
                                 R"({"command": "set_zoom"})", R"({"command": "set_zoom", "factor": "big"})",
                                 R"({"command": "set_zoom", "factor": 1e300})", R"({"command": "set_zoom", "factor": -1e300})" })
        EXPECT_EQ (send (request), error ("Zoom factor must be between 0.5 and 1.5")) << request;
    // None of the refused requests may have touched the stored factor, which is still the initial
    // 1.0.
    EXPECT_EQ (processor.getUiZoomFactor(), 1.0f);

    EXPECT_EQ (send (R"({"command": "set_zoom", "factor": 1.5})"), size (editor->getWidth(), editor->getHeight(), "1.5"));
    EXPECT_EQ (editor->getZoomFactor(), 1.5f);
    EXPECT_EQ (processor.getUiZoomFactor(), 1.5f);
    // The minimum width is 685 at zoom 1, and the cast cuts off the fraction: 685 * 1.5 = 1027.5
    // gives 1027. An editor narrower than that has to grow, hence the width check on the next
    // line.
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), (int) (685.0f * 1.5f)) << "the limits follow the zoom";
    EXPECT_GE (editor->getWidth(), (int) (685.0f * 1.5f));
    EXPECT_EQ (send (R"({"command": "get_zoom"})"), size (editor->getWidth(), editor->getHeight(), "1.5"));

    EXPECT_EQ (send (R"({"command": "set_zoom", "factor": 0.5})"), size (editor->getWidth(), editor->getHeight(), "0.5"));
    EXPECT_EQ (send (R"({"command": "get_zoom"})"), size (editor->getWidth(), editor->getHeight(), "0.5"));

    // Stored first: a component that is no editor keeps the setting and says why nothing shows.
    OnPlainComponent plain (processor);
    // Success and effect differ here: the reply is an error, yet 0.75 is in the processor
    // afterwards. The real editor on the same processor stays at 0.5, because a stored factor
    // alone does not rescale an open editor.
    EXPECT_EQ (juce::JSON::toString (reply (plain.ci, R"({"command": "set_zoom", "factor": 0.75})"), true),
               error ("Main component is not an editor"));
    EXPECT_EQ (processor.getUiZoomFactor(), 0.75f);
    EXPECT_EQ (editor->getZoomFactor(), 0.5f);
}

TEST_F (WindowTools, TheTitleIsTheNameOfTheTopLevelComponent)
{
    // An empty title is treated like one that was not given.
    EXPECT_EQ (send (R"({"command": "set_window_title", "title": ""})"), error ("Missing 'title' parameter"));

    // A plain component stands in for the window. Once the editor is its child, the window is the
    // editor's top-level component, so its name is the one read and written.
    juce::Component window ("Fellmoor");
    window.addAndMakeVisible (*editor);
    EXPECT_EQ (send (R"({"command": "get_window_title"})"), R"({"success": true, "title": "Fellmoor"})");

    EXPECT_EQ (send (R"({"command": "set_window_title", "title": "Stage left"})"), R"({"success": true, "title": "Stage left"})");
    EXPECT_EQ (window.getName(), "Stage left");
    EXPECT_EQ (editor->getName(), "") << "the editor itself keeps its name";
    EXPECT_EQ (send (R"({"command": "get_window_title"})"), R"({"success": true, "title": "Stage left"})");
    EXPECT_EQ (startup::getStartupWindowTitle(), "") << "the plug-in has no process-wide title";

    // Without a parent the editor is its own top-level component, and its empty name becomes the
    // title. Detaching it here also means the local window is not destroyed with the editor still
    // inside.
    window.removeChildComponent (editor.get());
    EXPECT_EQ (send (R"({"command": "get_window_title"})"), R"({"success": true, "title": ""})");
}

TEST (WindowToolsStandalone, SetWindowTitleReplacesTheProgramsTitleButNotTheServedSocket)
{
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ScopedPlainTabs tabs;
    // JUCE hands the wrapper type to the next processor constructed, so this has to come before
    // the fixture that creates it. It is set back to undefined straight afterwards, or later
    // processors in this test program could count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    editortest::ProcessorInFreshHome fixture;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (fixture.processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    auto editor = fixture.openEditor();
    auto& ci = *editor->getCommandInterface();
    // Taken before the title changes, so that the comparison below shows the interface still
    // serving under the name it began with.
    const auto servedName = ci.getPipeName();

    const auto result = WindowTools::reply (ci, R"({"command": "set_window_title", "title": "Rig B"})");
    EXPECT_TRUE ((bool) result["success"]);
    EXPECT_EQ (startup::getStartupWindowTitle(), "Rig B");
    EXPECT_EQ (ci.getPipeName(), servedName);
    EXPECT_TRUE (ci.isServing());
    // There is no fixture TearDown in a plain TEST, so the title just stored has to be cleared by
    // hand.
    startup::resetStartupSettings();
}

TEST_F (WindowTools, BringToFrontNeedsAWindowAndNotifyAnEditor)
{
    // The fixture's editor is never put on the desktop, so it has no native window that could be
    // raised.
    EXPECT_EQ (send (R"({"command": "bring_to_front"})"), error ("No window peer found"));

    EXPECT_EQ (send (R"({"command": "notify"})"), error ("Missing text parameter"));
    OnPlainComponent plain (processor);
    EXPECT_EQ (juce::JSON::toString (reply (plain.ci, R"({"command": "notify", "text": "Hello"})"), true),
               error ("Editor not available"));
    EXPECT_EQ (juce::JSON::toString (reply (plain.ci, R"({"command": "show_progress_dialog"})"), true),
               error ("Editor not available"));
    EXPECT_EQ (juce::JSON::toString (reply (plain.ci, R"({"command": "close_progress_dialog"})"), true),
               error ("Editor not available"));

    // Inside the raw string \n is a JSON escape, which the parser turns into a real line break.
    // The panel's text is compared with an ordinary C++ string, where \n is that same character.
    EXPECT_EQ (send (R"({"command": "notify", "text": "Sound check\nat eight"})"), message ("Notification shown"));
    auto* panel = editor->getPersistentNotification();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->active);
    EXPECT_EQ (panel->text, "Sound check\nat eight");
}

TEST_F (WindowTools, KeysMapToTheFrameworksCodesAndGoToTheFocusedComponentOrTheEditor)
{
    // Code 0 stands for an unknown name. The lookup is case-sensitive, so "Escape" gives 0 here,
    // although simulate_key accepts it further down. The delete code is taken from JUCE because it
    // differs between platforms.
    const struct { const char* name; int code; } keys[] = {
        { "delete", juce::KeyPress::deleteKey }, { "backspace", 8 }, { "escape", 27 },
        { "return", 13 }, { "enter", 13 }, { "tab", 0 }, { "Escape", 0 }, { "", 0 },
    };
    for (const auto& k : keys)
        EXPECT_EQ (windowtools::keyCodeFor (k.name), k.code) << k.name;

    EXPECT_EQ (send (R"({"command": "simulate_key"})"), error ("Missing 'key' parameter"));
    // The error names "tab" for the request "Tab": simulate_key puts the name in lower case before
    // looking it up, and its replies carry that form.
    EXPECT_EQ (send (R"({"command": "simulate_key", "key": "Tab"})"), error ("Unknown key: tab"));

    // Nothing has the focus here: the editor's own handler takes none of these keys.
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    // success says that the key was known and delivered; handled says whether a component used it.
    // A key that nobody takes is therefore still a successful command.
    EXPECT_EQ (send (R"({"command": "simulate_key", "key": "Escape"})"),
               R"({"success": true, "key": "escape", "handled": false})");
    EXPECT_EQ (send (R"({"command": "simulate_key", "key": "ENTER"})"),
               R"({"success": true, "key": "enter", "handled": false})");
}

TEST_F (WindowTools, ProgressDialogDefaultsReplacementAndDoubleClose)
{
    EXPECT_EQ (send (R"({"command": "close_progress_dialog"})"), error ("No progress dialog visible"));

    EXPECT_EQ (send (R"({"command": "show_progress_dialog"})"), message ("Progress dialog shown"));
    // With no title or message in the request, the dialog falls back to "Progress" and
    // "Working...".
    auto* first = editor->getProgressDialog();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (first->isAnimating());
    EXPECT_EQ (first->getTitleLabel().getText(), "Progress");
    EXPECT_EQ (first->getMessageLabel().getText(), "Working...");
    EXPECT_EQ (first->getHost(), editor->getContentComponent()) << "inside the editor, where its captures show it";
    EXPECT_FALSE (first->getCancelButton().isVisible()) << "nothing to cancel";

    // A SafePointer turns null when its component is deleted. The raw pointer first would dangle
    // after the replacement and could not show that the old dialog is gone.
    const juce::Component::SafePointer<ProgressDialog> firstDialog (first);
    EXPECT_EQ (send (R"({"command": "show_progress_dialog", "title": "Rendering", "message": "Layer 3"})"),
               message ("Progress dialog shown"));
    EXPECT_EQ (firstDialog, nullptr) << "the first one is replaced";
    auto* second = editor->getProgressDialog();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getTitleLabel().getText(), "Rendering");
    EXPECT_EQ (second->getMessageLabel().getText(), "Layer 3");
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (second->getHost(), editor->getContentComponent());

    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "confirm"})"), error ("No dialog currently visible"))
        << "progress dialogs are not answered";

    EXPECT_EQ (send (R"({"command": "close_progress_dialog"})"), message ("Progress dialog closed"));
    // The old pointer is read after the close, so this relies on closing to hide the dialog and
    // not delete it at once. A hidden dialog then counts as none for the next close request.
    EXPECT_FALSE (second->isVisible());
    EXPECT_EQ (send (R"({"command": "close_progress_dialog"})"), error ("No progress dialog visible"));

    // Its owner's dismissal ends it too.
    EXPECT_EQ (send (R"({"command": "show_progress_dialog"})"), message ("Progress dialog shown"));
    // Dismissed directly on the dialog and not by a command, so the tool has to judge by the
    // dialog's present state and not by its own earlier show request.
    editor->getProgressDialog()->cancel();
    EXPECT_EQ (send (R"({"command": "close_progress_dialog"})"), error ("No progress dialog visible"));
}

TEST_F (WindowTools, ConfirmDialogAnswersTheFrontMostDialogOnly)
{
    // The action is checked before any dialog is looked for: an absent one and a wrongly cased
    // "Confirm" are reported as such even though no dialog is open.
    EXPECT_EQ (send (R"({"command": "confirm_dialog"})"), error ("Missing action (confirm or cancel)"));
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "Confirm"})"),
               error ("Invalid action: must be 'confirm' or 'cancel'"));
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "cancel"})"), error ("No dialog currently visible"));

    juce::StringArray calls;
    // The name is captured by value because the parameter refers to a temporary that is gone when
    // the callback runs. The list is captured by reference and is declared before the dialogs, so
    // it outlives them. The dialog is returned without a parent; the caller decides where it goes.
    auto makeQuestion = [&] (const juce::String& name)
    {
        auto dialog = std::make_unique<ConfirmationDialog> (processor, name, "Sure?", "Yes", "No");
        dialog->setOnConfirm ([&calls, name] { calls.add (name + " confirmed"); });
        dialog->setOnCancel ([&calls, name] { calls.add (name + " cancelled"); });
        return dialog;
    };

    MessageDialog note (processor, "Note", "Saved", "OK");
    note.onClose = [&] { calls.add ("note closed"); };
    note.show (editor.get());

    // In front of the message dialog, inside a component of its own: searched before it.
    juce::Component panel;
    panel.setBounds (editor->getLocalBounds());
    editor->addAndMakeVisible (panel);
    auto question = makeQuestion ("question");
    panel.addAndMakeVisible (*question);

    // A hidden one further in front is passed over.
    auto hidden = makeQuestion ("hidden");
    // addChildComponent leaves visibility alone, unlike addAndMakeVisible, so this dialog is the
    // front-most child and yet not shown.
    editor->addChildComponent (*hidden);

    // The search passes the hidden dialog, enters the panel and finds the question there before it
    // reaches the note behind. One request answers one dialog, so calls holds a single entry.
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "cancel"})"),
               R"({"success": true, "action": "cancel", "dialog_type": "confirmation"})");
    EXPECT_EQ (calls, juce::StringArray ({ "question cancelled" }));
    EXPECT_FALSE (question->isVisible());
    EXPECT_TRUE (note.isVisible()) << "the message dialog stays";

    // A message dialog closes the same way for either action.
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "cancel"})"),
               R"({"success": true, "action": "cancel", "dialog_type": "message"})");
    EXPECT_EQ (calls, juce::StringArray ({ "question cancelled", "note closed" }));
    EXPECT_FALSE (note.isVisible());

    // The callback runs after the dismissal, so it may destroy its dialog.
    question = makeQuestion ("owned");
    // This replaces the callback from makeQuestion, so "owned confirmed" is not recorded. It notes
    // the visibility first and resets last, because after the reset there is no dialog left to
    // ask. The entry "shown no" is the third in the list, at index 2.
    question->setOnConfirm ([&] { calls.add (juce::String ("shown ") + (question->isVisible() ? "yes" : "no")); question.reset(); });
    question->show (editor.get());
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "confirm"})"),
               R"({"success": true, "action": "confirm", "dialog_type": "confirmation"})");
    EXPECT_EQ (question, nullptr);
    EXPECT_EQ (calls[2], "shown no");

    // The owned dialog is destroyed, the note is dismissed and the remaining one was never shown,
    // so there is nothing to answer.
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "confirm"})"), error ("No dialog currently visible"));
    editor->removeChildComponent (hidden.get());
    editor->removeChildComponent (&panel);

    // In a window the editor's dialogs cover the window, beside the editor: they are found too.
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    MessageDialog onWindow (processor, "Note", "Loaded", "OK");
    onWindow.show (editor.get());
    // Checks the premise of this part: given an editor inside a window, show() makes the dialog
    // the window's child. A search of the editor's children alone would not find it.
    ASSERT_EQ (onWindow.getParentComponent(), &window);
    EXPECT_EQ (send (R"({"command": "confirm_dialog", "action": "confirm"})"),
               R"({"success": true, "action": "confirm", "dialog_type": "message"})");
    EXPECT_FALSE (onWindow.isVisible());
    window.removeChildComponent (editor.get());
}
TEST (WindowToolsPicture, ZoomAndTheProgressDialogShowInTheEditorsPicture)
{
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    auto& ci = *editor->getCommandInterface();
    // The width is above the 1027 that zoom 1.5 demands as a minimum, so the zoom has no need to
    // widen the editor. Equal picture sizes are what make the comparison by position meaningful.
    editor->setSize (1130, 683);

    const auto plain = testsupport::renderOver (*editor, juce::Colours::black);

    EXPECT_TRUE ((bool) WindowTools::reply (ci, R"({"command": "set_zoom", "factor": 1.5})")["success"]);
    const auto zoomed = testsupport::renderOver (*editor, juce::Colours::black);
    ASSERT_EQ (zoomed.getBounds(), plain.getBounds()) << "the content scales inside the same size";

    // Looks at every fourth pixel in both directions, about one in sixteen, and counts those that
    // differ within the given area. Both images have to share one coordinate system.
    const auto changedIn = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 4)
            for (int x = area.getX(); x < area.getRight(); x += 4)
                changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return changed;
    };
    // At least about a quarter of the samples have to change. For a picture of 1130 by 683 the
    // bound is 282 * 170 / 4 = 11985.
    EXPECT_GT (changedIn (plain, zoomed, plain.getBounds()), (plain.getWidth() / 4) * (plain.getHeight() / 4) / 4);

    EXPECT_TRUE ((bool) WindowTools::reply (ci, R"({"command": "show_progress_dialog", "title": "Rendering", "message": "Layer 3"})")["success"]);
    // Lets the message loop run for a moment, so that work queued by the command is done before
    // the picture is taken.
    testsupport::pumpMessagesFor (50);
    const auto withDialog = testsupport::renderOver (*editor, juce::Colours::black);

    // Saved before the checks on the dialog, so the pictures are there to look at when one of
    // those fails.
    testsupport::savePng (plain, "set-zoom-before.png");
    testsupport::savePng (zoomed, "set-zoom-1.5.png");
    testsupport::savePng (withDialog, "show-progress-dialog.png");

    // The dialog's panel sits in the middle of the picture, over the zoomed editor.
    auto* dialog = editor->getProgressDialog();
    ASSERT_NE (dialog, nullptr);
    // The panel's bounds are in the dialog's coordinates, while the picture is in the editor's.
    // getLocalArea converts between them, including any scaling on the way.
    const auto panel = editor->getLocalArea (dialog, dialog->getPanelBounds());
    EXPECT_TRUE (panel.contains (editor->getLocalBounds().getCentre()));
    EXPECT_GT (changedIn (zoomed, withDialog, panel), (panel.getWidth() / 4) * (panel.getHeight() / 4) / 2);
}
/** Pixels of b that differ from a, counted on a grid of every fourth pixel. */
int differingSamples (const juce::Image& a, const juce::Image& b)
{
    // Pictures of different size cannot be compared by position. The callers require a count above
    // a bound of zero or more, so -1 fails their check and does not pass for a difference.
    if (a.getBounds() != b.getBounds())
        return -1;

    int changed = 0;
    for (int y = 0; y < a.getHeight(); y += 4)
        for (int x = 0; x < a.getWidth(); x += 4)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return changed;
}

TEST (ToolsOverTheSocket, TheProgramsLookWindowDialogsAndTagFilterFollowTheTools)
{
    standalonesession::StandaloneSession program ({}, { { "FELLMOOR_CAPTURE_DIR", "captures" } });
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();
    // The capture folder was given to the program as a relative name, so it is created inside the
    // program's working folder and not in that of the test.
    ASSERT_TRUE (program.workingFolder().getChildFile ("captures").createDirectory());

    const auto text = [] (const juce::var& reply) { return juce::JSON::toString (reply, true); };
    // A capture of the editor, kept beside the test programs for a person to look at.
    const auto capture = [&] (const juce::String& name)
    {
        // The path comes from the reply, since the program decides where the file goes. The copy
        // gets the prefix "socket-", and a file that cannot be decoded comes back as an invalid
        // image.
        const auto reply = program.request ("capture_render", { { "filename", name + ".png" } });
        const juce::File file (reply["output_path"].toString());
        EXPECT_TRUE (file.existsAsFile()) << text (reply);
        file.copyFileTo (juce::File::getCurrentWorkingDirectory().getChildFile ("socket-" + file.getFileName()));
        return juce::ImageFileFormat::loadFrom (file);
    };

    const auto before = capture ("theme-before");
    auto reply = program.request ("set_theme", { { "style", "accessible" }, { "brightness", "dark" }, { "accent", "wasp" } });
    // The name joins style and accent; the brightness that was sent does not appear in it.
    EXPECT_EQ (reply["theme"].toString(), "accessible-wasp") << text (reply);
    EXPECT_EQ (program.request ("get_theme")["accent"].toString(), "wasp");
    const auto after = capture ("theme-after");
    ASSERT_TRUE (before.isValid() && after.isValid());
    EXPECT_GT (differingSamples (before, after), (before.getWidth() / 4) * (before.getHeight() / 4) / 10);

    // The tint starts off, as its parameter does; a colour set meanwhile shows once it is on.
    EXPECT_EQ (program.request ("get_tint_colour")["colour"].toString(), "ffffffff") << "the program starts with the tint off";
    reply = program.request ("set_tint_colour", { { "colour", "#0000FF" } });
    EXPECT_EQ (reply["colour"].toString(), "ff0000FF") << text (reply);
    EXPECT_TRUE ((bool) program.request ("wait_for_idle")["success"]);
    EXPECT_EQ (program.request ("get_tint_colour")["colour"].toString(), "ffffffff");
    // Remembered so that set_tab can bring this tab back after the visit to the settings, and the
    // later captures show the same tab as before.
    const auto shownTab = (int) program.request ("list_tabs")["containers"][0]["current_index"];
    EXPECT_TRUE ((bool) program.request ("select_tab_by_name", { { "name", "Settings" } })["success"]);
    EXPECT_TRUE ((bool) program.request ("simulate_mouse_click", { { "widget_id", "pref_tint_enable_btn" } })["success"]);
    EXPECT_TRUE ((bool) program.request ("wait_for_idle")["success"]);
    // Blue at full brightness is cut to 0.9: 0.9 * 255 = 229.5, rounded to 230, which is e6 in
    // hexadecimal. The first ff is the alpha.
    EXPECT_EQ (program.request ("get_tint_colour")["colour"].toString(), "ff0000e6") << "brightness limited to 0.9";
    EXPECT_TRUE ((bool) program.request ("set_tab", { { "index", shownTab } })["success"]);

    EXPECT_EQ (program.request ("get_window_title")["title"].toString(), "Fellmoor");
    reply = program.request ("set_window_title", { { "title", "Rig B" } });
    EXPECT_EQ (reply["title"].toString(), "Rig B") << text (reply);
    EXPECT_EQ (program.request ("get_window_title")["title"].toString(), "Rig B");

    reply = program.request ("bring_to_front");
    EXPECT_EQ (reply["message"].toString(), "Window brought to front") << text (reply);

    reply = program.request ("set_window_size", { { "width", 1200 }, { "height", 800 } });
    EXPECT_EQ ((int) reply["width"], 1200) << text (reply);
    EXPECT_EQ ((int) program.request ("get_window_size")["height"], 800);

    // Taken after the resize, so that the two zoom pictures have the same size and differ by the
    // zoom alone.
    const auto unzoomed = capture ("zoom-before");
    reply = program.request ("set_zoom", { { "factor", 1.5 } });
    EXPECT_EQ ((double) reply["factor"], 1.5) << text (reply);
    EXPECT_EQ ((double) program.request ("get_zoom")["factor"], 1.5);
    const auto zoomed = capture ("zoom-1.5");
    EXPECT_GT (differingSamples (unzoomed, zoomed), (zoomed.getWidth() / 4) * (zoomed.getHeight() / 4) / 4);

    reply = program.request ("show_progress_dialog", { { "title", "Rendering" } });
    EXPECT_EQ (reply["message"].toString(), "Progress dialog shown") << text (reply);
    const auto withDialog = capture ("progress-dialog");
    EXPECT_GT (differingSamples (zoomed, withDialog), 0);
    // The dialog's panel in the middle of the picture.
    const auto middle = withDialog.getBounds().withSizeKeepingCentre (withDialog.getWidth() / 4, withDialog.getHeight() / 8);
    EXPECT_GT (differingSamples (zoomed.getClippedImage (middle), withDialog.getClippedImage (middle)), 0);
    EXPECT_EQ (text (program.request ("confirm_dialog", { { "action", "confirm" } })),
               R"({"success": false, "error": "No dialog currently visible"})");

    // The key goes to the focused component: the dialog, which closes, when it has taken the
    // focus; otherwise a component that does not take Escape, and the dialog stays.
    reply = program.request ("simulate_key", { { "key", "Escape" } });
    EXPECT_EQ (reply["key"].toString(), "escape") << text (reply);
    if ((bool) reply["handled"])
        EXPECT_EQ (program.request ("close_progress_dialog")["error"].toString(), "No progress dialog visible");
    else
        EXPECT_EQ (program.request ("close_progress_dialog")["message"].toString(), "Progress dialog closed");
    // Whichever branch ran, the dialog is gone by now, so the steps that follow start from the
    // same state.
    EXPECT_EQ (program.request ("close_progress_dialog")["error"].toString(), "No progress dialog visible");

    reply = program.request ("notify", { { "text", "Line check" } });
    EXPECT_EQ (reply["message"].toString(), "Notification shown") << text (reply);

    // A new program's library is empty: the tag filter answers from the real browser tab.
    EXPECT_TRUE ((bool) program.request ("select_tab_by_name", { { "name", "Presets" } })["success"]);
    EXPECT_EQ (text (program.request ("tag_filter.get_available")), R"({"success": true, "available_tags": []})");
    EXPECT_EQ ((int) program.request ("tag_filter.get_match_count")["count"], 0);
    EXPECT_EQ (program.request ("tag_filter.select", { { "tag", "warm" } })["error"].toString(), "Tag button not found: warm");

    // The reply to quit arrives before the process ends, so the exit is awaited separately, for up
    // to 20 seconds. Only an exit code of 0 matches; an empty optional would not equal it.
    EXPECT_EQ (program.request ("quit")["message"].toString(), "Quitting");
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}
} // namespace windowtoolstest
