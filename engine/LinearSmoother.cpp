/*
 * Moves a value to its target in equal steps, one per getNextValue() call; a new target starts
 * from the current value, while reset() jumps to the target and ends the ramp.
 */
#include "engine/LinearSmoother.h"

namespace penfrid
{

void LinearSmoother::reset (double sampleRate, float rampSeconds)
{
    rampLengthSamples = rampLengthInSamples (sampleRate, rampSeconds);
    currentValue = targetValue;
    stepSize = 0.0f;
    stepsRemaining = 0;
}

void LinearSmoother::setTargetValue (float target)
{
    if (target == targetValue)
        return;

    targetValue = target;

    if (rampLengthSamples >= 1)
    {
        stepsRemaining = rampLengthSamples;
        stepSize = (target - currentValue) / (float) rampLengthSamples;
    }
    else
    {
        currentValue = target;
        stepsRemaining = 0;
    }
}

void LinearSmoother::setRampLengthInSamples (int samples)
{
    // Takes effect at the next new target; a running ramp keeps its step and count.
    rampLengthSamples = samples;
}

float LinearSmoother::getNextValue()
{
    if (stepsRemaining > 0)
    {
        currentValue += stepSize;

        // Assigning the target removes the rounding error summed over the steps.
        if (--stepsRemaining == 0)
            currentValue = targetValue;
    }

    return currentValue;
}

float LinearSmoother::getTargetValue()
{
    return targetValue;
}

bool LinearSmoother::isSmoothing()
{
    return stepsRemaining > 0;
}

} // namespace penfrid
