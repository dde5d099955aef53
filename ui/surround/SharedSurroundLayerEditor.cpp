// The layer editor of the Editor tab's left panel: the shared editor, bound to the generic
// layer ids and so always showing the selected layer, and the eight per-layer strips, each
// acting on its own layer. The refresh keeps both in line with the layer's state.

#include "ui/surround/SharedSurroundTabComponent.h"

#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/MidiLearnMenus.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/ToggleWidget.h"
#include "processor/LayerBank.h"

namespace layereditor
{
// Wires the layer editor's widgets and keeps them in line with the processor's layers. Handlers of
// the shared editor look up selectedLayer when an event arrives, whereas those of a strip carry a
// fixed layer; both end in the same handle, paste and reset methods. Most of these change the
// processor or the copy mark and then call refreshLayerEditor, which reads the state back into the
// widgets. Since setting a widget can raise its handler, the flags isRefreshing,
// isSyncingModeToggle and isSyncingFilterModeButtons tell such calls from real clicks. The copy
// mark, copySourceLayer with copyKind, is one state shared by the whole-layer and section buttons.
constexpr const char* sharedPrefix = "ss_layer_editor_";
constexpr const char* sharedFilterEnableQualifiedId = "shared_surround_ui_container.panner_row.left_panel_stack."
                                                      "layer_editor_host.layer_editor_panels.filter_panel.header.enable_btn";
constexpr int pulsePeriodMs = 500;

// The position is the choice index of the "filter_mode_" parameter, so "hpf_btn" at position 2
// stands for index 2. Reordering the names would change what the buttons select.
constexpr const char* filterTypeSuffixes[] = { "lpf_btn", "bpf_btn", "hpf_btn", "ldr_btn" };

// Joins a widget's name ending to a parameter name. In the shared tables selectedId is a complete
// generic id; in stripDialMenus it is a prefix that still needs the layer number.
struct SharedBinding
{
    const char* suffix;
    const char* selectedId;
};

constexpr SharedBinding sharedDials[] = {
    { "length_dial", "selected_layer_time_control" },
    { "blur_trim_dial", "selected_blur_trim" },
    { "coarse_dial", "selected_coarse_tune" },
    { "fine_dial", "selected_fine_tune" },
    { "transpose_dial", "selected_transpose" },
    { "freq_dial", "selected_filter_cutoff" },
    { "resonance_dial", "selected_filter_resonance" },
    { "send_a_dial", "selected_layer_delay_a_send" },
    { "send_b_dial", "selected_layer_delay_b_send" },
    { "send_c_dial", "selected_layer_delay_c_send" },
    { "send_d_dial", "selected_layer_delay_d_send" },
};

constexpr SharedBinding sharedToggles[] = {
    { "send_a_post_filter_toggle", "selected_layer_delay_a_post_filter" },
    { "send_b_post_filter_toggle", "selected_layer_delay_b_post_filter" },
    { "send_c_post_filter_toggle", "selected_layer_delay_c_post_filter" },
    { "send_d_post_filter_toggle", "selected_layer_delay_d_post_filter" },
};

/** The strips' dials and the prefix of the parameter their MIDI-learn menu names. */
constexpr SharedBinding stripDialMenus[] = {
    { "length_dial", "length_" },          { "blur_trim_dial", "blur_trim_" },
    { "coarse_dial", "coarse_tune_" },     { "fine_dial", "fine_tune_" },
    { "transpose_dial", "transpose_" },    { "freq_dial", "filter_cutoff_" },
    { "resonance_dial", "filter_resonance_" }, { "send_a_dial", "delay_a_layer_" },
    { "send_b_dial", "delay_b_layer_" },   { "send_c_dial", "delay_c_layer_" },
    { "send_d_dial", "delay_d_layer_" },
};

// One copy button, its paste button and the function that transfers the section. The kind is the
// value stored in copyKind while the section is marked; 1 is the whole layer and 0 means no mark.
struct SectionPair
{
    const char* copySuffix;
    const char* pasteSuffix;
    int kind;
    SharedSurroundTabComponent::SectionCopy copy;
};

const SectionPair* sectionPairs()
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid.
    static const SectionPair pairs[] = {
        { "tuning_copy_btn", "tuning_paste_btn", 2, &SharedSurroundTabComponent::copyLayerTuning },
        { "filter_copy_btn", "filter_paste_btn", 3, &SharedSurroundTabComponent::copyLayerFilter },
        { "sends_copy_btn", "sends_paste_btn", 4, &SharedSurroundTabComponent::copyLayerSends },
    };
    return pairs;
}
// The pointer from sectionPairs carries no length, so this count must be changed together with the
// rows there.
constexpr int numSectionPairs = 3;

// Turns the zero-based layer index into the number used in widget and parameter ids, so layer 0
// becomes "1". Ids built without it would address the neighbouring layer.
juce::String number (int layer) { return juce::String (layer + 1); }
// Layer 0 with "copy_btn" gives "ss_layer_1_copy_btn", while sharedId gives
// "ss_layer_editor_copy_btn" for the same suffix.
juce::String layerWidgetId (int layer, const char* suffix) { return "ss_layer_" + number (layer) + "_" + suffix; }
juce::String layerPanelId (int layer) { return "ss_layer_editor_panels_" + number (layer); }
juce::String sharedId (const char* suffix) { return juce::String (sharedPrefix) + suffix; }

