#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace scratchbufferops
{
/** Zeroes the first n samples (at most the buffer's length) of every channel. Audio thread. */
inline void clearSamples (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto m = std::min (n, buffer.getNumSamples());
    if (m <= 0)
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), m);
}
} // namespace scratchbufferops
