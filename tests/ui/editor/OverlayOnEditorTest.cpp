/*
 * Shows the overlays on an editor in a desktop window and checks both what is drawn and what input
 * reaches. Clicks are handed to the window's peer, so JUCE itself decides which component gets
 * them and an overlay has to be in front to stop them. For the drawing, a snapshot taken before an
 * overlay opens is blended with the scrim colour and compared with one taken while it is open.
 * Numbers such as 1130 and 683 are the editor's default size, on which the expected panel sizes
 * depend. The snapshots are also written as PNG files into the test binary directory.
 */
#include "OverlayTestSupport.h"

#include "automation/CommandInterface.h"
#include "ui/editor/AboutDialog.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/PresetNameDialog.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/editor/TextInputDialog.h"
#include "ui/resources/ColourTint.h"
#include "processor/ThemeTint.h"

#include <gtest/gtest.h>

namespace overlayoneditortest
{
using overlaytest::key;

/** Every channel within a small distance: the snapshot blends in 8 bits. */
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    // The channels are bytes that are promoted to int, so the differences can go below zero
    // without wrapping. With the default tolerance 100 and 102 match while 100 and 103 do not.
    // Alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

void savePng (const juce::Image& image, const char* name)
{
    const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
    // FileOutputStream appends to a file that exists, so a picture left by an earlier run has to
    // go first.
    png.deleteFile();
    juce::FileOutputStream out (png);
    // A failed ASSERT leaves this helper only. The calling test is marked as failed but goes on.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** The editor at its default size in a window of its own, clicked through its window as the
    user would. */
struct OverlaysOnTheEditor : testing::Test
{
    OverlaysOnTheEditor()
    {
        editor = fixture.openEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The window may appear only after messages have been handled, so the loop is run until it
        // shows, for at most two seconds.
        testsupport::pumpMessagesUntil ([this] { return editor->isShowing(); }, 2000);
        testsupport::pumpMessagesFor (20);
    }

    ~OverlaysOnTheEditor() override
    {
        // The window is taken down here, before the members are destroyed.
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    void clickAt (juce::Point<int> inEditor)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The editor is itself the desktop window, so its coordinates are passed to the peer
        // unchanged.
        const auto p = inEditor.toFloat();
        const auto t = juce::Time::currentTimeMillis();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        // A press with the left button and a release 5 ms later at the same point make one click.
        peer->handleMouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, t);
        peer->handleMouseEvent (source, p, juce::ModifierKeys::noModifiers, juce::MouseInputSource::defaultPressure, 0.0f, t + 5);
        // Keep later clicks apart from this one: no double clicks.
        peer->handleMouseEvent (source, p + juce::Point<float> (300.0f, 300.0f), juce::ModifierKeys::noModifiers,
                                juce::MouseInputSource::defaultPressure, 0.0f, t + 1000);
    }

    /** The centre of a tab other than the current one, in editor coordinates. */
    juce::Point<int> otherTabCentre (int& otherIndex)
    {
        auto& bar = editor->getMainTabs()->getTabbedButtonBar();
        // Needs at least two tabs: from tab 0 it picks tab 1, from any other it picks tab 0. The
        // index goes back to the caller so that it can check which tab a click opened.
        otherIndex = bar.getCurrentTabIndex() == 0 ? 1 : 0;
        auto* button = bar.getTabButton (otherIndex);
        return editor->getLocalArea (button, button->getLocalBounds()).getCentre();
    }

    // At a scale of 1 one image pixel is one editor unit, so component positions serve directly as
    // pixel positions.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    // Members are destroyed from the last to the first: the editor goes before the processor it
    // belongs to, and the tabs setting goes last.
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (OverlaysOnTheEditor, AConfirmationCoversTheContentAndAnswersKeysAndPresses)
{
    ASSERT_EQ (editor->getWidth(), 1130);
    ASSERT_EQ (editor->getHeight(), 683);
    auto* content = editor->getContentComponent();
    ASSERT_NE (content, nullptr);
    // Taken before the dialog opens, as the undimmed picture from which the scrim checks work out
    // their expected colours.
    const auto before = snapshot();

    std::vector<std::string> log;
    ConfirmationDialog dialog (fixture.processor, "Overwrite preset?", "A preset named \"Warm Pad\" already exists.",
                               "Overwrite", "Cancel");
    dialog.setOnConfirm ([&] { log.push_back ("confirm"); });
    dialog.setOnCancel ([&] { log.push_back ("cancel"); });
    dialog.setExtraButton ("Rename", [&] { log.push_back ("extra"); });

    auto* tab = editor->getMainTabs()->getCurrentContentComponent();
    dialog.show (tab);
    EXPECT_EQ (dialog.getParentComponent(), content);
    EXPECT_EQ (dialog.getBounds(), content->getLocalBounds()) << "the scrim covers the whole content";

    // scale = 1130 / 1695: a 413 x 200 panel in the middle.
    const auto panel = dialog.getPanelBounds();
    EXPECT_EQ (panel, juce::Rectangle<int> ((1130 - 413) / 2, (683 - 200) / 2, 413, 200));
    const auto m = makeDialogMetrics (1130);
    auto& confirm = dialog.getConfirmButton();
    auto& extra = dialog.getExtraButton();
    auto& cancel = dialog.getCancelButton();
    EXPECT_EQ (cancel.getRight(), panel.getRight() - m.inset);
    // The space under the buttons is half the inset used at the sides.
    EXPECT_EQ (cancel.getBottom(), panel.getBottom() - m.inset / 2);
    EXPECT_EQ (extra.getRight(), cancel.getX() - m.gap);
    EXPECT_EQ (confirm.getRight(), extra.getX() - m.gap);
    EXPECT_EQ (confirm.getY(), cancel.getY());
    EXPECT_EQ (extra.getY(), cancel.getY());

    const auto image = snapshot();
    savePng (image, "overlay-confirmation.png");

    const auto& colours = dialog.getColours();
    // Four pixels in from the left edge is past the border and still left of the content, so the
    // plain panel colour shows there.
    EXPECT_TRUE (near (image.getPixelAt (panel.getX() + 4, panel.getCentreY()), colours.panel));
    // Two points near opposite corners, one just left of the panel, one just below it and one near
    // the top. Panel positions are used as image pixels, which holds as long as the content starts
    // at the editor's top left.
    for (const auto p : { juce::Point<int> (2, 2), juce::Point<int> (1100, 660), juce::Point<int> (panel.getX() - 3, panel.getCentreY()),
                          juce::Point<int> (panel.getCentreX(), panel.getBottom() + 2), juce::Point<int> (600, 20) })
    {
        SCOPED_TRACE (p.toString());
        const auto under = before.getPixelAt (p.x, p.y);
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), under.overlaidWith (colours.scrim)));
    }

    // Escape cancels, Return confirms: typed into the window when the display gives it the
    // focus, else handed to the dialog.
    auto type = [&] (int code)
    {
        // The argument false asks about the dialog itself and leaves out its children.
        if (dialog.hasKeyboardFocus (false))
            return editor->getPeer()->handleKeyPress (key (code));
        return dialog.keyPressed (key (code));
    };
    EXPECT_TRUE (type (juce::KeyPress::escapeKey));
    // Each answer dismisses the dialog, so it has to be shown again before the next key.
    dialog.show (tab);
    EXPECT_TRUE (type (juce::KeyPress::returnKey));
    EXPECT_EQ (log, (std::vector<std::string> { "cancel", "confirm" }));

    // Through the window: a press on the panel does nothing, one on the scrim (over a tab) cancels.
    dialog.show (tab);
    int otherTab = -1;
    // Worked out while the dialog covers the tab, since the bar underneath keeps its layout.
    const auto tabPoint = otherTabCentre (otherTab);
    const auto currentTab = editor->getMainTabs()->getCurrentTabIndex();
    clickAt (editor->getLocalPoint (&dialog, panel.getTopLeft() + juce::Point<int> (4, 4)));
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (log.size(), 2u);

    clickAt (tabPoint);
    EXPECT_EQ (log, (std::vector<std::string> { "cancel", "confirm", "cancel" }));
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), currentTab) << "the scrim took the press";
}

