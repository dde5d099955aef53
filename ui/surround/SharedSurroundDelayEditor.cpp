// The delay editor of the Editor tab's left panel: controls bound to the generic delay ids,
// and the filter-type and note-division radio groups, which the tab drives itself.

#include "ui/surround/SharedSurroundTabComponent.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/ToggleWidget.h"

namespace
{
// Connects the delay editor's widgets to the parameters of the selected delay, in both directions.
// Wiring looks the radio buttons up by wire name, keeps pointers to them, installs latch handlers
// and then binds the table of plain controls. A click runs through a latch handler into a choice
// parameter of the delay in selectedDelay, while a refresh reads the parameters back, moves the
// shared source to the delay and sets what is enabled. The flags filterTypeUpdating and
// divisionUpdating are shared by both directions, so latching done by code is not taken for a
// click.
constexpr const char* filterTypeWires[] = { "ss_delay_lpf_btn", "ss_delay_hpf_btn" };
// The position in the array is the choice index written to the "_sync_division" parameter, so the
// order must match that parameter's choices. The quarter note at position 2, for example, writes
// index 2.
constexpr const char* divisionWires[] = { "ss_delay_whole_note",   "ss_delay_half_note",      "ss_delay_quarter_note",
                                          "ss_delay_eighth_note",  "ss_delay_sixteenth_note", "ss_delay_thirtysecond_note" };
constexpr const char* filterEnableQualifiedId = "shared_surround_ui_container.panner_row.left_panel_stack."
                                                "delay_editor_host.delay_editor_panels.filter_panel.header.enable_btn";

enum class Kind
{
    button,
    dial,
    toggle
};

struct BoundControl
{
    const char* wire;
    Kind kind;
    const char* id;
};

// The ids name no particular delay. The source they are bound to is told which one to stand for by
// selectDelay, so the table need not change with the selection.
constexpr BoundControl boundControls[] = {
    { "ss_delay_filter_enable_btn", Kind::button, "selected_delay_filter_enabled" },
    { "ss_delay_filter_freq_dial", Kind::dial, "selected_delay_filter_freq" },
    { "ss_delay_sync_toggle", Kind::toggle, "selected_delay_sync" },
    { "ss_delay_dotted_toggle", Kind::toggle, "selected_delay_note_dotted" },
    { "ss_delay_triplet_toggle", Kind::toggle, "selected_delay_note_triplet" },
    { "ss_delay_time_dial", Kind::dial, "selected_delay_time_ms" },
    { "ss_delay_send_a_dial", Kind::dial, "selected_delay_send_a" },
    { "ss_delay_send_a_post_filter_toggle", Kind::toggle, "selected_delay_send_a_post_filter" },
    { "ss_delay_send_b_dial", Kind::dial, "selected_delay_send_b" },
    { "ss_delay_send_b_post_filter_toggle", Kind::toggle, "selected_delay_send_b_post_filter" },
    { "ss_delay_send_c_dial", Kind::dial, "selected_delay_send_c" },
    { "ss_delay_send_c_post_filter_toggle", Kind::toggle, "selected_delay_send_c_post_filter" },
    { "ss_delay_send_d_dial", Kind::dial, "selected_delay_send_d" },
    { "ss_delay_send_d_post_filter_toggle", Kind::toggle, "selected_delay_send_d_post_filter" },
};

// Maps 0 to 'a', so delay 2 with "_sync" gives "delay_c_sync". The range is not checked here; the
// callers reject anything outside 0 to 3 first.
juce::String delayParameter (int delay, const char* suffix)
{
    return "delay_" + juce::String::charToString ((juce::juce_wchar) ('a' + delay)) + suffix;
}

// Gives null both for an unknown id and for a parameter of another type, so callers need a single
// null check.
juce::AudioParameterChoice* choiceParameter (CorvaneAudioProcessor& processor, int delay, const char* suffix)
{
    return dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters().getParameter (delayParameter (delay, suffix)));
}

bool rawOn (CorvaneAudioProcessor& processor, const juce::String& id)
{
    // The raw value of a switch is 0 or 1, so half way is the threshold. An id without a parameter
    // reads as off.
    auto* raw = processor.getParameters().getRawParameterValue (id);
    return raw != nullptr && raw->load() >= 0.5f;
}

