/*
 * Binds MIDI controllers to parameters and moves a parameter when its controller moves. Each
 * controller has one atomic slot that holds an index into three parallel lists: ids, parameters
 * and raw values. setLearnableParameters must fill these lists before any controller can be bound.
 * An incoming change either binds the armed parameter or writes the bound parameter's raw value at
 * once; both then publish one packed word and ask for an update. The asynchronous step takes that
 * word, tells the host and reports a newly learned binding.
 */
#include "processor/MidiLearnManager.h"

#include <cstring>

namespace
{
bool onMessageThread() noexcept
{
    // Asking without creating keeps this call from making a message manager on whatever thread it
    // runs; with none, the answer is false.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}
} // namespace

MidiLearnManager::MidiLearnManager()
{
    // Index 0 is a valid parameter, so an empty slot has to be -1.
    for (auto& entry : controllerMap)
        entry.store (-1);
}

MidiLearnManager::~MidiLearnManager() { endAsyncUpdates(); }

void MidiLearnManager::setLearnableParameters (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids)
{
    learnableParameterIds = ids;
    rawValues.clear();
    parameters.clear();

    for (const auto& id : ids)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (id));
        // An id without a parameter still gets a null entry in both lists, so one index fits all
        // three.
        parameters.push_back (parameter);
        rawValues.push_back (parameter != nullptr ? tree.getRawParameterValue (id) : nullptr);
    }

    // Bindings and the armed index point into the old lists and would name other parameters in the
    // new ones.
    unbindAll();
    armedIndex.store (-1);
}

int MidiLearnManager::indexOfParameter (const juce::String& id) const
{
    for (int i = 0; i < learnableParameterIds.size(); ++i)
        if (learnableParameterIds[i] == id)
            return i;
    return -1;
}

int MidiLearnManager::armParameter (const juce::String& id)
{
    const auto index = indexOfParameter (id);
    // An unknown id returns -1 and leaves a parameter that was armed earlier still armed.
    if (index >= 0)
        armedIndex.store (index);
    return index;
}

void MidiLearnManager::cancelArm() { armedIndex.store (-1); }

juce::String MidiLearnManager::getArmedParameterId() const
{
    const auto index = armedIndex.load();
    return index >= 0 && index < learnableParameterIds.size() ? learnableParameterIds[index] : juce::String();
}

int MidiLearnManager::getControllerForParameter (const juce::String& id) const
{
    const auto index = indexOfParameter (id);
    if (index < 0)
        return -1;

    for (int cc = 0; cc < numControllers; ++cc)
        if (controllerMap[cc].load() == index)
            return cc;
    return -1;
}

int MidiLearnManager::getParameterIndexForController (int controller) const noexcept
{
    return controller >= 0 && controller < numControllers ? controllerMap[controller].load() : -1;
}

bool MidiLearnManager::unbindAll()
{
    bool anyBound = false;
    // The exchange stands before the || so that it runs for every slot; the other way round,
    // clearing would stop after the first bound one.
    for (auto& entry : controllerMap)
        anyBound = entry.exchange (-1) != -1 || anyBound;
    return anyBound;
}

std::vector<midimap::Mapping> MidiLearnManager::getMappings() const
{
    std::vector<midimap::Mapping> mappings;

    // Walking the ids puts the result in learnable order, not in controller order.
    for (const auto& id : learnableParameterIds)
        if (const auto controller = getControllerForParameter (id); controller >= 0)
            mappings.push_back ({ id, controller });

    return mappings;
}

int MidiLearnManager::loadMappings (const std::vector<midimap::Mapping>& mappings)
{
    // A load replaces the whole map, so an empty list just clears it. Listeners may be called
    // twice: here if something was bound, and again below if a mapping was applied.
    clearAllAssignments();

    int applied = 0;
    for (const auto& mapping : mappings)
    {
        const auto index = indexOfParameter (mapping.parameterId);
        if (index < 0 || mapping.controller < 0 || mapping.controller >= numControllers)
            continue;

        // Learning never leaves a parameter two controllers; neither does a load.
        for (auto& entry : controllerMap)
        {
            // A failed compare-exchange overwrites expected with the slot's value, so it has to be
            // set afresh for each slot.
            auto expected = index;
            entry.compare_exchange_strong (expected, -1);
        }

        controllerMap[mapping.controller].store (index);
        ++applied;
    }

    if (applied > 0)
        notifyMappingChanged();

    return applied;
}

void MidiLearnManager::clearAssignment (const juce::String& id)
{
    const auto index = indexOfParameter (id);
    if (index < 0)
        return;

    bool anyBound = false;
    for (auto& entry : controllerMap)
    {
        auto expected = index;
        anyBound = entry.compare_exchange_strong (expected, -1) || anyBound;
    }

    if (anyBound)
        notifyMappingChanged();
}

void MidiLearnManager::clearAllAssignments()
{
    if (unbindAll())
        notifyMappingChanged();
}

void MidiLearnManager::resetToDefaults()
{
    armedIndex.store (-1);
    clearAllAssignments();
}

void MidiLearnManager::notifyMappingChanged()
{
    if (onMappingChanged)
        onMappingChanged();
}

