// The voices and the synthesiser that plays them, block processing's preparation, and the
// hooks through which the parameter listener and the timer reach the engine.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlurVoiceMPEAdapter.h"

namespace
{
// Built before main, so that resetting a private unit copies into storage it already has.
const VortaneData defaultVortaneUnit;
} // namespace

CorvaneAudioProcessor::AudioVortaneUnit::AudioVortaneUnit()
{
    // Room for every tap a unit can hold, so copying a unit in never allocates for them.
    VortaneData full;
    for (int t = 0; t < VortaneData::maxTaps; ++t)
        full.addTap (ModulationTap());
    unit = full;
    assignDefaults();
}

void CorvaneAudioProcessor::AudioVortaneUnit::assignDefaults() noexcept
{
    unit = defaultVortaneUnit;
}

void CorvaneAudioProcessor::createVoices()
{
    synthesiser.setProfiler (&profiler);
    // Each channel's bend, pressure and timbre apply to that channel's notes.
    synthesiser.enableLegacyMode (2, juce::Range<int> (1, 17));
    synthesiser.setVoiceStealingEnabled (true);

    for (int i = 0; i < numVoiceSlots; ++i)
    {
        auto* voice = new BlurVoiceMPEAdapter (this, i);
        synthesiser.addFixedVoice (i, voice);
        voiceSlots[i] = voice;
    }

    const auto* polyphony = parameters.getRawParameterValue ("polyphony");
    synthesiser.setVoiceLimit (voiceLimitForPolyphony (polyphony != nullptr ? polyphony->load() : 15.0f));
}

void CorvaneAudioProcessor::prepareRender (double rate)
{
    synthesiser.setCurrentPlaybackSampleRate (rate);

    for (auto& gain : layerRecordFadeGains)
        gain = 0.0f;

    for (int u = 0; u < 9; ++u)
    {
        audioVortaneUnits[u].assignDefaults();
        localVortaneSerials[u] = 0;
        setRuntimeUnit (u, nullptr);
    }

    // Voices take their layer flags before the first note.
    voiceFlagsDirty.store (true);
}

//==============================================================================
void CorvaneAudioProcessor::EngineHooks::setVoiceLimit (int voices) { processor.synthesiser.setVoiceLimit (voices); }

void CorvaneAudioProcessor::EngineHooks::setLayerTrim (int, float, float)
{
    // The listener has already stored the trim in the layer slot, which hands it on to its
    // engine layer.
}

bool CorvaneAudioProcessor::EngineHooks::isLayerInImpactMode (int layerIndex)
{
    return layerIndex >= 0 && layerIndex < numLayers && processor.layerSlots[layerIndex].getLayer().getLayerMode() == 1;
}

void CorvaneAudioProcessor::EngineHooks::setLayerLengthMultiplier (int layerIndex, float multiplier)
{
    if (layerIndex >= 0 && layerIndex < numLayers)
        processor.layerSlots[layerIndex].getLayer().setLengthMultiplier (multiplier);
}

void CorvaneAudioProcessor::EngineHooks::syncLayerParametersFromEngine (int layerIndex)
{
    processor.syncLayerParametersFromEngine (layerIndex);
}

void CorvaneAudioProcessor::EngineHooks::applyLayerContentMode (int layerIndex)
{
    processor.applyLayerContentMode (layerIndex);
}

void CorvaneAudioProcessor::EngineHooks::markLayerRecorded (int layerIndex)
{
    if (layerIndex < 0 || layerIndex >= numLayers)
        return;

    processor.layerSlots[layerIndex].getLayer().setHasContent (0, true);
    processor.setLayerHasContent (layerIndex, true);
}

bool CorvaneAudioProcessor::EngineHooks::resetSurroundScene()
{
    // The asynchronous layout update has already reset the scene under the callback lock.
    return processor.getSurroundPanner() != nullptr;
}
