/*
 * Filters one channel of samples block by block. The cutoff and resonance setters only store
 * clamped targets; process glides the live values toward them, refreshes the coefficients g and k
 * when needed, and runs the samples through two state values that carry over between blocks. Call
 * prepare first, because the smoothing coefficient starts at zero and nothing would glide.
 */
#include "engine/ChannelFilter.h"

#include "engine/FilterClamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sablor
{

void ChannelFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    nyquist = (float) (newSampleRate / 2.0);
    // At 44100 Hz the time constant is 22.05 samples, which gives about 0.044 per step.
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (float) (newSampleRate * 0.0005));

    if (! prepared)
    {
        reset();
        prepared = true;
    }
}

void ChannelFilter::reset() noexcept
{
    state1 = state2 = 0.0f;
    // A negative computedCutoff makes the next process call recompute g and k; the gliding values
    // and their targets are kept.
    computedCutoff = computedResonance = -1.0f;
    lastCutoff = lastResonance = -1.0f;
}

void ChannelFilter::setBypassed (bool shouldBeBypassed) noexcept
{
    if (shouldBeBypassed && ! bypassed)
        reset();

    bypassed = shouldBeBypassed;
}

void ChannelFilter::setCutoff (float hz) noexcept
{
    targetCutoff = clampOrLow (hz, 20.0f, nyquist * 0.45f);
}

void ChannelFilter::setResonance (float q) noexcept
{
    targetResonance = clampOrLow (q, 1.0f, 20.0f);
}

void ChannelFilter::process (const float* in, float* out, int n) noexcept
{
    if (n <= 0 || in == nullptr || out == nullptr)
        return;

    if (bypassed)
    {
        if (in != out)
            std::memmove (out, in, sizeof (float) * (size_t) n);

        return;
    }

    // One step per sample keeps the glide time independent of the block size. After 64 samples at
    // 44100 Hz about 5 percent of the distance is left.
    for (int i = 0; i < n; ++i)
    {
        cutoff += (targetCutoff - cutoff) * smoothingCoefficient;
        resonance += (targetResonance - resonance) * smoothingCoefficient;
    }

    // The last values change only in this branch, so slow drift adds up until it passes 0.01.
    if (std::abs (cutoff - lastCutoff) > 0.01f || std::abs (resonance - lastResonance) > 0.01f
        || computedCutoff < 0.0f)
    {
        const auto fc = clampOrLow (cutoff, 20.0f, nyquist * 0.45f);
        g = std::min (20.0f, std::tan (fc * 3.14159265358979f / (float) sampleRate));
        k = std::min (2.0f, 2.0f / std::max (1.0f, resonance));
        computedCutoff = lastCutoff = cutoff;
        computedResonance = lastResonance = resonance;
    }

    const auto denominator = 1.0f / (1.0f + g * (g + k));
    auto s1 = state1, s2 = state2;

    for (int i = 0; i < n; ++i)
    {
        const auto x = in[i];
        const auto hp = (x - k * s1 - s2) * denominator;
        const auto bp = g * hp + s1;
        const auto lp = g * bp + s2;
        s1 = bp + g * hp;
        s2 = lp + g * bp;

        float y;

        switch (mode)
        {
            case bandpass: y = bp; break;
            case highpass: y = hp; break;
            case notch:    y = lp + hp; break;
            default:       y = lp; break;
        }

        // A NaN left in the state would spoil the following samples, in later blocks too.
        if (! (std::isfinite (s1) && std::isfinite (s2)))
        {
            s1 = s2 = 0.0f;
            y = 0.0f;
        }

        out[i] = y;
    }

    state1 = s1;
    state2 = s2;
}

} // namespace sablor
