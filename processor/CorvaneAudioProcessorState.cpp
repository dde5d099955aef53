// The processor's state calls, forwarded to its state store, and what the store shares with
// the other sections.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/LayerBank.h"

#include "processor/EditorSide.h"
#include "processor/ModulationHub.h"
#include "processor/ProcessorStateStore.h"

// Builds the state store and passes the processor's state calls on to it, from the host's save and
// restore to preset details, held values and pending phases. No result or flag is kept in these
// methods, so what they report is whatever the store holds at that moment. Each call goes through
// stateStore, so the store has to be made before the first of them.
std::unique_ptr<ProcessorStateStore> CorvaneAudioProcessor::makeStateStore()
{
    // The layer bank and the modulation hub are dereferenced here, so both must be built before
    // the store. The lambda looks up the editor side only when it is called, and its captured this
    // must still be alive then.
    ProcessorStateStore::Links links {
        alive,
        engineHooks,
        getLayerWriteMutex(),
        *layerBank,
        *modulation,
        [this] { getEditorSide().invalidateTintCache(); },
    };

    return std::make_unique<ProcessorStateStore> (*this, std::move (links));
}

void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { stateStore->getStateInformation (destData); }
void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { stateStore->setStateInformation (data, sizeInBytes); }

void CorvaneAudioProcessor::setShiftKeyReader (std::function<bool()> reader) { stateStore->setShiftKeyReader (std::move (reader)); }
bool CorvaneAudioProcessor::isShiftKeyDown() const { return stateStore->isShiftKeyDown(); }

void CorvaneAudioProcessor::holdValueForSaves (const juce::String& parameterId, float userValue)
{
    stateStore->holdValueForSaves (parameterId, userValue);
}
void CorvaneAudioProcessor::releaseValuesHeldForSaves() { stateStore->releaseValuesHeldForSaves(); }

void CorvaneAudioProcessor::setSavingPreset (bool saving) noexcept { stateStore->setSavingPreset (saving); }
bool CorvaneAudioProcessor::isSavingPreset() const noexcept { return stateStore->isSavingPreset(); }
void CorvaneAudioProcessor::setLoadingPreset (bool loading) noexcept { stateStore->setLoadingPreset (loading); }
bool CorvaneAudioProcessor::isLoadingPreset() const noexcept { return stateStore->isLoadingPreset(); }

void CorvaneAudioProcessor::setHeldState (const juce::MemoryBlock& state) { stateStore->setHeldState (state); }
void CorvaneAudioProcessor::clearHeldState() { stateStore->clearHeldState(); }
bool CorvaneAudioProcessor::hasHeldState() const noexcept { return stateStore->hasHeldState(); }

void CorvaneAudioProcessor::setCurrentPreset (const juce::String& name, const juce::File& file, bool modified)
{
    stateStore->setCurrentPreset (name, file, modified);
}
CorvaneAudioProcessor::PresetReference CorvaneAudioProcessor::getCurrentPreset() const { return stateStore->getCurrentPreset(); }
juce::File CorvaneAudioProcessor::getPresetLibraryFolder() { return stateStore->getPresetLibraryFolder(); }

void CorvaneAudioProcessor::setStateRestoreSteps (StateRestoreSteps steps) { stateStore->setStateRestoreSteps (std::move (steps)); }

// The parameter is a reference to an array of exactly nine floats, so an array of another length
// or a bare pointer does not compile.
void CorvaneAudioProcessor::setPendingVortanePhases (const float (&phases)[9]) noexcept { stateStore->setPendingVortanePhases (phases); }
// A clean reset makes the store's own call under the callback lock, in the same scope that resets
// the live phases, so no block runs between the two.
void CorvaneAudioProcessor::clearPendingVortanePhases() noexcept { stateStore->clearPendingVortanePhases(); }
bool CorvaneAudioProcessor::areVortanePhasesPending() const noexcept { return stateStore->areVortanePhasesPending(); }
void CorvaneAudioProcessor::takePendingVortanePhases() noexcept { stateStore->takePendingVortanePhases(); }