bool isLayerIndex (int layer) { return layer >= 0 && layer < 8; }

bool parameterOn (CorvaneAudioProcessor& processor, const juce::String& id)
{
    // A parameter that does not exist reads as off.
    auto* raw = processor.getParameters().getRawParameterValue (id);
    return raw != nullptr && raw->load() >= 0.5f;
}

// Mode 1 is Impact, the same value handleModeToggled writes. An index out of range or a layer the
// processor does not return counts as not Impact.
bool isImpact (CorvaneAudioProcessor& processor, int layer)
{
    auto* engineLayer = isLayerIndex (layer) ? processor.getLayer (layer) : nullptr;
    return engineLayer != nullptr && engineLayer->getLayerMode() == 1;
}

// One dial serves three parameters. For layer 0 it is "length_1" while the layer is empty; with
// content it becomes "impact_start_position_1" or "blur_start_position_1", depending on the mode.
// Both the binding and the MIDI-learn menus have to use this rule to agree.
juce::String timeControlTarget (CorvaneAudioProcessor& processor, int layer)
{
    if (! processor.layerHasContent (layer))
        return "length_" + number (layer);
    return (isImpact (processor, layer) ? "impact_start_position_" : "blur_start_position_") + number (layer);
}

void enableIfChanged (Widget* w, bool enabled)
{
    // A box hands even an unchanged state down to every child, so only changes go through.
    if (w != nullptr && w->isWidgetEnabled() != enabled)
        w->setWidgetEnabled (enabled);
}

// A button that already shows the right state is left alone, so a repeated refresh does not set it
// again. Null is accepted, which lets callers pass a lookup result straight in.
void latchIfChanged (ButtonWidget* b, bool latched)
{
    if (b != nullptr && b->isLatched() != latched)
        b->setLatched (latched);
}

// Makes no comparison of its own: a button that exists gets its pulse state and period on each
// call.
void pulseIfChanged (ButtonWidget* b, bool on)
{
    if (b != nullptr)
        b->setPulsing (on, pulsePeriodMs);
}

// Null when the parameter is absent or is not a choice, so callers test the result before using
// it.
juce::AudioParameterChoice* filterMode (CorvaneAudioProcessor& processor, int layer)
{
    return dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters().getParameter ("filter_mode_" + number (layer)));
}

// Copies normalised values from one layer to the other, which keeps the meaning as long as both
// layers' parameters have the same range. The suffix serves ids with the number in the middle,
// such as "delay_a_layer_3_send". A pair with a missing side is skipped and the rest are still
// copied.
void copyParameters (juce::AudioProcessorValueTreeState& tree, int from, int to, std::initializer_list<const char*> prefixes,
                     const char* suffix = "")
{
    for (auto* prefix : prefixes)
    {
        auto* source = tree.getParameter (prefix + number (from) + suffix);
        auto* target = tree.getParameter (prefix + number (to) + suffix);
        if (source != nullptr && target != nullptr)
            target->setValueNotifyingHost (source->getValue());
    }
}

void resetToDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

/** The state of one layer as the refresh reads it. */
struct LayerState
{
    // The defaults describe a layer that does not exist. Conditions built on exists then come out
    // false, so callers can disable controls without a separate branch.
    bool exists = false, content = false, impact = false, recording = false, stopPending = false, monitored = false;
    // An Impact layer with content refuses recording, but while it is recording the button must
    // stay enabled so that it can be stopped.
    bool recordable() const { return exists && (! impact || ! content || recording); }
    // True for an idle, empty layer. The record and load buttons pulse together on this condition.
    bool pulses() const { return exists && ! content && ! recording; }
};

// Gathers the state in one place, so the shared editor and the strips decide from the same facts.
// An index outside 0 to 7, such as -1 for no active layer, returns the defaults.
LayerState readLayer (CorvaneAudioProcessor& processor, int layer)
{
    LayerState s;
    if (! isLayerIndex (layer))
        return s;
    s.exists = true;
    s.content = processor.layerHasContent (layer);
    s.impact = isImpact (processor, layer);
    s.recording = processor.isLayerRecording (layer);
    s.stopPending = processor.isLayerRecordStopPending (layer);
    // Compares with the selection held by the processor's layer bank, not with the tab's own
    // selectedLayer; the two are separate values.
    s.monitored = processor.getLayerBank().getSelectedLayer() == layer;
    return s;
}

/** Clears a flag on every way out of a scope. */
struct ScopedFlag
{
    // The destructor writes false rather than the earlier value. Two scopes on the same flag must
    // therefore not be nested, or the inner one would end the protection of the outer one.
    explicit ScopedFlag (bool& f) : flag (f) { flag = true; }
    ~ScopedFlag() { flag = false; }
    bool& flag;
};
} // namespace layereditor

//==============================================================================
void SharedSurroundTabComponent::copyLayerTuning (juce::AudioProcessorValueTreeState& tree, int from, int to)
{
    // These are the three parameters resetLayerPitch puts back to default, so a new tuning
    // parameter belongs in both lists.
    layereditor::copyParameters (tree, from, to, { "coarse_tune_", "fine_tune_", "transpose_" });
}

