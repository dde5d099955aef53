/*
 * Serves the pipe requests that act on the editor's window: size, zoom, title, focus, simulated
 * keys, notifications and dialogs. Handlers check their input and the objects they need, act, and
 * then reply. Size and zoom replies are built after the change, so they carry what the editor
 * ended up with and not what was asked for. Calls that exist only on the concrete editor class go
 * through editorOf, which gives null for any other component, and the handlers turn that into an
 * error reply.
 */
#include "automation/WindowTools.h"

#include "automation/RequestValues.h"
#include "common/StartupSettings.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/ProgressDialog.h"

namespace windowtools
{
namespace
{
    // The interface holds its editor as a more general component. The result is null when it is of
    // another class, so it must be tested before use.
    CorvaneAudioProcessorEditor* editorOf (CommandInterface& ci)
    {
        return dynamic_cast<CorvaneAudioProcessorEditor*> (&ci.editor);
    }

    // Reads the size at the moment of the call, so callers that resize must do so first. The
    // optional first key lets the zoom replies put "factor" before the size.
    juce::var sizeReply (const juce::Component& editor, const char* firstKey = nullptr, const juce::var& firstValue = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        if (firstKey != nullptr)
            object->setProperty (firstKey, firstValue);
        object->setProperty ("width", editor.getWidth());
        object->setProperty ("height", editor.getHeight());
        return juce::var (object);
    }

    juce::var textReply (const char* key, const juce::String& text)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        object->setProperty (key, text);
        return juce::var (object);
    }

    /** The size an editor with size limits accepts; any other component takes it as it is. */
    juce::Point<int> limitedSize (juce::Component& editor, int width, int height)
    {
        auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (&editor);
        auto* constrainer = pluginEditor != nullptr ? pluginEditor->getConstrainer() : nullptr;
        // Covers both a component that is no plug-in editor and an editor without a constrainer;
        // the size is then passed through.
        if (constrainer == nullptr)
            return { width, height };

        // juce::jlimit expects its lower bound not to exceed the upper one, so the maximum is
        // raised to the minimum if needed. With a minimum of 400 and a maximum of 300, a request
        // for 350 gives 400.
        const auto limit = [] (int minimum, int maximum, int value) { return juce::jlimit (minimum, juce::jmax (minimum, maximum), value); };
        return { limit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), width),
                 limit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), height) };
    }
}

// Compares exact lower-case names, so callers must lower the case first, as handleSimulateKey
// does. The result 0 stands for an unknown name and must not be sent as a key.
int keyCodeFor (const juce::String& keyName)
{
    if (keyName == "delete")
        return juce::KeyPress::deleteKey;
    if (keyName == "backspace")
        return juce::KeyPress::backspaceKey;
    if (keyName == "escape")
        return juce::KeyPress::escapeKey;
    if (keyName == "return" || keyName == "enter")
        return juce::KeyPress::returnKey;
    return 0;
}

juce::String answerVisibleDialog (juce::Component& root, bool confirm)
{
    // Goes from the last child to the first because later siblings are drawn on top: of two
    // visible dialogs under one parent, the upper one is answered.
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);

        if (auto* question = dynamic_cast<ConfirmationDialog*> (child); question != nullptr && question->isVisible())
        {
            // Returns right after the dialog has been told, so one request answers at most one
            // dialog and the child list is not touched again after callbacks that might change it.
            if (confirm)
                question->confirm();
            else
                question->cancel();
            return "confirmation";
        }

        if (auto* message = dynamic_cast<MessageDialog*> (child); message != nullptr && message->isVisible())
        {
            // A message offers no choice, so it is dismissed for "confirm" and "cancel" alike.
            message->dismissAndNotify();
            return "message";
        }

        // Reached for children that are no visible dialog themselves. The whole subtree of an
        // upper sibling is searched before the next one below it, and a non-empty type stops every
        // level of the recursion.
        if (const auto found = answerVisibleDialog (*child, confirm); found.isNotEmpty())
            return found;
    }

    return {};
}

//==============================================================================
void handleGetWindowSize (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    reply (sizeReply (ci.editor));
}

void handleSetWindowSize (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto width = requestvalues::readInt (request, "width");
    const auto height = requestvalues::readInt (request, "height");

    // Zero and negative sizes are refused outright rather than raised to the minimum, so a bad
    // request is reported as such.
    if (width < 1 || height < 1)
    {
        reply (CommandInterface::makeResponse (false, "Invalid dimensions"));
        return;
    }

    // Held to the limits a window resize keeps: an unlimited size would allocate its backing
    // image whole.
    const auto size = limitedSize (ci.editor, width, height);
    // The position is passed back unchanged, so only the size changes.
    ci.editor.setBounds (ci.editor.getX(), ci.editor.getY(), size.x, size.y);
    // May differ from the request: with a minimum width of 400, asking for 100 is answered with
    // success and a width of 400.
    reply (sizeReply (ci.editor));
}

void handleGetZoom (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // The factor comes from the processor and the size from the editor, so this also works when
    // the component is not the concrete editor class.
    reply (sizeReply (ci.editor, "factor", ci.processor.getUiZoomFactor()));
}

