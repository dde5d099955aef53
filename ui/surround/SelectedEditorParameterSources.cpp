// The layer and delay editors' adapters: generic "selected_" ids forwarded to the selected
// layer's or delay's own parameters.

#include "ui/surround/SharedSurroundTabComponent.h"

#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"

#include <algorithm>

namespace
{
// One row of a translation table: a concrete id is the prefix, then the layer number or delay
// letter, then the suffix. An empty suffix puts the number last.
struct IdRow
{
    const char* generic;
    const char* prefix;
    const char* suffix;
};

// Named apart from the table because this id alone maps by the layer's state.
// mapSelectedLayerParameterId tests for it before it searches the table.
constexpr const char* layerTimeControlId = "selected_layer_time_control";

// A row's position here is also its index in the adapter's generics, mappedIds and listeners, so
// the three stay in step. With layer index 2, "selected_layer_delay_a_send" becomes
// "delay_a_layer_3_send". The first row gives the time control its place in those lists, although
// its mapping is decided elsewhere. The row count has to equal LayerSource::numRows, or
// genericIds() will not compile.
constexpr std::array<IdRow, 17> layerRows { {
    { "selected_layer_time_control", "length_", "" },
    { "selected_impact_start_position", "impact_start_position_", "" },
    { "selected_blur_trim", "blur_trim_", "" },
    { "selected_coarse_tune", "coarse_tune_", "" },
    { "selected_fine_tune", "fine_tune_", "" },
    { "selected_transpose", "transpose_", "" },
    { "selected_filter_cutoff", "filter_cutoff_", "" },
    { "selected_filter_resonance", "filter_resonance_", "" },
    { "selected_layer_delay_a_send", "delay_a_layer_", "_send" },
    { "selected_layer_delay_a_post_filter", "delay_a_layer_", "_post_filter" },
    { "selected_layer_delay_b_send", "delay_b_layer_", "_send" },
    { "selected_layer_delay_b_post_filter", "delay_b_layer_", "_post_filter" },
    { "selected_layer_delay_c_send", "delay_c_layer_", "_send" },
    { "selected_layer_delay_c_post_filter", "delay_c_layer_", "_post_filter" },
    { "selected_layer_delay_d_send", "delay_d_layer_", "_send" },
    { "selected_layer_delay_d_post_filter", "delay_d_layer_", "_post_filter" },
    { "selected_filter_enabled", "filter_enabled_", "" },
} };

// The selected delay's letter goes between prefix and suffix, while a send's target letter is a
// fixed part of the suffix: with delay index 1, "selected_delay_send_a" becomes "delay_b_send_a".
constexpr std::array<IdRow, 15> delayRows { {
    { "selected_delay_filter_enabled", "delay_", "_filter_enabled" },
    { "selected_delay_filter_freq", "delay_", "_filter_freq" },
    { "selected_delay_filter_type", "delay_", "_filter_type" },
    { "selected_delay_sync", "delay_", "_sync" },
    { "selected_delay_note_dotted", "delay_", "_note_dotted" },
    { "selected_delay_note_triplet", "delay_", "_note_triplet" },
    { "selected_delay_time_ms", "delay_", "_time_ms" },
    { "selected_delay_send_a", "delay_", "_send_a" },
    { "selected_delay_send_a_post_filter", "delay_", "_send_a_post_filter" },
    { "selected_delay_send_b", "delay_", "_send_b" },
    { "selected_delay_send_b_post_filter", "delay_", "_send_b_post_filter" },
    { "selected_delay_send_c", "delay_", "_send_c" },
    { "selected_delay_send_c_post_filter", "delay_", "_send_c_post_filter" },
    { "selected_delay_send_d", "delay_", "_send_d" },
    { "selected_delay_send_d_post_filter", "delay_", "_send_d_post_filter" },
} };

template <size_t N>
int rowOf (const std::array<IdRow, N>& rows, const juce::String& id)
{
    for (size_t i = 0; i < N; ++i)
        if (id == rows[i].generic)
            return (int) i;
    return -1;
}

// Copies only the pointers, which is enough because they point at string literals that live as
// long as the program.
template <size_t N>
std::array<const char*, N> genericsOf (const std::array<IdRow, N>& rows)
{
    std::array<const char*, N> ids {};
    for (size_t i = 0; i < N; ++i)
        ids[i] = rows[i].generic;
    return ids;
}

template <size_t N>
std::vector<const char*> listOf (const std::array<const char*, N>& ids)
{
    return { ids.begin(), ids.end() };
}

// Ignores null and repeated registrations, so a listener added twice for a row is still told once
// per notification.
void addOnce (std::vector<IParameterListener*>& list, IParameterListener* listener)
{
    if (listener != nullptr && std::find (list.begin(), list.end(), listener) == list.end())
        list.push_back (listener);
}

void removeAll (std::vector<IParameterListener*>& list, IParameterListener* listener)
{
    list.erase (std::remove (list.begin(), list.end(), listener), list.end());
}

/** Calls each listener of a copy: a listener may remove itself while it is told. */
template <typename Fn>
void tellEach (const std::vector<IParameterListener*>& list, Fn&& fn)
{
    const auto copy = list;
    for (auto* l : copy)
        fn (*l);
}
} // namespace