// The pipe tool's dialog stands for work that cannot be stopped: no Cancel button, the short
// panel, and neither a key nor a press beside the panel ends it; only close_progress_dialog does.
TEST_F (OverlaysOnTheEditor, TheProgressToolsDialogEndsOnlyThroughItsCloseTool)
{
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& ci = *editor->getCommandInterface();
    const auto tool = [&] (const char* request)
    {
        // The result is read right after the call, and the callback refers to this local, so the
        // command has to be answered before executeCommand returns. Without an answer the value
        // stays void and the tool counts as failed.
        juce::var result;
        ci.executeCommand (request, [&] (const juce::var& value) { result = value; });
        return (bool) result["success"];
    };

    ASSERT_TRUE (tool (R"({"command": "show_progress_dialog"})"));
    auto* dialog = editor->getProgressDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (dialog->getCancelButton().isVisible());

    // The panel as drawn: the rows and columns mostly of its colour.
    const auto picture = snapshot();
    savePng (picture, "overlay-progress-tool.png");
    const auto panelColour = dialog->getColours().panel;
    // Measures the panel from the picture instead of asking the dialog for its bounds. A row
    // counts with more than 1130 / 5 = 226 matching pixels and a column with more than 683 / 10 =
    // 68, well below the panel's 360 x 147, so text and other drawing inside it may cover part of
    // a line.
    int rows = 0, columns = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        int count = 0;
        for (int x = 0; x < picture.getWidth(); ++x)
            count += near (picture.getPixelAt (x, y), panelColour) ? 1 : 0;
        rows += count > picture.getWidth() / 5 ? 1 : 0;
    }
    for (int x = 0; x < picture.getWidth(); ++x)
    {
        int count = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            count += near (picture.getPixelAt (x, y), panelColour) ? 1 : 0;
        columns += count > picture.getHeight() / 10 ? 1 : 0;
    }
    const auto scale = makeDialogMetrics (dialog->getWidth()).scale;
    // At a scale of 1130 / 1695 this expects 360 columns and about 147 rows. The tolerance of 4
    // leaves room for the border and for rounding.
    EXPECT_NEAR (columns, 540.0f * scale, 4.0f);
    EXPECT_NEAR (rows, 220.0f * scale, 4.0f);

    int otherTab = -1;
    const auto currentTab = editor->getMainTabs()->getCurrentTabIndex();
    const auto tabPoint = otherTabCentre (otherTab);
    peer->handleKeyPress (key (juce::KeyPress::escapeKey));
    clickAt (tabPoint);
    EXPECT_TRUE (dialog->isVisible()) << "neither Escape nor a press on the scrim ends it";
    // The argument true includes the children, so nothing inside the dialog may hold the focus
    // either.
    EXPECT_FALSE (dialog->hasKeyboardFocus (true));
    EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), currentTab) << "the scrim took the press";

    EXPECT_TRUE (tool (R"({"command": "close_progress_dialog"})"));
    EXPECT_FALSE (dialog->isVisible());
}