void handleSetZoom (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto factor = requestvalues::toFloat (request["factor"]);

    // Written as a negated range test so that NaN is refused too: each comparison with NaN is
    // false, and the direct form, below 0.5 or above 1.5, would let it pass. Both ends are
    // allowed.
    if (! (factor >= 0.5f && factor <= 1.5f))
    {
        reply (CommandInterface::makeResponse (false, "Zoom factor must be between 0.5 and 1.5"));
        return;
    }

    ci.processor.setUiZoomFactor (factor);

    auto* editor = editorOf (ci);
    if (editor == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Main component is not an editor"));
        return;
    }

    // Comes before the reply so that the width and height in it are those after the zoom.
    editor->setUiZoom (factor);
    reply (sizeReply (ci.editor, "factor", factor));
}

void handleGetWindowTitle (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // The top-level component is the editor itself when it has no parent, so the pointer is not
    // null here. Its name serves as the window title.
    reply (textReply ("title", ci.editor.getTopLevelComponent()->getName()));
}

void handleSetWindowTitle (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto title = requestvalues::readText (request, "title");
    // An empty title counts as missing, so a title can be replaced but not cleared.
    if (title.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing 'title' parameter"));
        return;
    }

    // The socket already served keeps its name: the title counts only when one is chosen.
    if (ci.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        startup::setStartupWindowTitle (title);

    // Takes effect at once in any wrapper, whereas the startup title above is set in the
    // standalone only.
    ci.editor.getTopLevelComponent()->setName (title);
    reply (textReply ("title", title));
}

void handleBringToFront (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // Null while neither the editor nor a parent of it is on the desktop; there is no native
    // window to raise then.
    auto* peer = ci.editor.getPeer();
    if (peer == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "No window peer found"));
        return;
    }

    // Without a window manager the window may stay inactive; the reply is the same.
    peer->toFront (true);
    reply (CommandInterface::makeResponse (true, "Window brought to front"));
}

void handleNotify (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto text = requestvalues::readText (request, "text");
    if (text.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing text parameter"));
        return;
    }

    auto* editor = editorOf (ci);
    // The text is checked first, so a request with neither text nor editor is answered with the
    // missing text.
    if (editor == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Editor not available"));
        return;
    }

    editor->showPersistentNotification (text);
    reply (CommandInterface::makeResponse (true, "Notification shown"));
}

void handleSimulateKey (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // Lowered here, so "Delete" and "DELETE" both work; the reply echoes the lowered name.
    const auto name = requestvalues::readText (request, "key").toLowerCase();
    if (name.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing 'key' parameter"));
        return;
    }

    const auto code = keyCodeFor (name);
    if (code == 0)
    {
        reply (CommandInterface::makeResponse (false, "Unknown key: " + name));
        return;
    }

    // The target's own handler only: no key listeners, nothing passed to its parents.
    auto* target = juce::Component::getCurrentlyFocusedComponent();
    // With no focused component the key goes to the editor. The focus query is static and not tied
    // to this editor, so the target can also be a component outside it.
    if (target == nullptr)
        target = &ci.editor;

    // Sent without modifiers and with a text character of 0, so a handler that looks at the typed
    // character instead of the key code will not react.
    const auto handled = target->keyPressed (juce::KeyPress (code, juce::ModifierKeys(), 0));

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("key", name);
    // Whether the target used the key. False is no failure: "success" says only that the key was
    // delivered.
    object->setProperty ("handled", handled);
    reply (juce::var (object));
}

void handleShowProgressDialog (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* editor = editorOf (ci);
    if (editor == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Editor not available"));
        return;
    }

    auto title = requestvalues::readText (request, "title");
    auto message = requestvalues::readText (request, "message");
    // Both texts are optional and get a default, so the missing editor is the one error this
    // request reports.
    if (title.isEmpty())
        title = "Progress";
    if (message.isEmpty())
        message = "Working...";

    // Nothing to cancel: only close_progress_dialog ends it. It lies inside the editor's
    // content, where a capture of the editor shows it.
    editor->showProgressDialog (title, message, {}, editor->getContentComponent());
    reply (CommandInterface::makeResponse (true, "Progress dialog shown"));
}

void handleCloseProgressDialog (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* editor = editorOf (ci);
    if (editor == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Editor not available"));
        return;
    }

    auto* dialog = editor->getProgressDialog();
    // A dialog that still exists but is hidden counts as none, so closing twice gives an error the
    // second time if the first call hid it.
    if (dialog == nullptr || ! dialog->isVisible())
    {
        reply (CommandInterface::makeResponse (false, "No progress dialog visible"));
        return;
    }

    dialog->dismiss();
    reply (CommandInterface::makeResponse (true, "Progress dialog closed"));
}

void handleConfirmDialog (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto action = requestvalues::readText (request, "action");
    if (action.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing action (confirm or cancel)"));
        return;
    }

    // Everything but the two exact words has to be refused here, because the flag passed on below
    // is true for "confirm" and false for any other text: "Confirm" would otherwise act as a
    // cancel.
    if (action != "confirm" && action != "cancel")
    {
        reply (CommandInterface::makeResponse (false, "Invalid action: must be 'confirm' or 'cancel'"));
        return;
    }

    // The editor's dialogs cover its whole window: the search starts there.
    const auto dialogType = answerVisibleDialog (*ci.editor.getTopLevelComponent(), action == "confirm");
    // An empty type means nothing was answered, so the client can tell a missing dialog from a
    // cancelled one.
    if (dialogType.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "No dialog currently visible"));
        return;
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("action", action);
    // Lets the client see what was answered. With "message", the echoed action made no difference,
    // since both actions dismiss it.
    object->setProperty ("dialog_type", dialogType);
    reply (juce::var (object));
}
}
