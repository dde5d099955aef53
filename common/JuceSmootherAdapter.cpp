#include "common/JuceSmootherAdapter.h"

#include "common/ApproximatelyEqual.h"

namespace corvane
{

void JuceSmootherAdapter::reset (double sampleRate, float rampSeconds)
{
    value.reset (penfrid::rampLengthInSamples (sampleRate, rampSeconds));
}

void JuceSmootherAdapter::setTargetValue (float target)
{
    // The framework compares targets exactly; a target within rounding of the current one
    // must not restart the ramp.
    if (approximatelyEqual (target, value.getTargetValue()))
        return;

    value.setTargetValue (target);
}

void JuceSmootherAdapter::setRampLengthInSamples (int) {}

float JuceSmootherAdapter::getNextValue()
{
    return value.getNextValue();
}

float JuceSmootherAdapter::getTargetValue()
{
    return value.getTargetValue();
}

bool JuceSmootherAdapter::isSmoothing()
{
    return value.isSmoothing();
}

} // namespace corvane