// Layer indices count from 0 and ids from 1. The index is clamped first, so 9 gives "8" and -1
// gives "1"; a caller that must treat a negative index as no selection has to test for it
// beforehand. An unknown generic id returns an empty string.
juce::String mapSelectedLayerParameterId (const juce::String& id, int layer, CorvaneAudioProcessor* processor)
{
    const auto k = juce::jlimit (0, 7, layer);
    const auto n = juce::String (k + 1);

    if (id == layerTimeControlId)
    {
        // The time control stands for the length while the layer has no content, and for a start
        // position once it has. Without a processor or the content parameter it falls back to the
        // length; with content but no engine layer it takes the blur start. Since this depends on
        // live state, the answer can change while the same layer stays selected.
        if (processor != nullptr)
            if (auto* hasContent = processor->getParameters().getRawParameterValue ("layer_has_content_" + n))
                if (hasContent->load() >= 0.5f)
                {
                    auto* engineLayer = processor->getLayer (k);
                    const bool impact = engineLayer != nullptr && engineLayer->getLayerMode() == 1;
                    return (impact ? "impact_start_position_" : "blur_start_position_") + n;
                }
        return "length_" + n;
    }

    const auto row = rowOf (layerRows, id);
    if (row < 0)
        return {};
    const auto& r = layerRows[(size_t) row];
    return juce::String (r.prefix) + n + r.suffix;
}

// Indices 0 to 3 become the letters a to d, with anything outside clamped: "selected_delay_sync"
// with index 2 gives "delay_c_sync". An unknown id returns an empty string.
juce::String mapSelectedDelayParameterId (const juce::String& id, int delay)
{
    const auto row = rowOf (delayRows, id);
    if (row < 0)
        return {};
    const auto& r = delayRows[(size_t) row];
    return juce::String (r.prefix) + juce::String::charToString ((juce::juce_wchar) ('a' + juce::jlimit (0, 3, delay)))
         + r.suffix;
}

using Adapter = SharedSurroundTabComponent::SelectedParameterAdapter;
using LayerSource = SharedSurroundTabComponent::SelectedLayerEditorParameterSource;
using DelaySource = SharedSurroundTabComponent::SelectedDelayEditorParameterSource;

//==============================================================================
Adapter::SelectedParameterAdapter (IParameterSource* innerSource, const std::vector<const char*>& genericIds)
    : inner (innerSource), generics (genericIds), mappedIds (genericIds.size()), listeners (genericIds.size())
{
    // The token is how the adapter later notices that the inner source has gone, as the raw
    // pointer alone cannot show it.
    if (inner != nullptr)
        innerToken = inner->getLifetimeToken();
}

// Unregisters from the inner source if it still exists. Passing -1 also keeps retarget from
// calling mapRow, whose override no longer exists once the derived part is destroyed.
Adapter::~SelectedParameterAdapter() { retarget (-1); }

bool Adapter::innerAlive() const { return inner != nullptr && ! innerToken.expired(); }

int Adapter::rowOf (const juce::String& id) const
{
    for (size_t i = 0; i < generics.size(); ++i)
        if (id == generics[i])
            return (int) i;
    return -1;
}

// Works the id out afresh from the current selection instead of reading mappedIds, so a lookup
// follows the layer's state even before the registrations have been refreshed. A negative
// selection is clamped by the mapping functions and so reads from the first layer or delay;
// resolveParameterId is the stricter variant.
juce::String Adapter::mapNow (const juce::String& id) const
{
    const auto row = rowOf (id);
    return row < 0 ? juce::String() : mapRow (row, selected);
}

