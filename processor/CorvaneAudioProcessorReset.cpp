// Whole-instrument resets, all notes off and the re-strike of held notes.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"
#include "processor/ProcessorStateStore.h"
#include "processor/SurroundScene.h"
#include "processor/BlockRender.h"

void CorvaneAudioProcessor::resetToCleanState (ToolbarPlaySetting playSetting)
{
    layerBank->stopAllRecording();

    stopAllNotes (playSetting);
    setSelectedLayer (-1);
    requestFullReset();
    resetVoiceModulationStates();

    layerBank->resetAllLayersToNew();

    resetNonGlobalParameters();

    {
        // The delay lines are left to the engine reset the next block runs: the audio thread
        // may be inside them right now. The phases and the scene are short to reset, so the
        // block waits for them instead.
        const juce::ScopedLock lock (getCallbackLock());

        for (auto& phase : modulation->getVortaneGlobalPhases())
            phase.reset();
        initNeutralTapValues (modulation->getGlobalTapValues());

        surroundScene->setRestored (false);
        stateStore->clearPendingVortanePhases();
    }

    surroundScene->getStoredState().clear();

    if (surroundScene->getPanner() != nullptr)
    {
        const juce::ScopedLock lock (getCallbackLock());
        resetSurroundScene();
    }

    resetModulationToDefaults();
    buildDefaultCurveTrees();

    midiInputs->getMidiLearnManager().resetToDefaults();
}

void CorvaneAudioProcessor::resetToCleanStateAndNotify()
{
    resetToCleanState();
    notifyStateRestored();
}

void CorvaneAudioProcessor::stopAllAndRequestReset()
{
    layerBank->stopAllRecording();

    stopAllNotes();
    setSelectedLayer (-1);
    requestFullReset();
}

void CorvaneAudioProcessor::resetVoiceModulationStates()
{
    const juce::ScopedLock lock (getCallbackLock());

    for (int v = 0; v < numVoiceSlots; ++v)
        if (auto* voice = getVoiceAdapter (v))
            voice->resetVortaneStates();
}

void CorvaneAudioProcessor::resetNonGlobalParameters()
{
    for (auto* parameter : juce::AudioProcessor::getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ranged->paramID.isEmpty() || isGlobalParameterId (ranged->paramID))
            continue;

        ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }
}

//==============================================================================
void CorvaneAudioProcessor::stopAllNotes (ToolbarPlaySetting playSetting)
{
    clearHeldNotes();
    // A note-on queued here but not yet taken by the audio thread would otherwise start after
    // the stop (a restore's reset followed by a stale test note, for one).
    midiInputs->forgetToolbarPlayAndWaitingNoteOns();

    {
        // The audio thread renders the voices without the synthesiser's voice lock; it holds
        // the callback lock for a block, so the voices stop between two blocks.
        const juce::ScopedLock lock (getCallbackLock());
        blockRender->getVoices().getSynthesiser().turnOffAllVoices (false);
    }
    if (playSetting == ToolbarPlaySetting::storeOff)
        setToolbarPlayEnabled (false);

    notifyAllNotesOff();
}

void CorvaneAudioProcessor::clearHeldNotes()
{
    midiInputs->clearHeldNotes();
}

void CorvaneAudioProcessor::replayHeldNotes (int layer)
{
    if (layer >= 0 && layer < numLayers && ! layerBank->isLayerRecording (layer, std::memory_order_seq_cst))
        midiInputs->replayHeldNotes (rawParameters);
}