void SharedSurroundTabComponent::copyLayerFilter (juce::AudioProcessorValueTreeState& tree, int from, int to)
{
    // Includes the on/off switch and the type, so the target takes over whether the filter runs as
    // well as how it sounds.
    layereditor::copyParameters (tree, from, to, { "filter_enabled_", "filter_mode_", "filter_cutoff_", "filter_resonance_" });
}

void SharedSurroundTabComponent::copyLayerSends (juce::AudioProcessorValueTreeState& tree, int from, int to)
{
    for (auto* d : { "a", "b", "c", "d" })
    {
        // Kept in a named variable because toRawUTF8 points into this string, which must live
        // through both calls below. From layer 2 and with "b", the source ids are
        // "delay_b_layer_3_send" and "delay_b_layer_3_post_filter".
        const auto prefix = juce::String ("delay_") + d + "_layer_";
        layereditor::copyParameters (tree, from, to, { prefix.toRawUTF8() }, "_send");
        layereditor::copyParameters (tree, from, to, { prefix.toRawUTF8() }, "_post_filter");
    }
}

// A whole-layer mark also serves any section, while a section mark serves just its own. With kind
// 1 marked, a filter paste (3) is allowed; with 3 marked, a whole-layer paste (1) is not. The
// marked layer itself is excluded.
bool SharedSurroundTabComponent::canPasteInto (int layer, int kind) const
{
    return layereditor::isLayerIndex (layer) && copySourceLayer >= 0 && copySourceLayer != layer
        && (copyKind == kind || copyKind == 1);
}

// Looks for the wire name first and then follows the path through the box tree, which needs a root
// box. Returns null if neither leads to a button.
ButtonWidget* SharedSurroundTabComponent::findFilterEnableButton() const
{
    if (auto* b = findWired<ButtonWidget> (wireRegistry, "ss_layer_editor_filter_enable_btn"))
        return b;
    if (rootBox == nullptr)
        return nullptr;
    return dynamic_cast<ButtonWidget*> (findWidgetByQualifiedId (rootBox.get(), layereditor::sharedFilterEnableQualifiedId));
}

int SharedSurroundTabComponent::recordFadeWholeMs() const
{
    // Whole milliseconds, truncated; the processor gives 3 when the parameter is not bound.
    const auto fade = layerEditorSeams.recordFadeMs ? layerEditorSeams.recordFadeMs() : processor.getRecordFadeMs();
    // A negative fade becomes 0, since the result is used both as a timer delay and as a
    // transition length. A fade of 12.9 gives 12.
    return std::max (0, (int) fade);
}

//==============================================================================
void SharedSurroundTabComponent::setUpRecordButton (ButtonWidget& button)
{
    // Latching on the press lets recording start at once and leaves the release free to end a
    // momentary recording.
    button.latchOnPress = true;
    if (resourceManager != nullptr)
        if (auto* resolver = resourceManager->getPropertyResolver())
        {
            // The colours come from the theme, so without a resolver the transition is left unset
            // and the button still works as a record button.
            const auto fade = recordFadeWholeMs();
            button.setLatchTransition (fade, fade, resolver->resolveColour ("$semantics.button.unlatched.fill"),
                                       resolver->resolveColour ("$semantics.button.record.fill"),
                                       resolver->resolveColour ("$semantics.button.unlatched.text"),
                                       resolver->resolveColour ("$semantics.button.record.text"));
        }
}

void SharedSurroundTabComponent::wireLayerEditor()
{
    wireSharedLayerEditor();
    for (int layer = 0; layer < 8; ++layer)
        wireLayerStrip (layer);
}

