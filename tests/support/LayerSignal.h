#pragma once

#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace testsupport
{
/** A sine of 48 samples (1 kHz) in every loop of layer 1, which then counts as having content. */
inline void recordSineInLayerOne (CorvaneAudioProcessor& p, int blockSize)
{
    auto& layer = *p.getLayer (0);
    std::vector<float> out ((size_t) blockSize);

    for (int k = 0; k < sablor::numBlurNodes; ++k)
    {
        const auto length = layer.getNode (0, k)->length;
        std::vector<float> loop ((size_t) length);
        for (int i = 0; i < length; ++i)
            loop[(size_t) i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f);

        for (int start = 0; start < length; start += blockSize)
            layer.recordImpactBlock (loop.data() + start, out.data(), std::min (blockSize, length - start));
    }

    layer.setHasContent (0, true);
    if (auto* parameter = p.getParameters().getParameter ("layer_has_content_1"))
        parameter->setValueNotifyingHost (1.0f);
}

/** Sends the messages, renders 60 blocks for the smoothing to settle and gives the peak of
    the last ten on channel 0. */
inline float renderPeak (CorvaneAudioProcessor& p, std::initializer_list<juce::MidiMessage> messages, int blockSize)
{
    juce::AudioBuffer<float> buffer (std::max (2, p.getTotalNumOutputChannels()), blockSize);
    float peak = 0.0f;

    for (int b = 0; b < 60; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (const auto& m : messages)
                midi.addEvent (m, 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        if (b >= 50)
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }

    return peak;
}
} // namespace testsupport