void enableWidget (WidgetWireRegistry* registry, const char* wire, bool enabled)
{
    // A box passes even an unchanged state down to its children, so unchanged is skipped here.
    if (auto* w = registry != nullptr ? registry->find (wire) : nullptr; w != nullptr && w->isWidgetEnabled() != enabled)
        w->setWidgetEnabled (enabled);
}

/** Buttons and toggles take a new registration on every bind, so binding again on each
    refresh tick is skipped. */
bool boundTo (const ButtonWidget& w, const IParameterSource* source, const char* id)
{
    return w.getParameterSource() == source && w.getParameterId() == id;
}

bool boundTo (const ToggleWidget& w, const IParameterSource* source, const char* id)
{
    return w.getParameterSource() == source && w.getBoundParameterId() == id;
}

/** Latches exactly the button of the index; the guard keeps the latch handlers from writing. */
template <size_t N>
void showIndex (std::array<ButtonWidget*, N>& buttons, int index, bool& guard)
{
    // The loop visits the whole group, so one call both latches the new button and releases the
    // old one. An index that matches no position, such as 6 in a group of six, leaves the group
    // without a latched button.
    guard = true;
    for (size_t k = 0; k < N; ++k)
        if (buttons[k] != nullptr)
            buttons[k]->setLatched ((int) k == index);
    guard = false;
}
} // namespace

void SharedSurroundTabComponent::wireDelayEditorButtons()
{
    // Cleared before the lookup, so a second wiring keeps no pointer to a widget found by an
    // earlier one. Entries that are not found stay null, which the loops over these arrays allow
    // for.
    filterTypeButtons = {};
    divisionButtons = {};
    if (delayParameterSource == nullptr)
        return;

    for (size_t i = 0; i < filterTypeButtons.size(); ++i)
        if (auto* b = findWired<ButtonWidget> (wireRegistry, filterTypeWires[i]))
        {
            filterTypeButtons[i] = b;
            // Reported for the automation tools and MIDI learn, without a binding that would write it.
            b->bindParameter (nullptr, "selected_delay_filter_type");
            // The index is captured by value because the handler runs long after this loop, and it
            // becomes the choice index that is written.
            b->onLatchChanged = [this, i] (bool latched) { onFilterTypeLatchChanged ((int) i, latched); };
        }

    for (size_t i = 0; i < divisionButtons.size(); ++i)
        if (auto* b = findWired<ButtonWidget> (wireRegistry, divisionWires[i]))
        {
            divisionButtons[i] = b;
            b->onLatchChanged = [this, i] (bool latched) { onDivisionLatchChanged ((int) i, latched); };
        }

    bindDelayEditorControls();
}

// Called once from the wiring and again from each refreshDelayEditor, so repeating it must be
// harmless. Controls absent from the layout are passed over.
void SharedSurroundTabComponent::bindDelayEditorControls()
{
    if (delayParameterSource == nullptr)
        return;
    auto* source = delayParameterSource.get();

    for (const auto& control : boundControls)
    {
        switch (control.kind)
        {
            case Kind::button:
            {
                auto* b = findWired<ButtonWidget> (wireRegistry, control.wire);
                // This button has a second way to be found: by its path through the box tree, when
                // the registry has no button under the wire name.
                if (b == nullptr && juce::String (control.wire) == "ss_delay_filter_enable_btn")
                    b = dynamic_cast<ButtonWidget*> (findWidgetByQualifiedId (getRootBox(), filterEnableQualifiedId));
                if (b != nullptr && ! boundTo (*b, source, control.id))
                    b->bindParameter (source, control.id);
                break;
            }
            case Kind::dial:
                if (auto* d = findWired<DialWidget> (wireRegistry, control.wire))
                    d->bindParameter (source, control.id);
                break;
            case Kind::toggle:
                if (auto* t = findWired<ToggleWidget> (wireRegistry, control.wire); t != nullptr && ! boundTo (*t, source, control.id))
                    t->bindParameter (source, control.id);
                break;
        }
    }
}