TEST_F (OverlaysOnTheEditor, EachOtherDialogDrawsItsPanelOverTheDimmedContent)
{
    const auto before = snapshot();
    auto* tab = editor->getMainTabs()->getCurrentContentComponent();
    auto& processor = fixture.processor;
    const auto scale = makeDialogMetrics (1130).scale;

    // Shows the dialog, saves the picture and checks the panel of the preferred size, its
    // colour and the scrim around it.
    auto check = [&] (auto& dialog, const char* png, int preferredWidth, int preferredHeight)
    {
        SCOPED_TRACE (png);
        dialog.show (tab);
        ASSERT_EQ (dialog.getParentComponent(), editor->getContentComponent());
        const auto image = snapshot();
        savePng (image, png);

        const auto panel = dialog.getPanelBounds();
        // The scale is 1130 / 1695, so a preferred 620 x 280 comes to 413 x 187 and 540 x 260 to
        // 360 x 173.
        EXPECT_EQ (panel.getWidth(), juce::roundToInt ((float) preferredWidth * scale));
        EXPECT_EQ (panel.getHeight(), juce::roundToInt ((float) preferredHeight * scale));
        EXPECT_EQ (panel.getX(), (1130 - panel.getWidth()) / 2);
        EXPECT_EQ (panel.getY(), (683 - panel.getHeight()) / 2);

        const auto& colours = dialog.getColours();
        EXPECT_TRUE (near (image.getPixelAt (panel.getX() + 4, panel.getCentreY()), colours.panel));
        const juce::Point<int> outside (panel.getX() - 3, panel.getCentreY());
        EXPECT_TRUE (near (image.getPixelAt (outside.x, outside.y), before.getPixelAt (outside.x, outside.y).overlaidWith (colours.scrim)));
        // Leaves the content uncovered for the next dialog, which is compared with the same
        // earlier snapshot.
        dialog.dismiss();
    };

    auto progress = makeProgressDialog (processor, "Checking for updates", "Contacting the release server...");
    // With a cancel button the panel is 260 high before scaling, against 220 for the one the tool
    // opens without it.
    progress->setCancelButton ("Cancel", [] {});
    for (int i = 0; i < 30; ++i)
        progress->advance();
    check (*progress, "overlay-progress.png", 540, 260);

    PresetNameDialog name (processor, "Save Preset", "Preset name...", "Save", "Cancel");
    check (name, "overlay-preset-name.png", 620, 280);
    // The same dialog is shown a second time, now with a name in the field, and its panel must
    // keep its size.
    name.getNameEditor().setText ("Warm Pad", true);
    check (name, "overlay-preset-name-typed.png", 620, 280);

    TextInputDialog input (processor, "Rename layer", "Layer name", "OK", "Cancel");
    check (input, "overlay-text-input.png", 620, 280);

    AboutDialog about (processor);
    check (about, "overlay-about.png", 620, 380);
}