void SharedSurroundTabComponent::wireSharedLayerEditor()
{
    using namespace layereditor;
    // Yields null when there is no registry or no such widget. The uses below test the result, so
    // a layout may leave controls out.
    const auto find = [this] (const char* suffix) { return wireRegistry != nullptr ? wireRegistry->find (sharedId (suffix)) : nullptr; };
    const auto button = [&] (const char* suffix) { return dynamic_cast<ButtonWidget*> (find (suffix)); };
    // The shared handlers act on the layer selected when the event arrives.
    const auto selected = [this] { return isLayerIndex (selectedLayer) ? selectedLayer : -1; };

    // Bound once during wiring. When the selection changes the source moves to another layer, so
    // these controls need no new binding.
    if (auto* source = layerParameterSource.get())
    {
        for (const auto& d : sharedDials)
            if (auto* dial = dynamic_cast<DialWidget*> (find (d.suffix)))
                dial->bindParameter (source, d.selectedId);
        for (const auto& t : sharedToggles)
            if (auto* toggle = dynamic_cast<ToggleWidget*> (find (t.suffix)))
                toggle->bindParameter (source, t.selectedId);
        if (auto* enable = findFilterEnableButton())
            enable->bindParameter (source, "selected_filter_enabled");
    }

    // Installed whether or not there is a parameter source, since the handler writes the layer's
    // parameter itself.
    if (auto* enable = findFilterEnableButton())
        enable->onLatchChanged = [this] (bool on) { handleFilterEnableLatchChanged (on); };

    if (auto* mode = dynamic_cast<ToggleWidget*> (find ("mode_btn")))
        mode->onToggle = [this, selected] (bool on)
        {
            if (const auto l = selected(); l >= 0)
                handleModeToggled (l, on);
        };

    if (auto* record = button ("record_btn"))
    {
        setUpRecordButton (*record);
        // The final true tells the record handler to look up the shared button when it sets the
        // latch times, not the strip's button.
        record->onLatchChanged = [this, selected] (bool on)
        {
            if (const auto l = selected(); l >= 0)
                handleRecordLatchChanged (l, on, true);
        };
        record->onRelease = [this, selected]
        {
            if (const auto l = selected(); l >= 0)
                handleRecordReleased (l, true);
        };
    }

    if (auto* b = button ("monitor_btn"))
        b->onLatchChanged = [this, selected] (bool on)
        {
            if (const auto l = selected(); l >= 0)
                handleMonitorLatchChanged (l, on);
        };

    // Installs one of the methods that take a layer index as a click action. The method pointer
    // and the selection lookup are copied into the handler, because it outlives this function's
    // locals.
    const auto onClick = [&] (const char* suffix, void (SharedSurroundTabComponent::*action) (int))
    {
        if (auto* b = button (suffix))
            b->onClick = [this, selected, action]
            {
                if (const auto l = selected(); l >= 0)
                    (this->*action) (l);
            };
    };

    onClick ("new_btn", &SharedSurroundTabComponent::startNewLayer);
    onClick ("erase_btn", &SharedSurroundTabComponent::eraseLayer);

    // The 1 marks the whole layer; the section buttons further down pass the kind from their own
    // row instead.
    if (auto* b = button ("copy_btn"))
        b->onLatchChanged = [this, selected] (bool on)
        {
            if (const auto l = selected(); l >= 0)
                handleCopyLatchChanged (l, 1, on);
        };

    onClick ("paste_btn", &SharedSurroundTabComponent::pasteCopiedLayer);

    for (int i = 0; i < numSectionPairs; ++i)
    {
        // Taken as a copy so that the handlers below can keep their own.
        const auto pair = sectionPairs()[i];
        if (auto* b = button (pair.copySuffix))
            b->onLatchChanged = [this, selected, pair] (bool on)
            {
                if (const auto l = selected(); l >= 0)
                    handleCopyLatchChanged (l, pair.kind, on);
            };
        if (auto* b = button (pair.pasteSuffix))
            b->onClick = [this, selected, pair]
            {
                if (const auto l = selected(); l >= 0)
                    pasteCopiedSection (l, pair.kind, pair.copy);
            };
    }

    onClick ("load_btn", &SharedSurroundTabComponent::chooseFileToLoadIntoLayer);
    onClick ("save_btn", &SharedSurroundTabComponent::chooseFileToSaveLayer);
    onClick ("pitch_reset_btn", &SharedSurroundTabComponent::resetLayerPitch);

    // The loop index is captured as the choice index the button stands for.
    for (int type = 0; type < 4; ++type)
        if (auto* b = button (filterTypeSuffixes[type]))
            b->onLatchChanged = [this, selected, type] (bool on)
            {
                if (const auto l = selected(); l >= 0)
                    handleFilterTypeLatchChanged (l, type, on, true);
            };
}

// Gives the strip's handlers a fixed layer, so they act on it whatever is selected. No dial is
// bound to a parameter here: the dials get a menu for MIDI learn, and the length dial receives its
// binding in refreshLayerStrip.
void SharedSurroundTabComponent::wireLayerStrip (int layer)
{
    using namespace layereditor;
    const auto find = [this, layer] (const char* suffix)
    { return wireRegistry != nullptr ? wireRegistry->find (layerWidgetId (layer, suffix)) : nullptr; };
    const auto button = [&] (const char* suffix) { return dynamic_cast<ButtonWidget*> (find (suffix)); };
    const auto n = number (layer);

    if (auto* mode = dynamic_cast<ToggleWidget*> (find ("mode_btn")))
        mode->onToggle = [this, layer] (bool on) { handleModeToggled (layer, on); };

    if (auto* enable = button ("filter_enable_btn"))
    {
        const auto id = "filter_enabled_" + n;
        enable->onRightClick = [this, enable, id] (const juce::MouseEvent&) { showParameterMidiLearnMenu (processor, enable, id, nullptr); };
    }

    for (const auto& menu : stripDialMenus)
        if (auto* dial = dynamic_cast<DialWidget*> (find (menu.suffix)))
        {
            const juce::String prefix (menu.selectedId);
            // The send ids carry the layer number in the middle. For layer 2, "delay_a_layer_"
            // becomes "delay_a_layer_3_send", while "filter_cutoff_" becomes plain
            // "filter_cutoff_3".
            const auto id = prefix.contains ("_layer_") ? prefix + n + "_send" : prefix + n;
            dial->onRightClick = [this, dial, id] (const juce::MouseEvent&) { showParameterMidiLearnMenu (processor, dial, id, nullptr); };
        }

    if (auto* record = button ("record_btn"))
    {
        setUpRecordButton (*record);
        record->onLatchChanged = [this, layer] (bool on) { handleRecordLatchChanged (layer, on); };
        record->onRelease = [this, layer] { handleRecordReleased (layer); };
    }

    if (auto* b = button ("monitor_btn"))
        b->onLatchChanged = [this, layer] (bool on) { handleMonitorLatchChanged (layer, on); };

    // The layer is copied into the handler, so each strip's button keeps the index it was wired
    // with.
    const auto onClick = [&] (const char* suffix, void (SharedSurroundTabComponent::*action) (int))
    {
        if (auto* b = button (suffix))
            b->onClick = [this, layer, action] { (this->*action) (layer); };
    };

    onClick ("new_btn", &SharedSurroundTabComponent::startNewLayer);
    onClick ("erase_btn", &SharedSurroundTabComponent::eraseLayer);
    if (auto* b = button ("copy_btn"))
        b->onLatchChanged = [this, layer] (bool on) { handleCopyLatchChanged (layer, 1, on); };
    onClick ("paste_btn", &SharedSurroundTabComponent::pasteCopiedLayer);

    for (int i = 0; i < numSectionPairs; ++i)
    {
        const auto pair = sectionPairs()[i];
        if (auto* b = button (pair.copySuffix))
            b->onLatchChanged = [this, layer, pair] (bool on) { handleCopyLatchChanged (layer, pair.kind, on); };
        if (auto* b = button (pair.pasteSuffix))
            b->onClick = [this, layer, pair] { pasteCopiedSection (layer, pair.kind, pair.copy); };
    }

    onClick ("load_btn", &SharedSurroundTabComponent::chooseFileToLoadIntoLayer);
    onClick ("save_btn", &SharedSurroundTabComponent::chooseFileToSaveLayer);
    onClick ("pitch_reset_btn", &SharedSurroundTabComponent::resetLayerPitch);

    // The type is the position in filterTypeSuffixes, as in the shared editor, so both sets of
    // buttons write the same indices.
    for (int type = 0; type < 4; ++type)
        if (auto* b = button (filterTypeSuffixes[type]))
            b->onLatchChanged = [this, layer, type] (bool on) { handleFilterTypeLatchChanged (layer, type, on); };
}

