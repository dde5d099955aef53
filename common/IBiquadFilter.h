#pragma once

namespace penfrid
{

/** One peaking biquad section. A new filter passes samples through unchanged until its
    coefficients are set. Used by one thread at a time; process allocates nothing. */
class IBiquadFilter
{
public:
    virtual ~IBiquadFilter() = default;

    /** Makes a peaking filter at frequency (Hz, at least 2) with the given q and gain (dB).
        May allocate: not for the audio thread's inner loop. */
    virtual void setCoefficients (double sampleRate, float frequency, float q, float gainDecibels) = 0;

    virtual float process (float input) = 0;

    /** Zeroes the filter state; the coefficients stay. */
    virtual void reset() = 0;
};

} // namespace penfrid
