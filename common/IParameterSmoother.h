#pragma once

#include <climits>
#include <cmath>

namespace penfrid
{

/** A parameter value that moves to a new target in a straight line over a fixed number of
    samples, one step per sample. Belongs to the thread that advances it; no locking. */
class IParameterSmoother
{
public:
    virtual ~IParameterSmoother() = default;

    /** Ramp length becomes floor (sampleRate x rampSeconds) samples; any ramp in progress
        ends at its target. */
    virtual void reset (double sampleRate, float rampSeconds) = 0;

    /** Starts a ramp from the current value; with a ramp length below 1 the value jumps. */
    virtual void setTargetValue (float target) = 0;

    /** Sets the ramp length for the next target directly (implementations may ignore it). */
    virtual void setRampLengthInSamples (int samples) = 0;

    /** Advances one sample and returns the value after the step; the last step of a ramp
        lands exactly on the target. */
    virtual float getNextValue() = 0;

    virtual float getTargetValue() = 0;

    virtual bool isSmoothing() = 0;
};

/** floor (sampleRate x rampSeconds), the time widened to double first. A product that is
    negative or NaN gives 0 (no ramp) and one beyond int's range the largest int, since
    either would be undefined as an int. */
inline int rampLengthInSamples (double sampleRate, float rampSeconds) noexcept
{
    const auto samples = std::floor (sampleRate * (double) rampSeconds);

    if (! (samples >= 0.0))
        return 0;

    return samples >= (double) INT_MAX ? INT_MAX : (int) samples;
}

} // namespace penfrid