//==============================================================================
Widget* SharedSurroundTabComponent::findLayerEditorWidget (int layer, const char* suffix)
{
    using namespace layereditor;
    if (wireRegistry == nullptr)
        return nullptr;
    // The cached pointers belong to one state of the registry. When its revision changes they may
    // refer to widgets that are gone, so the whole cache is dropped before any of it is used.
    if (wireRegistry->getRevision() != layerEditorWidgetsRevision)
    {
        layerEditorWidgets.clear();
        layerEditorWidgetsRevision = wireRegistry->getRevision();
    }
    const auto key = std::make_pair (layer, suffix);
    if (const auto found = layerEditorWidgets.find (key); found != layerEditorWidgets.end())
        return found->second;
    // A negative layer asks for a shared widget, and a null suffix asks for the strip's panel.
    auto* widget = wireRegistry->find (layer < 0 ? sharedId (suffix)
                                                 : suffix == nullptr ? layerPanelId (layer) : layerWidgetId (layer, suffix));
    // A failed lookup is stored as well, so a widget the layout lacks is not searched for again
    // until the revision changes.
    layerEditorWidgets.emplace (key, widget);
    return widget;
}

// Reads the processor's state into the widgets, in a fixed order. An outdated copy mark is dropped
// first, because the paste buttons depend on it. The shared editor and the strips follow, and the
// section titles come last, since they copy the state of dials set before them.
void SharedSurroundTabComponent::refreshLayerEditor()
{
    using namespace layereditor;

    // A whole-layer mark needs audio to paste; a section mark is only parameters.
    if (! isLayerIndex (copySourceLayer) || (copyKind == 1 && ! processor.layerHasContent (copySourceLayer)))
    {
        copySourceLayer = -1;
        copyKind = 0;
    }

    if (layerParameterSource != nullptr && ! layerParameterSource->selectLayer (selectedLayer))
        layerParameterSource->refreshMappings();

    // The selected layer, even while a delay is selected. It supplies the mode, the titles and the
    // label, whereas active further down decides what can be used.
    const int shown = isLayerIndex (selectedLayer) ? selectedLayer : -1;
    const auto shownState = readLayer (processor, shown);

    if (wireRegistry != nullptr)
    {
        if (auto* mode = dynamic_cast<ToggleWidget*> (findLayerEditorWidget (-1, "mode_btn")))
        {
            // handleModeToggled checks this flag and not isRefreshing, so it has to be set around
            // the toggle. Without it, showing the mode could write the mode.
            const ScopedFlag syncing (isSyncingModeToggle);
            enableIfChanged (mode, shownState.exists && ! shownState.content);
            if (mode->getToggleState() != shownState.impact)
                mode->setToggleState (shownState.impact);
        }
        if (auto* title = findLayerEditorWidget (-1, "blur_title"))
            title->setText (shownState.impact ? "Impact" : "Blur");
        if (auto* length = dynamic_cast<DialWidget*> (findLayerEditorWidget (-1, "length_dial")))
        {
            length->setShapeText ("label", shownState.content ? "Start Position" : "Length");
            length->onRightClick = [this, length] (const juce::MouseEvent&)
            {
                // The target at the moment of the click: content or mode may have changed.
                if (isLayerIndex (selectedLayer))
                    showParameterMidiLearnMenu (processor, length, timeControlTarget (processor, selectedLayer), nullptr);
            };
        }
    }

    // From here to the end, the record, monitor, copy and filter-enable handlers return at once,
    // so latches set below do not act as clicks.
    const ScopedFlag refreshing (isRefreshing);
    // Layer and delay editing exclude each other. With layer 2 selected and no delay, active is 2;
    // once a delay is selected it is -1, and the strips are then all treated as inactive.
    const int active = (isLayerIndex (selectedLayer) && selectedDelay.load() < 0) ? selectedLayer : -1;

    refreshSharedLayerEditor (active);
    for (int layer = 0; layer < 8; ++layer)
        refreshLayerStrip (layer, active);

    if (wireRegistry != nullptr)
    {
        const auto titleFrom = [this] (const char* title, const char* dial)
        {
            // The title takes over the dial's current state, so this must run after the dials have
            // been updated. A missing dial disables its title.
            auto* d = findLayerEditorWidget (-1, dial);
            enableIfChanged (findLayerEditorWidget (-1, title), d != nullptr && ! d->isDisabled());
        };
        enableIfChanged (findLayerEditorWidget (-1, "blur_title"), active >= 0);
        titleFrom ("tuning_title", "coarse_dial");
        titleFrom ("filter_title", "freq_dial");
        titleFrom ("sends_title", "send_a_dial");
    }
}