float Adapter::getValue (const juce::String& id) const
{
    const auto mapped = mapNow (id);
    return (mapped.isEmpty() || ! innerAlive()) ? 0.0f : inner->getValue (mapped);
}

// Listeners are told the value read back from the inner source after the write, not the argument,
// so they see what the source really holds.
void Adapter::setValue (const juce::String& id, float value)
{
    const auto mapped = resolveParameterId (id);
    if (mapped.isEmpty())
        return;
    inner->setValue (mapped, value);
    notifyValueChanged (rowOf (id));
}

void Adapter::beginGesture (const juce::String& id)
{
    if (const auto mapped = resolveParameterId (id); mapped.isNotEmpty())
        inner->beginGesture (mapped);
}

void Adapter::endGesture (const juce::String& id)
{
    if (const auto mapped = resolveParameterId (id); mapped.isNotEmpty())
        inner->endGesture (mapped);
}

juce::String Adapter::getTextForValue (const juce::String& id, float plainValue) const
{
    const auto mapped = mapNow (id);
    return (mapped.isEmpty() || ! innerAlive()) ? juce::String() : inner->getTextForValue (mapped, plainValue);
}

bool Adapter::hasParameter (const juce::String& id) const
{
    const auto mapped = mapNow (id);
    return mapped.isNotEmpty() && innerAlive() && inner->hasParameter (mapped);
}

// An unknown id or a vanished source gives the default range, so callers always get a usable
// object.
juce::NormalisableRange<float> Adapter::getRange (const juce::String& id) const
{
    const auto mapped = mapNow (id);
    return (mapped.isEmpty() || ! innerAlive()) ? juce::NormalisableRange<float>() : inner->getRange (mapped);
}

std::optional<ParameterInfo> Adapter::getParameterInfo (const juce::String& id) const
{
    const auto mapped = mapNow (id);
    if (mapped.isEmpty() || ! innerAlive())
        return std::nullopt;
    return inner->getParameterInfo (mapped);
}

// A non-empty result means that something is selected and the inner source is alive. setValue and
// the gesture methods rely on this and use inner without testing it again.
juce::String Adapter::resolveParameterId (const juce::String& id) const
{
    if (selected < 0 || ! innerAlive())
        return {};
    return mapNow (id);
}

// Registers under the generic id only and leaves the inner source alone. Listeners therefore stay
// in place when the selection moves; retarget moves the adapter's own registrations instead.
void Adapter::addListener (const juce::String& id, IParameterListener* listener)
{
    if (const auto row = rowOf (id); row >= 0)
        addOnce (listeners[(size_t) row], listener);
}

void Adapter::removeListener (const juce::String& id, IParameterListener* listener)
{
    if (const auto row = rowOf (id); row >= 0)
        removeAll (listeners[(size_t) row], listener);
}

// Arrives from the inner source under a concrete id and is passed on under the generic one, the
// only name the listeners know. The match uses mappedIds, the ids the adapter registered for.
void Adapter::parameterValueChanged (const juce::String& concreteId, float value)
{
    for (size_t row = 0; row < mappedIds.size(); ++row)
    {
        if (mappedIds[row].isEmpty() || mappedIds[row] != concreteId)
            continue;
        const juce::String generic (generics[row]);
        tellEach (listeners[row], [&] (IParameterListener& l) { l.parameterValueChanged (generic, value); });
        return;
    }
}

// Moves the adapter's registrations to another layer or delay; a negative index leaves it with
// none. It tells no listeners, so the select methods do that afterwards.
void Adapter::retarget (int index)
{
    const bool alive = innerAlive();

    // Has to run before mappedIds is overwritten, since those strings are the only record of what
    // was registered. An id is kept even if the inner source lacks the parameter, so this may also
    // remove a registration that was never made.
    if (alive)
        for (const auto& id : mappedIds)
            if (id.isNotEmpty())
                inner->removeListener (id, this);

    selected = index;

    for (size_t row = 0; row < mappedIds.size(); ++row)
    {
        mappedIds[row] = {};
        if (! alive || selected < 0)
            continue;
        mappedIds[row] = mapRow ((int) row, selected);
        if (inner->hasParameter (mappedIds[row]))
            inner->addListener (mappedIds[row], this);
    }
}

