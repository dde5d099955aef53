#include "engine/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float minimumFrequency = 20.0f;
constexpr float flushThreshold = 1.0e-20f;

/** Clamps into [lo, hi]; NaN gives lo, so a bad setting can never reach the audio. */
float clampOrLow (float v, float lo, float hi) noexcept
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

uint32_t bitsOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** Every sample is +0: the sample loop keeps a silent line's memory, filter and feedback at
    +0 on such input, where a -0 could leave a -0 behind. */
bool allPositiveZero (const float* x, int n) noexcept
{
    uint32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= bitsOf (x[i]);
    return any == 0;
}

/** The frequency ramp's value at each of m samples, handed to each (i, value); the last. */
template <typename Each>
float followGlide (const penfrid::LinearSmoother& ramp, int m, Each&& each) noexcept
{
    auto current = ramp.currentValue;
    auto remaining = ramp.stepsRemaining;

    for (int i = 0; i < m; ++i)
    {
        if (remaining > 0)
        {
            current += ramp.stepSize;
            if (--remaining == 0)
                current = ramp.targetValue;
        }
        else
        {
            current = ramp.targetValue;
        }

        each (i, current);
    }

    return current;
}

float limiterReleaseFor (double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));
}
} // namespace

DelayLine::DelayLine()
{
    ramps[filterFrequencyRamp].currentValue = filterFrequency;
    ramps[filterFrequencyRamp].targetValue = filterFrequency;
    filterCoefficient = coefficientFor (filterFrequency);
    limiterRelease = limiterReleaseFor (sampleRate);
}

float DelayLine::clampToFilterRange (float hz) const noexcept
{
    // 20 Hz wins when half the rate lies below it.
    return std::max (minimumFrequency, std::min (hz, (float) (filterSampleRate * 0.5)));
}

float DelayLine::coefficientFor (float hz) const noexcept
{
    const auto f = std::max (minimumFrequency, std::min (hz, (float) (filterSampleRate * 0.5)));
    return 1.0f - std::exp (-twoPi * f / (float) filterSampleRate);
}

void DelayLine::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    channelCount = 12;
    delayCore.prepare (newSampleRate, maximumDelayMs);

    filterSampleRate = newSampleRate;
    filterState = 0.0f;
    filterCoefficient = coefficientFor (filterFrequency);

    const auto n = (size_t) std::max (0, blockSize);
    mainScratch.resize (n, 0.0f);
    secondScratch.resize (n, 0.0f);
    for (auto& v : sourceScratch)
        v.resize (n, 0.0f);

    frequencies.assign (n, 1000.0f);
    coefficients.assign (n, coefficientFor (1000.0f));

    for (auto& ramp : ramps)
        ramp.reset (newSampleRate, 0.05f);

    limiterRelease = limiterReleaseFor (newSampleRate);
    reset();
}

void DelayLine::reset() noexcept
{
    delayCore.reset();
    filterState = 0.0f;
    filterCoefficient = coefficientFor (filterFrequency);

    std::fill (mainScratch.begin(), mainScratch.end(), 0.0f);
    std::fill (secondScratch.begin(), secondScratch.end(), 0.0f);
    for (auto& v : sourceScratch)
        std::fill (v.begin(), v.end(), 0.0f);

    std::fill (frequencies.begin(), frequencies.end(), 1000.0f);
    std::fill (coefficients.begin(), coefficients.end(), coefficientFor (1000.0f));

    feedbackSample = 0.0f;
    limiterGain = 1.0f;
    zerosWritten = delayCore.getSize();
}

bool DelayLine::isSilent() const noexcept
{
    return zerosWritten >= delayCore.getSize() && bitsOf (filterState) == 0 && bitsOf (feedbackSample) == 0;
}

void DelayLine::setDelayTimeMs (float ms) noexcept
{
    delayCore.setDelayMs (clampOrLow (ms, 1.0f, maximumDelayMs));
}

void DelayLine::setFeedback (float amount) noexcept
{
    feedback = clampOrLow (amount, 0.0f, 1.2f);
}

void DelayLine::setFilterFrequency (float hz) noexcept
{
    ramps[filterFrequencyRamp].setTargetValue (clampOrLow (hz, minimumFrequency, 20000.0f));
}

void DelayLine::setFilterType (int type) noexcept
{
    filterType = type;
    highPass = type == 1 ? 1 : 0;
}

void DelayLine::setFilterBypassed (bool bypassed) noexcept
{
    if (bypassed && ! filterBypassed)
    {
        // Leaving the filter behind: it starts from silence when it comes back.
        filterState = 0.0f;
        filterCoefficient = coefficientFor (clampToFilterRange (filterFrequency));
    }

    filterBypassed = bypassed;
}