void SharedSurroundTabComponent::onFilterTypeLatchChanged (int index, bool latched)
{
    // Read once into a local, so the range check and the parameter lookup use the same delay even
    // if the selection changes in between. A negative value means that no delay is selected.
    const auto delay = selectedDelay.load();
    if (filterTypeUpdating || delay < 0 || delay > 3)
        return;
    auto* choice = choiceParameter (processor, delay, "_filter_type");
    if (choice == nullptr)
        return;

    // Raised before the parameter and the buttons are touched, since either can call back into
    // this handler. Such a nested call returns at the check above.
    filterTypeUpdating = true;
    if (latched)
    {
        // The host takes values from 0 to 1, not indices. With two choices, index 1 becomes 1.0.
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
        for (size_t k = 0; k < filterTypeButtons.size(); ++k)
            if (filterTypeButtons[k] != nullptr)
                filterTypeButtons[k]->setLatched ((int) k == index);
    }
    else if (auto* b = filterTypeButtons[(size_t) index])
    {
        // Clicking the active button would leave the group with nothing chosen, so it is latched
        // again and the parameter keeps its value.
        b->setLatched (true);
    }
    filterTypeUpdating = false;
}

// Works as the filter-type handler does, but with its own guard and parameter, so an update of one
// group does not block the other.
void SharedSurroundTabComponent::onDivisionLatchChanged (int index, bool latched)
{
    const auto delay = selectedDelay.load();
    if (divisionUpdating || delay < 0 || delay > 3)
        return;
    auto* choice = choiceParameter (processor, delay, "_sync_division");
    if (choice == nullptr)
        return;

    divisionUpdating = true;
    if (latched)
    {
        // With six choices the normalised value is index / 5, so the quarter note at index 2 is
        // sent as 0.4.
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
        for (size_t k = 0; k < divisionButtons.size(); ++k)
            if (divisionButtons[k] != nullptr)
                divisionButtons[k]->setLatched ((int) k == index);
    }
    else if (auto* b = divisionButtons[(size_t) index])
    {
        b->setLatched (true);
    }
    divisionUpdating = false;
}

void SharedSurroundTabComponent::refreshFilterTypeButtons (int delay)
{
    if (delay < 0 || delay > 3)
        return;
    // The index is limited to the two buttons there are, so a value of 2 or more would show as the
    // second type.
    if (auto* choice = choiceParameter (processor, delay, "_filter_type"))
        showIndex (filterTypeButtons, juce::jlimit (0, 1, choice->getIndex()), filterTypeUpdating);
}

void SharedSurroundTabComponent::refreshDivisionButtons (int delay)
{
    if (delay < 0 || delay > 3)
        return;
    // The index is passed on without a limit, so one beyond the last button shows no division at
    // all.
    if (auto* choice = choiceParameter (processor, delay, "_sync_division"))
        showIndex (divisionButtons, choice->getIndex(), divisionUpdating);
}

// Brings the editor in line with one delay's parameters. An index outside 0 to 3 leaves the
// widgets as they were.
void SharedSurroundTabComponent::refreshDelayEditor (int delay)
{
    if (delay < 0 || delay > 3)
        return;

    refreshFilterTypeButtons (delay);
    refreshDivisionButtons (delay);

    // Read from the delay's own parameter rather than through the shared source, so it does not
    // depend on which delay the source stands for at this point.
    const bool sync = rawOn (processor, delayParameter (delay, "_sync"));

    if (delayParameterSource != nullptr)
    {
        // The delay is selected before the bind, so a control bound here meets a source that
        // already stands for the right delay.
        delayParameterSource->selectDelay (delay);
        bindDelayEditorControls();
    }

    // The panels first: a box hands its enable down to every child, which would undo the
    // sync-dependent states below.
    for (auto* wire : { "ss_delay_filter_panel", "ss_delay_delay_panel", "ss_delay_notes_panel" })
        enableWidget (wireRegistry, wire, true);

    // Sync decides which way of setting the time is usable. With sync on, the note grid, dotted
    // and triplet are enabled and the time dial is not; with sync off it is the reverse.
    enableWidget (wireRegistry, "ss_delay_note_grid", sync);
    enableWidget (wireRegistry, "ss_delay_dotted_toggle", sync);
    enableWidget (wireRegistry, "ss_delay_triplet_toggle", sync);
    enableWidget (wireRegistry, "ss_delay_time_dial", ! sync);

    // Dotted and triplet exclude each other; dotted wins.
    if (rawOn (processor, delayParameter (delay, "_note_dotted")) && rawOn (processor, delayParameter (delay, "_note_triplet")))
        if (auto* triplet = processor.getParameters().getParameter (delayParameter (delay, "_note_triplet")))
            triplet->setValueNotifyingHost (0.0f);

}