void SharedSurroundTabComponent::refreshSharedLayerEditor (int active)
{
    using namespace layereditor;
    if (wireRegistry == nullptr)
        return;

    // With active at -1 this returns the defaults, and the conditions below disable and unlatch
    // without a special case.
    const auto a = readLayer (processor, active);
    const auto find = [this] (const char* suffix) { return findLayerEditorWidget (-1, suffix); };
    const auto button = [&] (const char* suffix) { return dynamic_cast<ButtonWidget*> (find (suffix)); };
    const auto marked = [this, active] (int kind) { return active >= 0 && copySourceLayer == active && copyKind == kind; };

    // The mode can be changed just while the layer is empty; handleModeToggled applies the same
    // rule to the click.
    enableIfChanged (find ("mode_btn"), a.exists && ! a.content);
    // An empty Impact layer is the one existing case without a usable time control. An empty Blur
    // layer sets its length here, and a layer with content sets its start position.
    enableIfChanged (find ("length_dial"), a.exists && ! (a.impact && ! a.content));

    auto* record = button ("record_btn");
    enableIfChanged (record, a.recordable());
    // During the fade after a stop the processor still reports recording. Testing stopPending
    // shows the button as off from the moment the stop is requested.
    latchIfChanged (record, a.recording && ! a.stopPending);
    pulseIfChanged (record, a.pulses());
    pulseIfChanged (button ("load_btn"), a.pulses());

    auto* monitor = button ("monitor_btn");
    enableIfChanged (monitor, a.exists);
    latchIfChanged (monitor, a.exists && a.monitored);

    auto* copy = button ("copy_btn");
    // Copying the whole layer needs finished content. The section copies below transfer parameters
    // alone, so an empty layer will do, but not one being recorded.
    enableIfChanged (copy, a.exists && a.content && ! a.recording);
    latchIfChanged (copy, marked (1));
    enableIfChanged (find ("paste_btn"), canPasteInto (active, 1));

    for (int i = 0; i < numSectionPairs; ++i)
    {
        const auto& pair = sectionPairs()[i];
        auto* sectionCopy = button (pair.copySuffix);
        enableIfChanged (sectionCopy, a.exists && ! a.recording);
        latchIfChanged (sectionCopy, marked (pair.kind));
        enableIfChanged (find (pair.pasteSuffix), canPasteInto (active, pair.kind));
    }

    // The exists test comes first, so the id built from an active of -1 is never looked up.
    latchIfChanged (findFilterEnableButton(), a.exists && parameterOn (processor, "filter_enabled_" + number (active)));

    // The filter-type handler checks this flag and not isRefreshing. Without it, a button switched
    // off here would be latched again by the handler's off branch.
    const ScopedFlag syncing (isSyncingFilterModeButtons);
    if (! a.exists)
    {
        for (auto* suffix : filterTypeSuffixes)
            latchIfChanged (button (suffix), false);
    }
    else if (auto* choice = filterMode (processor, active))
    {
        for (int type = 0; type < 4; ++type)
            latchIfChanged (button (filterTypeSuffixes[type]), choice->getIndex() == type);
    }
}

