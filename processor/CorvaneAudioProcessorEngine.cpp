// Preparation, release and the block as the host calls them, forwarded to the block render;
// and the hooks through which the parameter listener and the timer reach the engine.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlockRender.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"
#include "processor/SurroundScene.h"

//==============================================================================
void CorvaneAudioProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    preparedBlockSize = blockSize;
    sampleRateFloat = (float) newSampleRate;
    blockRender->prepare (newSampleRate, blockSize);
    prepared = true;
}

void CorvaneAudioProcessor::ensurePrepared()
{
    if (! prepared)
        prepareToPlay (44100.0, 512);
}

void CorvaneAudioProcessor::releaseResources()
{
    prepared = false;
    midiInputs->forgetToolbarPlay();
    releaseScratchBuffers();
    blockRender->writeDiagnosticReports();
}

void CorvaneAudioProcessor::releaseScratchBuffers() { blockRender->releaseScratchBuffers(); }

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    blockRender->processBlock (buffer, midi);
}

void CorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    blockRender->processBlockBypassed (buffer, midi);
}

void CorvaneAudioProcessor::resetEngineState() noexcept { blockRender->resetEngineState(); }
void CorvaneAudioProcessor::requestFullReset() noexcept { blockRender->requestReset(); }

void CorvaneAudioProcessor::syncLayersToEngine() noexcept { blockRender->syncLayersToEngine(); }
void CorvaneAudioProcessor::syncVoiceLayerFlags() noexcept { blockRender->getVoices().syncVoiceLayerFlags(); }

RoutingSnapshot CorvaneAudioProcessor::buildRoutingSnapshot() const noexcept { return blockRender->buildRoutingSnapshot(); }
float CorvaneAudioProcessor::getLayerPitchRatio (int layer) const noexcept { return blockRender->getLayerPitchRatio (layer); }

//==============================================================================

BlurVoiceMPEAdapter* CorvaneAudioProcessor::getVoiceAdapter (int index) const noexcept { return blockRender->getVoices().getVoice (index); }
int CorvaneAudioProcessor::getActiveVoiceCount() const noexcept { return blockRender->getVoices().getActiveVoiceCount(); }

bool CorvaneAudioProcessor::takeMidiActivity (int index) noexcept
{
    return index >= 0 && index < 2 && displayFields.midiActivity[index].exchange (0) != 0;
}

//==============================================================================
void CorvaneAudioProcessor::EngineHooks::setVoiceLimit (int voices) { processor.getBlockRender().getVoices().getSynthesiser().setVoiceLimit (voices); }

void CorvaneAudioProcessor::EngineHooks::setLayerTrim (int, float, float)
{
    // The listener has already stored the trim in the layer slot, which hands it on to its
    // engine layer.
}

bool CorvaneAudioProcessor::EngineHooks::isLayerInImpactMode (int layerIndex)
{
    return layerIndex >= 0 && layerIndex < numLayers && processor.layerBank->getLayerSlot (layerIndex).getLayer().getLayerMode() == 1;
}

void CorvaneAudioProcessor::EngineHooks::setLayerLengthMultiplier (int layerIndex, float multiplier)
{
    if (layerIndex >= 0 && layerIndex < numLayers)
        processor.layerBank->getLayerSlot (layerIndex).getLayer().setLengthMultiplier (multiplier);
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

    processor.layerBank->getLayerSlot (layerIndex).getLayer().setHasContent (0, true);
    processor.setLayerHasContent (layerIndex, true);
}

bool CorvaneAudioProcessor::EngineHooks::resetSurroundScene()
{
    // The asynchronous layout update has already reset the scene under the callback lock.
    return processor.getSurroundScene().getPanner() != nullptr;
}
