#pragma once

#include "engine/DelayBuffer.h"
#include "engine/LinearSmoother.h"

#include <cstdint>
#include <vector>

/** One of the four delay lines a to d: a one-pole low-pass or high-pass filter whose
    frequency glides, a fractional delay of up to 3000 ms and a feedback path of up to 1.2
    behind a soft limiter, so that the recirculating signal never exceeds unity.

    prepare allocates; everything else belongs to the audio thread and allocates nothing. */
class DelayLine
{
public:
    static constexpr float maximumDelayMs = 3000.0f;
    static constexpr int numRamps = 9;
    static constexpr int filterFrequencyRamp = numRamps - 1;

    DelayLine();

    /** Sizes every vector for blocks of up to blockSize samples, then resets. */
    void prepare (double sampleRate, int blockSize);
    /** Silences the memory, filter and feedback; the next delay time applies at once. */
    void reset() noexcept;

    /** Null inputs are silence; a null output does nothing. Processes at most the prepared
        block size and zeroes the rest of out. A silent line (see isSilent) given silent
        inputs only moves its ramps, fades and limiter on, with the same result as the
        sample loop. */
    void process (const float* main, const float* second, float* out, int numSamples) noexcept;

    /** Nothing but zeros in the memory, the filter and the feedback: since the reset, or since
        blocks of silence in and out wrote a whole memory's length of zeros. A line with a
        tail is not silent. */
    bool isSilent() const noexcept;

    /** Off: every block runs the sample loop, for comparison. On by default. */
    void setSilentBlocksSkipped (bool skipped) noexcept { skipSilentBlocks = skipped; }

    /** Clamped to [1, 3000] ms; the core cross-fades to a changed time over 20 ms. */
    void setDelayTimeMs (float ms) noexcept;
    /** Clamped to [0, 1.2]. */
    void setFeedback (float amount) noexcept;
    /** Clamped to [20, 20000] Hz; the filter glides there over 50 ms. */
    void setFilterFrequency (float hz) noexcept;
    /** 1 high-pass, anything else low-pass. */
    void setFilterType (int type) noexcept;
    void setFilterBypassed (bool bypassed) noexcept;
    /** When true the feedback joins after the filter instead of before it. */
    void setFeedbackBypassesFilter (bool bypasses) noexcept;

    double getSampleRate() const noexcept             { return sampleRate; }
    int getChannelCount() const noexcept              { return channelCount; }
    const DelayBuffer& getDelayCore() const noexcept  { return delayCore; }
    float getFeedback() const noexcept                { return feedback; }
    float getFilterFrequency() const noexcept         { return filterFrequency; }
    float getFilterCoefficient() const noexcept       { return filterCoefficient; }
    float getFilterState() const noexcept             { return filterState; }
    int getFilterType() const noexcept                { return filterType; }
    bool isHighPass() const noexcept                  { return highPass != 0; }
    bool isFilterBypassed() const noexcept            { return filterBypassed; }
    bool doesFeedbackBypassFilter() const noexcept    { return feedbackBypassesFilter; }
    float getFeedbackSample() const noexcept          { return feedbackSample; }
    float getLimiterGain() const noexcept             { return limiterGain; }
    float getLimiterReleaseCoefficient() const noexcept { return limiterRelease; }
    int getPreparedBlockSize() const noexcept         { return (int) mainScratch.size(); }

    /** Ramp 0..8; the last glides the filter frequency, the others are free for the render's
        per-delay values. */
    penfrid::LinearSmoother& getRamp (int index) noexcept { return ramps[index]; }
    const penfrid::LinearSmoother& getRamp (int index) const noexcept { return ramps[index]; }

private:
    float coefficientFor (float hz) const noexcept;
    float clampToFilterRange (float hz) const noexcept;
    /** process for a silent line and silent inputs: zeros out, the rest moved on as the
        sample loop moves it. */
    void processSilently (float* out, int m) noexcept;
    void processSamples (const float* main, const float* second, float* out, int m) noexcept;

    double sampleRate = 44100.0;
    int32_t channelCount = 2;
    DelayBuffer delayCore;
    double filterSampleRate = 44100.0;
    int32_t highPass = 0;
    float filterFrequency = 1000.0f;
    float filterCoefficient = 0.0f;
    float filterState = 0.0f;
    uint32_t reserved[8] {};
    float feedback = 0.0f;
    int32_t filterType = 0;
    bool filterBypassed = false;
    bool feedbackBypassesFilter = false;
    penfrid::LinearSmoother ramps[numRamps];
    std::vector<float> mainScratch, secondScratch;
    std::vector<float> sourceScratch[8];
    std::vector<float> frequencies, coefficients;
    float feedbackSample = 0.0f;
    float limiterGain = 1.0f;
    float limiterRelease = 0.0f;
    int32_t zerosWritten = 0; // +0 written in a row (at least), counted up to the memory's size
    bool skipSilentBlocks = true;
};
