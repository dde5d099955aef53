// Preparation, release and the block as the host calls them, forwarded to the block render.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlockRender.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"

//==============================================================================
void CorvaneAudioProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // The rate and block size are stored before the block render is prepared, and makeLayerBank
    // passes these same members on to the layer files.
    sampleRate = newSampleRate;
    preparedBlockSize = blockSize;
    sampleRateFloat = (float) newSampleRate;
    blockRender->prepare (newSampleRate, blockSize);
    // Set last, once the block render has returned from its own preparation. From here on
    // ensurePrepared does nothing until releaseResources clears the flag.
    prepared = true;
}

// Lets callers work before the host has prepared the processor. The fallback is 44100 Hz with
// blocks of 512 samples; values from an earlier prepareToPlay are kept while the flag is set, and
// a later one replaces the fallback.
void CorvaneAudioProcessor::ensurePrepared()
{
    if (! prepared)
        prepareToPlay (44100.0, 512);
}

void CorvaneAudioProcessor::releaseResources()
{
    // After this, ensurePrepared would prepare with its fallback values, not with the rate and
    // block size the host gave last.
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
// One half of the refresh that makeLayerBank hands to the layer bank; syncLayersToEngine is the
// other and runs after it.
void CorvaneAudioProcessor::syncVoiceLayerFlags() noexcept { blockRender->getVoices().syncVoiceLayerFlags(); }

RoutingSnapshot CorvaneAudioProcessor::buildRoutingSnapshot() const noexcept { return blockRender->buildRoutingSnapshot(); }
float CorvaneAudioProcessor::getLayerPitchRatio (int layer) const noexcept { return blockRender->getLayerPitchRatio (layer); }

//==============================================================================
BlurVoiceMPEAdapter* CorvaneAudioProcessor::getVoiceAdapter (int index) const noexcept { return blockRender->getVoices().getVoice (index); }
int CorvaneAudioProcessor::getActiveVoiceCount() const noexcept { return blockRender->getVoices().getActiveVoiceCount(); }

// The exchange reads and clears the mark in one atomic step, so activity that arrives between two
// calls is not lost. Whoever asks first takes the mark, so two readers of one index would steal
// from each other. An index other than 0 or 1 gives false before the array is touched.
bool CorvaneAudioProcessor::takeMidiActivity (int index) noexcept
{
    return index >= 0 && index < 2 && displayFields.midiActivity[index].exchange (0) != 0;
}
