// Preparation, release and the block as the host calls them, forwarded to the block render;
// the render's access to the layers; and the hooks through which the parameter listener and
// the timer reach the engine.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlockRender.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"

/** Block processing's view of the layers: the bank's, which is made after the render. */
class CorvaneAudioProcessor::RenderLayers final : public RenderLayerAccess
{
public:
    explicit RenderLayers (CorvaneAudioProcessor& p) : processor (p) {}

    void carryOutLayerClears() noexcept override { bank().carryOutLayerClears(); }
    void prepareRecordSources (juce::AudioBuffer<float>& buffer, int inputChannels, int n) noexcept override
    {
        bank().prepareRecordSources (buffer, inputChannels, n);
    }
    void captureLayers (juce::AudioBuffer<float>& buffer, int inputChannels, int n) noexcept override
    {
        bank().captureLayers (buffer, inputChannels, n);
    }
    bool isAnyLayerRecording() const noexcept override { return bank().isAnyLayerRecording(); }
    void mixRecordingMonitor (juce::AudioBuffer<float>& buffer, int n) noexcept override { bank().mixRecordingMonitor (buffer, n); }
    bool isMonitorSignal() const noexcept override { return bank().isMonitorSignal(); }
    int getMonitorLayer() const noexcept override { return bank().getMonitorLayer(); }

    LayerSlot& slot (int layer) noexcept override { return bank().getLayerSlot (layer); }
    bool isLayerRecording (int layer) const noexcept override { return bank().isLayerRecording (layer); }

    sablor::RecordInputBuffers& recordInputs (int layer) noexcept override { return bank().getRecordInputBuffers (layer); }
    void resetRecordFadeGains() noexcept override
    {
        for (auto& gain : bank().getLayerRecordFadeGains())
            gain = 0.0f;
    }

private:
    CorvaneAudioProcessor& processor;

    LayerBank& bank() const noexcept { return *processor.layerBank; }
};

std::unique_ptr<RenderLayerAccess> CorvaneAudioProcessor::makeRenderLayers()
{
    return std::make_unique<RenderLayers> (*this);
}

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
    writeDiagnosticReports();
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