TEST_F (OverlaysOnTheEditor, APersistentNotificationDimsTheEditorUntilItsButtonClosesIt)
{
    const auto before = snapshot();
    auto& overlay = *editor->getPersistentNotification();

    editor->showPersistentNotification ("Automation is listening\nClients may now connect to the command pipe.");
    // The overlay fades in while messages are handled. The colours below are right only at full
    // opacity, so the test waits for that.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return overlay.alpha >= 1.0f; }, 2000));
    ASSERT_EQ (overlay.getLines().size(), 2);

    const auto image = snapshot();
    savePng (image, "overlay-persistent-notification.png");

    const auto& p = fixture.processor;
    // The panel is drawn with the theme tint applied, so the expected colour goes through the same
    // function with the tint's effective colour and amount.
    auto tinted = [&] (juce::Colour c) { return tintColour (c, p.getThemeTint().getEffectiveColour(), p.getThemeTint().getEffectiveAmount()); };
    const auto panel = overlay.getPanelBounds();
    EXPECT_TRUE (near (image.getPixelAt (panel.getX() + 4, panel.getCentreY()), tinted (overlay.getPanelColour()).withAlpha (1.0f)));

    // An alpha of 77 out of 255 is about 30 percent black, so a channel of 200 falls to about 140.
    const auto dim = juce::Colours::black.withAlpha ((juce::uint8) 77);
    for (const auto pt : { juce::Point<int> (2, 2), juce::Point<int> (1100, 660), juce::Point<int> (600, 20) })
    {
        SCOPED_TRACE (pt.toString());
        EXPECT_TRUE (near (image.getPixelAt (pt.x, pt.y), before.getPixelAt (pt.x, pt.y).overlaidWith (dim)));
    }

    // The close button's cross sits on its centre, in the text colour.
    const auto close = overlay.getCloseBounds();
    // The wider tolerance makes this check stricter, since it asks for a difference: the cross
    // must be more than 8 away from the panel colour in at least one channel.
    EXPECT_FALSE (near (image.getPixelAt (close.getCentreX(), close.getCentreY()), image.getPixelAt (panel.getX() + 4, panel.getCentreY()), 8));

    // A click on a tab behind does nothing.
    int otherTab = -1;
    const auto tabPoint = otherTabCentre (otherTab);
    const auto currentTab = editor->getMainTabs()->getCurrentTabIndex();
    clickAt (tabPoint);
    EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), currentTab);
    EXPECT_TRUE (overlay.active);

    // The button closes it, and the tabs answer again.
    clickAt (editor->getLocalPoint (&overlay, close.getCentre()));
    // The overlay's point is converted to editor coordinates, which is what clickAt expects.
    EXPECT_FALSE (overlay.active);
    EXPECT_FALSE (overlay.isVisible());

    clickAt (tabPoint);
    EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), otherTab) << "the control: the same click reaches the tab";
}
} // namespace