void DelayLine::setFeedbackBypassesFilter (bool bypasses) noexcept
{
    feedbackBypassesFilter = bypasses;
}

void DelayLine::process (const float* main, const float* second, float* out, int numSamples) noexcept
{
    if (out == nullptr)
        return;

    const int m = std::min (numSamples, (int) mainScratch.size());
    if (m <= 0)
        return;

    if (main == nullptr)
    {
        std::fill (mainScratch.begin(), mainScratch.begin() + m, 0.0f);
        main = mainScratch.data();
    }

    if (second == nullptr)
    {
        std::fill (secondScratch.begin(), secondScratch.begin() + m, 0.0f);
        second = secondScratch.data();
    }

    auto& frequencyRamp = ramps[filterFrequencyRamp];

    if (skipSilentBlocks && isSilent() && allPositiveZero (main, m) && allPositiveZero (second, m))
        processSilently (out, m);
    else
        processSamples (main, second, out, m);

    if (numSamples < frequencyRamp.stepsRemaining)
    {
        frequencyRamp.currentValue += (float) numSamples * frequencyRamp.stepSize;
        frequencyRamp.stepsRemaining -= numSamples;
    }
    else
    {
        frequencyRamp.currentValue = frequencyRamp.targetValue;
        frequencyRamp.stepsRemaining = 0;
    }

    if (m < numSamples)
        std::fill (out + m, out + numSamples, 0.0f);
}

void DelayLine::processSilently (float* out, int m) noexcept
{
    // Zeros in and zeros stored read back as zeros through every step of the sample loop;
    // only what follows the clock moves.
    std::fill (out, out + m, 0.0f);

    const auto& frequencyRamp = ramps[filterFrequencyRamp];

    if (! filterBypassed)
    {
        if (frequencyRamp.stepsRemaining <= 0)
        {
            filterFrequency = clampToFilterRange (frequencyRamp.currentValue);
            filterCoefficient = coefficientFor (filterFrequency);
        }
        else
        {
            // The gliding loop leaves the coefficient alone and the last frequency behind.
            filterFrequency = clampToFilterRange (followGlide (frequencyRamp, m, [] (int, float) {}));
        }
    }

    delayCore.advanceSilently (m);

    // The limiter recovers towards unity on silence, exactly as sample by sample.
    if (limiterGain != 1.0f)
        for (int i = 0; i < m; ++i)
            limiterGain += (1.0f - limiterGain) * limiterRelease;
}

void DelayLine::processSamples (const float* main, const float* second, float* out, int m) noexcept
{
    auto& frequencyRamp = ramps[filterFrequencyRamp];
    bool perSample = false;

    if (! filterBypassed)
    {
        if (frequencyRamp.stepsRemaining <= 0)
        {
            // A settled frequency costs one exponential per block.
            filterFrequency = clampToFilterRange (frequencyRamp.currentValue);
            filterCoefficient = coefficientFor (filterFrequency);
        }
        else
        {
            perSample = true;
            followGlide (frequencyRamp, m, [this] (int i, float current)
            {
                frequencies[(size_t) i] = current;
                coefficients[(size_t) i] = coefficientFor (current);
            });
        }
    }

    // With +0 in, +0 out and +0 in the filter and the feedback at the start, every sample
    // written was +0: the feedback of each sample comes from the output before it. A block
    // that is not wholly so starts the count again, which only delays the silent path.
    const bool quietStart = bitsOf (filterState) == 0 && bitsOf (feedbackSample) == 0
                         && allPositiveZero (main, m) && allPositiveZero (second, m);

    for (int i = 0; i < m; ++i)
    {
        auto x = main[i];
        if (! feedbackBypassesFilter)
            x += feedbackSample;

        if (! filterBypassed)
        {
            auto a = filterCoefficient;
            if (perSample)
            {
                a = coefficients[(size_t) i];
                filterFrequency = clampToFilterRange (frequencies[(size_t) i]);
            }

            filterState = (1.0f - a) * filterState + a * x;
            x = highPass != 0 ? x - filterState : filterState;

            if (std::abs (filterState) < flushThreshold)
                filterState = 0.0f;
        }

        auto written = x + second[i];
        if (feedbackBypassesFilter)
            written += feedbackSample;

        delayCore.write (written);
        const auto y = delayCore.read();
        out[i] = y;

        // Instant attack above unity, a 50 ms recovery below it.
        const auto t = y * feedback;
        const auto magnitude = std::abs (t);
        if (magnitude > 1.0f)
            limiterGain = std::min (1.0f / magnitude, limiterGain);
        else
            limiterGain += (1.0f - limiterGain) * limiterRelease;

        feedbackSample = limiterGain * t;
    }

    zerosWritten = quietStart && allPositiveZero (out, m) ? std::min (delayCore.getSize(), zerosWritten + m) : 0;
}