void SharedSurroundTabComponent::refreshLayerStrip (int layer, int active)
{
    using namespace layereditor;
    if (wireRegistry == nullptr)
        return;
    // A null suffix asks for the panel. A layout without this strip's panel ends the refresh of
    // the strip here.
    auto* panel = findLayerEditorWidget (layer, nullptr);
    if (panel == nullptr)
        return;

    // Must come before the states of the single controls: the panel hands its own state down to
    // its children and would overwrite them if set later.
    enableIfChanged (panel, layer == active);

    const auto s = readLayer (processor, layer);
    const auto find = [this, layer] (const char* suffix) { return findLayerEditorWidget (layer, suffix); };
    const auto button = [&] (const char* suffix) { return dynamic_cast<ButtonWidget*> (find (suffix)); };
    const auto marked = [this, layer] (int kind) { return copySourceLayer == layer && copyKind == kind; };
    const auto n = number (layer);

    // An inactive strip is disabled through its panel and shows no latches, not even for a layer
    // that is recording or marked. The pulse alone still follows the layer's own content. The
    // return skips the detailed states, which apply to the active strip.
    if (layer != active)
    {
        for (auto* title : { "blur_title", "tuning_title", "filter_title", "sends_title" })
            enableIfChanged (find (title), false);
        auto* record = button ("record_btn");
        latchIfChanged (record, false);
        pulseIfChanged (record, s.pulses());
        pulseIfChanged (button ("load_btn"), s.pulses());
        for (auto* suffix : { "monitor_btn", "copy_btn", "tuning_copy_btn", "filter_copy_btn", "sends_copy_btn" })
            latchIfChanged (button (suffix), false);
        const ScopedFlag syncing (isSyncingFilterModeButtons);
        for (auto* suffix : filterTypeSuffixes)
            latchIfChanged (button (suffix), false);
        return;
    }

    if (auto* length = dynamic_cast<DialWidget*> (find ("length_dial")))
    {
        // The target changes when the layer gains or loses content: for layer 0 in Blur mode, from
        // "length_1" to "blur_start_position_1". The dial is bound again just when the target or
        // the source differs, not on each refresh.
        const auto target = timeControlTarget (processor, layer);
        if (length->getParameterId() != target || length->getParameterSource() != &processor.getEditorSide().getParameterSource())
            length->bindParameter (&processor.getEditorSide().getParameterSource(), target);
        // Keeps the target found in this refresh. The handler is installed anew each time, so it
        // follows a change of content or mode at the next refresh.
        length->onRightClick = [this, length, target] (const juce::MouseEvent&)
        { showParameterMidiLearnMenu (processor, length, target, nullptr); };
        length->setShapeText ("label", s.content ? "Start Position" : "Length");
    }

    if (auto* mode = dynamic_cast<ToggleWidget*> (find ("mode_btn")))
    {
        const ScopedFlag syncing (isSyncingModeToggle);
        enableIfChanged (mode, ! s.content);
        if (mode->getToggleState() != s.impact)
            mode->setToggleState (s.impact);
    }

    if (auto* title = find ("blur_title"))
    {
        title->setText ((s.impact ? "Impact " : "Blur ") + n);
        enableIfChanged (title, true);
    }

    // Stricter than the shared editor: a strip's sound controls need content, and they are locked
    // while recording.
    const bool editable = s.content && ! s.recording;
    for (auto* title : { "tuning_title", "filter_title", "sends_title" })
        enableIfChanged (find (title), editable);
    for (auto* suffix : { "copy_btn", "save_btn", "coarse_dial", "fine_dial", "transpose_dial", "pitch_reset_btn", "freq_dial",
                          "resonance_dial", "filter_enable_btn", "blur_trim_dial", "send_a_dial", "send_b_dial",
                          "send_c_dial", "send_d_dial", "lpf_btn", "bpf_btn", "hpf_btn", "ldr_btn" })
        enableIfChanged (find (suffix), editable);

    // Allowed during a recording too, because resetLayer stops the recording before it clears the
    // layer.
    enableIfChanged (find ("erase_btn"), s.content || s.recording);
    // Follows the shared editor's rule for an empty Impact layer and is also disabled while the
    // layer records.
    enableIfChanged (find ("length_dial"), ! s.recording && ! (s.impact && ! s.content));

    enableIfChanged (find ("paste_btn"), canPasteInto (layer, 1));
    for (int i = 0; i < numSectionPairs; ++i)
        enableIfChanged (find (sectionPairs()[i].pasteSuffix), canPasteInto (layer, sectionPairs()[i].kind));

    auto* record = button ("record_btn");
    // Stays enabled on an Impact layer while it records, so the same button can end the recording.
    enableIfChanged (record, s.recordable());
    latchIfChanged (record, s.recording && ! s.stopPending);
    pulseIfChanged (record, s.pulses());
    pulseIfChanged (button ("load_btn"), s.pulses());

    latchIfChanged (button ("monitor_btn"), s.monitored);
    latchIfChanged (button ("copy_btn"), marked (1));
    for (int i = 0; i < numSectionPairs; ++i)
    {
        auto* sectionCopy = button (sectionPairs()[i].copySuffix);
        // A section copy takes parameters, so it needs no content, unlike the whole-layer copy
        // button in the list above.
        enableIfChanged (sectionCopy, ! s.recording);
        latchIfChanged (sectionCopy, marked (sectionPairs()[i].kind));
    }

    const ScopedFlag syncing (isSyncingFilterModeButtons);
    if (auto* choice = filterMode (processor, layer))
        for (int type = 0; type < 4; ++type)
            latchIfChanged (button (filterTypeSuffixes[type]), choice->getIndex() == type);
}

//==============================================================================
void SharedSurroundTabComponent::handleModeToggled (int layer, bool on)
{
    // A layer with content keeps its mode. The flag filters out toggles that the refresh sets
    // itself.
    if (isSyncingModeToggle || ! layereditor::isLayerIndex (layer) || processor.layerHasContent (layer))
        return;
    processor.setLayerContentMode (layer, on ? 1 : 0);
    refreshLayerEditor();
}