void MidiLearnManager::handleControllerChange (int controller, float value) noexcept
{
    if (controller < 0 || controller >= numControllers)
        return;

    // Read once, so the steps below all work on the same index even if another thread arms or
    // cancels meanwhile.
    const auto armed = armedIndex.load();

    if (armed < 0)
    {
        const auto index = controllerMap[controller].load();
        if (index < 0 || index >= (int) rawValues.size() || rawValues[(size_t) index] == nullptr)
            return;

        // The storage holds the parameter's value in its own range; the host is told the
        // normalised value in the asynchronous step.
        if (auto* parameter = parameters[(size_t) index])
        {
            const auto& range = parameter->getNormalisableRange();
            const auto normalised = juce::jlimit (0.0f, 1.0f, value);
            // With a linear range of -24 to 24 in whole steps, a value of 64 / 127 = 0.504
            // converts to 0.19 and is stored as 0.
            rawValues[(size_t) index]->store (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
        }

        publishChange (index, value);
        requestUpdate();
        return;
    }

    // Frees the parameter's old controller before the new one takes it. If index 3 sits on
    // controller 20 and controller 74 moves while it is armed, slot 20 becomes -1 and slot 74
    // becomes 3, replacing whatever 74 was bound to.
    for (auto& entry : controllerMap)
    {
        auto expected = armed;
        entry.compare_exchange_strong (expected, -1);
    }

    controllerMap[controller].store (armed);
    armedIndex.store (-1);
    publishChange (armed, value);
    // Set before the update is requested, so the step that answers the request finds it. The
    // mapping callback is left to that step because this method may run on the audio thread.
    learnPending.store (true);
    requestUpdate();
}

// Index + 1 in the high half (0: nothing pending), the value's bits in the low half.
std::uint64_t MidiLearnManager::packChange (int index, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // Index 3 with value 1.0 packs to 0x000000043F800000. The added 1 keeps index 0 with value 0.0
    // from packing to 0, which means nothing pending.
    return ((std::uint64_t) (std::uint32_t) (index + 1) << 32) | bits;
}

// An exchange, not a store: clang 14 compiles a store of a word built from a float and an int
// into two 32-bit stores, one per half, so the poll could read one change's index with
// another's value. No compiler splits a read-modify-write.
void MidiLearnManager::publishChange (int index, float value) noexcept
{
    lastChange.exchange (packChange (index, value));
}

bool MidiLearnManager::unpackChange (std::uint64_t word, int& index, float& value) noexcept
{
    index = (int) (std::uint32_t) (word >> 32) - 1;
    const auto bits = (std::uint32_t) (word & 0xffffffffu);
    std::memcpy (&value, &bits, sizeof (value));
    return index >= 0;
}

void MidiLearnManager::requestUpdate() noexcept
{
    // triggerAsyncUpdate posts a message, which is unfit for the audio thread; other threads only
    // raise a flag that handlePendingUpdate collects.
    if (onMessageThread())
        triggerAsyncUpdate();
    else
        updateRequested.store (true); // set after the fields it announces
}

void MidiLearnManager::handlePendingUpdate()
{
    // The flag is cleared before the work, so a change that arrives during the work raises it
    // again for the next call.
    if (updateRequested.exchange (false))
        handleAsyncUpdate();
}

void MidiLearnManager::handleAsyncUpdate()
{
    const bool learned = learnPending.exchange (false);
    int index = -1;
    float value = 0.0f;

    // Taking the word leaves 0 behind, so each published change reaches the host at most once. The
    // value is limited here because publishChange stores it as it came.
    if (unpackChange (lastChange.exchange (0), index, value) && index < (int) parameters.size())
        if (auto* parameter = parameters[(size_t) index])
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));

    if (learned && onMappingChanged)
        onMappingChanged();
}

void MidiLearnManager::writeToState (juce::ValueTree& parent) const
{
    // The child is added even when nothing is bound: on restore an empty one clears the bindings,
    // while a missing one leaves them alone. The parent should not hold one already, since
    // restoring reads the first it finds.
    juce::ValueTree tree ("MidiLearn");

    for (int cc = 0; cc < numControllers; ++cc)
    {
        const auto index = controllerMap[cc].load();
        if (index < 0 || index >= learnableParameterIds.size())
            continue;

        juce::ValueTree assignment ("Assignment");
        // Saving the id instead of the index keeps a saved state valid when the learnable order
        // changes.
        assignment.setProperty ("paramId", learnableParameterIds[index], nullptr);
        assignment.setProperty ("cc", cc, nullptr);
        tree.appendChild (assignment, nullptr);
    }

    parent.appendChild (tree, nullptr);
}

void MidiLearnManager::restoreFromState (const juce::ValueTree& parent)
{
    const auto tree = parent.getChildWithName ("MidiLearn");
    if (! tree.isValid())
        return;

    // Unlike clearAllAssignments, this does not call onMappingChanged, so a restore changes the
    // bindings without reporting it.
    unbindAll();

    for (const auto& child : tree)
    {
        if (! child.hasType ("Assignment"))
            continue;

        const auto id = child.getProperty ("paramId").toString();
        const int cc = child.getProperty ("cc", 0);
        const auto index = indexOfParameter (id);

        // An unknown id or a controller out of range skips only its own entry; the others still
        // apply.
        if (cc >= 0 && cc < numControllers && index >= 0)
            controllerMap[cc].store (index);
    }
}
