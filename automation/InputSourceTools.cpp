/*
 * Selects combo box entries by widget id and drives the MIDI assignment of input sources from the
 * pipe. One request runs a combo's own assign action, which may leave the mode waiting for a
 * target; another turns a described input into a source number and offers it, and a third cancels.
 * The mode object lives outside the CommandInterface, so replies report its state as read after
 * the action.
 */
#include "automation/InputSourceTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "automation/WidgetLookup.h"
#include "ui/curves/CurveInputSources.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/widgets/ComboBoxWidget.h"

namespace inputsourcetools
{
namespace
{
    /** The combo a request's "widget_id" names; null after answering the error. */
    ComboBoxWidget* findCombo (CommandInterface& ci, const juce::String& id, const ReplyCallback& reply)
    {
        // An unknown id and a widget of another kind get different errors. Either way null means
        // that the reply has been sent and the caller must just return.
        auto* widget = widgetlookup::findWidget (ci, id);
        if (widget == nullptr)
        {
            reply (CommandInterface::makeResponse (false, widgetlookup::widgetNotFoundError (id)));
            return nullptr;
        }

        auto* combo = dynamic_cast<ComboBoxWidget*> (widget);
        if (combo == nullptr)
            reply (CommandInterface::makeResponse (false, "Widget is not a ComboBoxWidget: " + id));
        return combo;
    }

    /** "active", then the target id while the mode waits (else empty). */
    void addModeState (juce::DynamicObject& result)
    {
        const auto& mode = getInputSourceAssignMode();
        result.setProperty ("active", mode.active);
        result.setProperty ("target_id", mode.active ? mode.targetId : juce::String());
    }

    // Leaves out 0, 1, 32, 64 to 69 and everything from 120 up: 31 and 33 pass but 32 does not.
    // Controller 1 is handled before this is asked.
    bool isListedController (int n)
    {
        return (n >= 2 && n <= 31) || (n >= 33 && n <= 63) || (n >= 70 && n <= 119);
    }
}

// Callers take 0 as failure, so no source constant may be 0. The error text is left untouched on
// success.
int inputSourceForRequest (const juce::var& request, juce::String& error)
{
    const auto type = requestvalues::readText (request, "type").toLowerCase();

    if (type == "pitchbend" || type == "pitch_bend")
        return CurveInputSourceType::pitchBend;
    if (type == "modwheel" || type == "modulation" || type == "mod")
        return CurveInputSourceType::modWheel;
    if (type == "channel_aftertouch" || type == "aftertouch")
        return CurveInputSourceType::channelAftertouch;
    if (type == "note")
        return CurveInputSourceType::note;

    if (type != "cc")
    {
        error = "Invalid type (pitchbend|modwheel|channel_aftertouch|note|cc)";
        return 0;
    }

    // Tested apart from the value, so that a missing number and an unsupported one such as 0 get
    // different errors.
    if (! requestvalues::hasKey (request, "cc"))
    {
        error = "Missing cc for type=cc";
        return 0;
    }

    const int n = requestvalues::readInt (request, "cc");
    // Controller 1 is the modulation wheel, so it gives the same source as type "modwheel" and not
    // a second number for one input.
    if (n == 1)
        return CurveInputSourceType::modWheel;
    // The constant is the base for controller 0, not for the first one accepted: 74 gives
    // firstController + 74.
    if (isListedController (n))
        return CurveInputSourceType::firstController + n;

    error = "Unsupported CC for input source assignment";
    return 0;
}

void handleSetComboBoxIndex (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "widget_id");
    if (id.isEmpty())
        return reply (CommandInterface::makeResponse (false, widgetlookup::missingWidgetIdError));

    // Checked before the lookup, so the error does not depend on what the id names.
    if (! requestvalues::hasKey (request, "selected_index"))
        return reply (CommandInterface::makeResponse (false, "Missing selected_index"));

    auto* combo = findCombo (ci, id, reply);
    if (combo == nullptr)
        return;

    combo->setSelectedIndex (requestvalues::readInt (request, "selected_index"));

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("widget_id", id);
    // Read back from the combo instead of echoing the request, so the client sees which entry is
    // really selected.
    result->setProperty ("selected_index", combo->getSelectedIndex());
    // The text is asked for only with an entry selected; a negative index gives empty text.
    result->setProperty ("selected_text", combo->getSelectedIndex() >= 0 ? combo->getSelectedText() : juce::String());
    reply (juce::var (result));
}

void handleTriggerComboMidiAssign (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "widget_id");
    if (id.isEmpty())
        return reply (CommandInterface::makeResponse (false, widgetlookup::missingWidgetIdError));

    auto* combo = findCombo (ci, id, reply);
    if (combo == nullptr)
        return;

    // False means that this combo offers no such action, which is an error of its own and not a
    // missing widget.
    if (! combo->triggerMidiAssign())
        return reply (CommandInterface::makeResponse (false, "ComboBoxWidget has no MIDI Assign action: " + id));

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("widget_id", id);
    // Read after the trigger, so the reply shows whether the mode is now waiting and for which
    // target.
    addModeState (*result);
    reply (juce::var (result));
}

void handleGetInputSourceAssignState (CommandInterface&, const juce::var&, ReplyCallback reply)
{
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    addModeState (*result);
    reply (juce::var (result));
}

// Succeeds when nothing is waiting as well, so a client may cancel without asking for the state
// first.
void handleCancelInputSourceAssign (CommandInterface&, const juce::var&, ReplyCallback reply)
{
    auto& mode = getInputSourceAssignMode();
    if (mode.active)
        mode.end();

    reply (CommandInterface::makeResponse (true, "Input source MIDI Assign cancelled"));
}

void handleAcceptInputSourceAssign (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    juce::String error;
    const int source = inputSourceForRequest (request, error);
    if (source == 0)
        return reply (CommandInterface::makeResponse (false, error));

    // Another instance's assignment in this process is not ours to complete.
    const bool applied = getInputSourceAssignMode().offerInput (source, &ci.processor);

    // A refused offer is not sent as an error text: "success" and "applied" are both false, and
    // the mode state after the offer shows whether it still waits.
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", applied);
    result->setProperty ("applied", applied);
    addModeState (*result);
    reply (juce::var (result));
}
}