void SharedSurroundTabComponent::handleMonitorLatchChanged (int layer, bool on)
{
    if (isRefreshing || ! layereditor::isLayerIndex (layer))
        return;
    // Switching monitoring off clears the processor's selection just when this layer still holds
    // it. If layer 2 is monitored, an off event from layer 0 changes nothing. The value -1 stands
    // for no layer.
    if (on)
        processor.setSelectedLayer (layer);
    else if (processor.getLayerBank().getSelectedLayer() == layer)
        processor.setSelectedLayer (-1);
    refreshLayerEditor();
}

void SharedSurroundTabComponent::startNewLayer (int layer)
{
    resetLayer (layer, false);
}

void SharedSurroundTabComponent::eraseLayer (int layer)
{
    resetLayer (layer, true);
}

// Serves both "new" and "erase", which differ in the processor call alone. The recording is
// stopped first and without the fade, so the layer is no longer in record mode when it is cleared.
void SharedSurroundTabComponent::resetLayer (int layer, bool erase)
{
    if (! layereditor::isLayerIndex (layer))
        return;
    if (processor.isLayerRecording (layer))
        stopLayerRecordingNow (layer);
    if (erase)
        processor.clearLayerContent (layer);
    else
        processor.resetLayerToNew (layer);
    // What was marked for copying has just been cleared or reset, so a mark on this layer is
    // removed and can no longer be pasted.
    if (copySourceLayer == layer)
    {
        copySourceLayer = -1;
        copyKind = 0;
    }
    if (processor.getUiSettings().getAutoMonitorEnabled())
        processor.setSelectedLayer (layer);
    refreshLayerEditor();
}

void SharedSurroundTabComponent::handleCopyLatchChanged (int layer, int kind, bool on)
{
    if (isRefreshing || ! layereditor::isLayerIndex (layer))
        return;
    // There is one mark for the whole editor, so switching a copy button on replaces any earlier
    // mark, including one on another layer.
    if (on)
    {
        copySourceLayer = layer;
        copyKind = kind;
    }
    else if (copySourceLayer == layer && (kind == 1 || copyKind == kind))
    {
        // Reached when the button matches the mark or is the whole-layer button. With the filter
        // (3) of layer 0 marked, switching off its filter or whole-layer copy clears the mark,
        // while switching off its tuning copy (2) does not.
        copySourceLayer = -1;
        copyKind = 0;
    }
    refreshLayerEditor();
}

void SharedSurroundTabComponent::pasteCopiedSection (int layer, int kind, SectionCopy copy)
{
    // Applies the rule of canPasteInto again at the click, since the mark may have changed since
    // the button was last enabled. The mark remains after the paste, so the same section can go to
    // several layers.
    if (! layereditor::isLayerIndex (layer) || copySourceLayer < 0 || copySourceLayer == layer
        || (copyKind != kind && copyKind != 1) || copy == nullptr)
        return;
    copy (processor.getParameters(), copySourceLayer, layer);
    refreshLayerEditor();
}

void SharedSurroundTabComponent::resetLayerPitch (int layer)
{
    if (! layereditor::isLayerIndex (layer))
        return;
    // Covers coarse, fine and transpose. A parameter that does not exist is skipped and the others
    // are still reset.
    const auto n = layereditor::number (layer);
    for (auto* prefix : { "coarse_tune_", "fine_tune_", "transpose_" })
        layereditor::resetToDefault (processor.getParameters(), prefix + n);
}

void SharedSurroundTabComponent::handleFilterTypeLatchChanged (int layer, int type, bool on, bool shared)
{
    using namespace layereditor;
    // The type is used as an index into filterTypeSuffixes, so values outside 0 to 3 must stop
    // here. The flag excludes latches set by a refresh.
    if (isSyncingFilterModeButtons || ! isLayerIndex (layer) || type < 0 || type > 3)
        return;

    if (on)
    {
        // Converted from an index to the normalised value the host expects: with four choices,
        // type 3 becomes 1.0. The refresh then moves the latch to the new type in both the shared
        // editor and the active strip.
        if (auto* choice = filterMode (processor, layer))
            choice->setValueNotifyingHost (choice->convertTo0to1 ((float) type));
        refreshLayerEditor();
        return;
    }

    // A filter type is left by choosing another, never by clicking it off.
    const auto wire = shared ? sharedId (filterTypeSuffixes[type]) : layerWidgetId (layer, filterTypeSuffixes[type]);
    // Set before the button is latched again, so that the resulting latch event does not count as
    // a new choice and write the parameter.
    const ScopedFlag syncing (isSyncingFilterModeButtons);
    if (auto* b = findWired<ButtonWidget> (wireRegistry, wire))
        b->setLatched (true);
}

void SharedSurroundTabComponent::handleFilterEnableLatchChanged (bool on)
{
    // Ignores latches made by the refresh, which sets this button from the parameter. Without the
    // check, showing the state would write it back.
    if (isRefreshing || ! layereditor::isLayerIndex (selectedLayer))
        return;
    // Written straight to the selected layer's own parameter, so layer 0 changes
    // "filter_enabled_1". The normalised ends 1 and 0 stand for on and off.
    if (auto* parameter = processor.getParameters().getParameter ("filter_enabled_" + layereditor::number (selectedLayer)))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}
