/*
 * Runs a nonlinear four-stage lowpass one sample at a time. The setters only store clamped
 * targets; step() glides the live cutoff and resonance toward them, refreshes the coefficients and
 * solves the stages twice, so that the feedback uses an estimate of the current output. Filtering
 * starts only after a successful prepare(), and both public processing calls go through step() and
 * share the same stage state.
 */
#include "engine/LadderFilter.h"

#include "engine/FilterClamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sablor
{

namespace
{
// Rational approximation of tanh: 1 gives 28 / 36, about 0.78, and 3 gives exactly 1. Beyond 3 it
// would grow past 1, so step() clamps to 3 first.
inline float saturate (float v) noexcept
{
    return v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
}

inline float clampTo (float v, float limit) noexcept
{
    return std::min (limit, std::max (-limit, v));
}

/** Within -16..16; NaN gives 0 (an infinite value clamps to the limit). */
inline float clampStage (float v) noexcept
{
    return std::isnan (v) ? 0.0f : clampTo (v, 16.0f);
}
} // namespace

void LadderFilter::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    prepared = true;
    smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (newSampleRate * 0.0005)));
    reset();
    // Cutoff and resonance are never near -1, so the next step() has to recompute the tangent for
    // the new rate.
    lastCutoff = lastResonance = -1.0f;
}

void LadderFilter::reset() noexcept
{
    stage1 = stage2 = stage3 = stage4 = 0.0f;
}

void LadderFilter::setBypassed (bool shouldBeBypassed) noexcept
{
    if (shouldBeBypassed && ! bypassed)
        reset();

    bypassed = shouldBeBypassed;
}

void LadderFilter::setCutoff (float hz) noexcept
{
    targetCutoff = clampOrLow (hz, 20.0f, (float) (sampleRate / 2.0) * 0.45f);
}

void LadderFilter::setResonance (float r) noexcept
{
    targetResonance = clampOrLow (r, 0.0f, 1.0f);
}

void LadderFilter::updateCoefficients() noexcept
{
    cutoff += (targetCutoff - cutoff) * smoothingCoefficient;
    resonance += (targetResonance - resonance) * smoothingCoefficient;

    // Compared with the values last used, not with the previous sample, so a slow glide still
    // triggers once its small moves add up.
    if (std::abs (cutoff - lastCutoff) >= 0.01f || std::abs (resonance - lastResonance) >= 0.01f)
    {
        const auto gd = std::tan ((double) cutoff * 3.14159265358979323846 / sampleRate);
        g = (float) gd;
        outputGain = 1.0f;
        const auto g2 = g * g;
        feedback = std::min (6.0f, (1.0f - 0.04f * g2 / (g2 + 1.0f)) * resonance * 6.0f);
        lastCutoff = cutoff;
        lastResonance = resonance;
    }
}

float LadderFilter::step (float x) noexcept
{
    updateCoefficients();

    if (! (g > 0.0f && std::isfinite (g)))
        return x;

    const auto G = g / (1.0f + g);

    const auto e = clampTo (stage4 * 1.5f, 3.0f);
    // First pass: predict the output with feedback from the old stage4; nothing is stored yet.
    auto u = x - saturate (e) * feedback;
    auto y1 = stage1 + (u - stage1) * G;
    auto y2 = stage2 + (y1 - stage2) * G;
    auto y3 = stage3 + (y2 - stage3) * G;
    auto y4 = stage4 + (y3 - stage4) * G;

    const auto f = clampTo (y4 * 1.5f, 3.0f);
    u = x - saturate (f) * feedback;

    // Second pass, which stores the state. With G = 0.5, stage1 = 0 and u = 1, d1 and y1 are 0.5
    // and stage1 becomes 1.
    const auto d1 = (u - stage1) * G;
    y1 = stage1 + d1;
    stage1 = clampStage (y1 + d1);
    const auto d2 = (y1 - stage2) * G;
    y2 = stage2 + d2;
    stage2 = clampStage (y2 + d2);
    const auto d3 = (y2 - stage3) * G;
    y3 = stage3 + d3;
    stage3 = clampStage (y3 + d3);
    const auto d4 = (y3 - stage4) * G;
    y4 = stage4 + d4;
    stage4 = clampStage (y4 + d4);

    // A NaN input would pass straight through the clamp; silence it instead.
    return clampStage (y4 * outputGain);
}

float LadderFilter::processSample (float x) noexcept
{
    if (! prepared || bypassed)
        return x;

    return step (x);
}

void LadderFilter::process (const float* in, float* out, int n) noexcept
{
    if (n <= 0 || in == nullptr || out == nullptr)
        return;

    if (! prepared || bypassed)
    {
        if (in != out)
            std::memmove (out, in, sizeof (float) * (size_t) n);

        return;
    }

    for (int i = 0; i < n; ++i)
        out[i] = step (out == in ? out[i] : in[i]);
}

} // namespace sablor
