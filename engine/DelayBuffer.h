#pragma once

#include <cstdint>
#include <vector>

/** The interpolating memory of one delay line: up to a maximum time of one channel, read at
    a fractional delay. A change of delay time crossfades from the old read position to the
    new one over 20 ms with a raised-cosine curve, so it never clicks.

    prepare allocates; everything else runs on the audio thread without allocating. */
class DelayBuffer
{
public:
    /** Sizes the memory for maximumDelayMs at the rate and clears it. A rate or maximum that
        is not positive leaves the buffer invalid: it then reads as silence. */
    void prepare (double newSampleRate, float maximumDelayMs);

    /** Negative times count as 0, times beyond the memory read its oldest sample. Changes
        below a thousandth of a sample are ignored. */
    void setDelayMs (float ms) noexcept;

    /** The delayed sample for this step; advances a running crossfade. */
    float read() noexcept;

    /** The sample delaySamples steps before the one written last, interpolated linearly. */
    float readAt (float delaySamples) const noexcept;

    void write (float x) noexcept;

    /** What count steps of write (0) then read() do to a memory that holds only zeros, whose
        reads are then all zero: the write position and a running crossfade move on. */
    void advanceSilently (int count) noexcept;

    /** Silences the memory; the next setDelayMs takes effect without a crossfade. */
    void reset() noexcept;

    int getSize() const noexcept                { return size; }
    int getCrossfadeLength() const noexcept     { return crossfadeLength; }
    bool isCrossfading() const noexcept         { return crossfading; }
    bool isValid() const noexcept               { return valid; }
    float getCurrentDelay() const noexcept      { return currentDelay; }
    float getTargetDelay() const noexcept       { return targetDelay; }

private:
    float toSamples (float ms) const noexcept;

    std::vector<float> samples;
    int32_t writeIndex = 0;
    int32_t size = 0;
    double sampleRate = 44100.0;
    float delayMs = 0.0f;
    float currentDelay = 0.0f;
    float targetDelay = 0.0f;
    float previousDelay = 0.0f;
    int32_t crossfadePosition = 0;
    int32_t crossfadeLength = 0;
    bool crossfading = false;
    bool valid = false;
};
