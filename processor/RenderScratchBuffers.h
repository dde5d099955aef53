#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** The block buffers of the render, sized by preparation: what layer capture, the voices,
    the layer sources and the delays work in. Audio thread, or with processing stopped. */
struct RenderScratchBuffers
{
    static constexpr int numLayers = 8;
    static constexpr int numDelays = 4;
    static constexpr int numDelayWorkBuffers = 5;

    juce::AudioBuffer<float> captureInput, captureOutput;
    juce::AudioBuffer<float> layerOutput[numLayers], layerMono[numLayers], layerRecordSource[numLayers];
    juce::AudioBuffer<float> layerVoice[numLayers];
    juce::AudioBuffer<float> monitor;
    juce::AudioBuffer<float> delayWork[numDelays][numDelayWorkBuffers];

    // Where the comparison switches run the alternative source stages; sized only when
    // a comparison switch is set, and their content is never used.
    juce::AudioBuffer<float> compareLayerMono[numLayers];
    juce::AudioBuffer<float> compareDelayInputs[numDelays][3];
};

namespace renderscratch
{
/** Zeros the first min (n, length) samples of every channel. */
inline void clearSamples (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto m = std::min (n, buffer.getNumSamples());
    if (m <= 0)
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), m);
}
} // namespace renderscratch