// Accepts the -1 that rowOf returns for an unknown id and does nothing with it. The value is read
// once, so every listener in the round gets the same one.
void Adapter::notifyValueChanged (int row)
{
    if (row < 0 || row >= getNumRows() || listeners[(size_t) row].empty())
        return;
    const juce::String generic (generics[(size_t) row]);
    const auto value = getValue (generic);
    tellEach (listeners[(size_t) row], [&] (IParameterListener& l) { l.parameterValueChanged (generic, value); });
}

void Adapter::tellInfoChanged (size_t row)
{
    const juce::String generic (generics[row]);
    tellEach (listeners[row], [&] (IParameterListener& l) { l.parameterInfoChanged (generic); });
}

//==============================================================================
const std::array<const char*, LayerSource::numRows>& LayerSource::genericIds()
{
    static const auto ids = genericsOf (layerRows);
    return ids;
}

// genericIds() uses only static data, which lets it run here before the base class is constructed.
LayerSource::SelectedLayerEditorParameterSource (IParameterSource* innerSource, CorvaneAudioProcessor* p)
    : SelectedParameterAdapter (innerSource, listOf (genericIds())), processor (p)
{
}

// Unregisters while the object is still whole. The base destructor's own retarget(-1) then finds
// the ids already empty.
LayerSource::~SelectedLayerEditorParameterSource() { retarget (-1); }

juce::String LayerSource::mapRow (int row, int index) const
{
    return mapSelectedLayerParameterId (generics[(size_t) row], index, processor);
}

// Returns whether the index changed, not whether the parameters did: going from 7 to 9 returns
// true, though both clamp to layer "8".
bool LayerSource::selectLayer (int layer)
{
    if (layer == selected)
        return false;

    // Copied because retarget overwrites the ids that the comparison below needs.
    const auto before = mappedIds;
    retarget (layer);

    // Another parameter may have another range, default and labels.
    for (size_t row = 0; row < mappedIds.size(); ++row)
        if (mappedIds[row] != before[row] && ! listeners[row].empty())
            tellInfoChanged (row);

    // Runs after the info round, so a listener can take up the new range before the value that
    // belongs to it arrives. Every row is sent, even one whose id stayed the same.
    for (int row = 0; row < numRows; ++row)
        notifyValueChanged (row);
    return true;
}

// Brings the registrations up to date when a layer's state changes without a new selection. If
// layer 0 gains content in a mode other than 1, its time control goes from "length_1" to
// "blur_start_position_1"; rows whose id is unchanged are skipped and their listeners hear
// nothing.
void LayerSource::refreshMappings()
{
    const bool alive = innerAlive();

    for (size_t row = 0; row < mappedIds.size(); ++row)
    {
        // With no selection or no inner source the wanted id is empty, which clears a stale
        // mapping.
        const auto now = (selected < 0 || ! alive) ? juce::String() : mapRow ((int) row, selected);
        if (now == mappedIds[row])
            continue;

        if (alive && mappedIds[row].isNotEmpty())
            inner->removeListener (mappedIds[row], this);
        mappedIds[row] = now;
        if (alive && now.isNotEmpty() && inner->hasParameter (now))
            inner->addListener (now, this);

        if (! listeners[row].empty())
        {
            tellInfoChanged (row);
            notifyValueChanged ((int) row);
        }
    }
}

//==============================================================================
const std::array<const char*, DelaySource::numRows>& DelaySource::genericIds()
{
    static const auto ids = genericsOf (delayRows);
    return ids;
}

DelaySource::SelectedDelayEditorParameterSource (IParameterSource* innerSource)
    : SelectedParameterAdapter (innerSource, listOf (genericIds()))
{
}

DelaySource::~SelectedDelayEditorParameterSource() { retarget (-1); }

// Depends on nothing but the row and the index, so a delay's mapping changes only with the
// selection and needs no counterpart to refreshMappings.
juce::String DelaySource::mapRow (int row, int index) const
{
    return mapSelectedDelayParameterId (generics[(size_t) row], index);
}

bool DelaySource::selectDelay (int delay)
{
    if (delay == selected)
        return false;
    // The four delays share their ranges and texts: values only.
    retarget (delay);
    // retarget is silent, so without this loop the listeners would go on showing the previous
    // delay's values.
    for (int row = 0; row < numRows; ++row)
        notifyValueChanged (row);
    return true;
}
