#pragma once

#include "common/IParameterSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace corvane
{

/** The smoother interface over the framework's linear smoothed value; the per-layer chain
    ramps each layer's level with one. setRampLengthInSamples is ignored: the ramp length
    comes from reset only. */
class JuceSmootherAdapter final : public penfrid::IParameterSmoother
{
public:
    void reset (double sampleRate, float rampSeconds) override;
    void setTargetValue (float target) override;
    void setRampLengthInSamples (int samples) override;
    float getNextValue() override;
    float getTargetValue() override;
    bool isSmoothing() override;

private:
    // Starts at zero with no ramp length, as the framework constructs it.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value;
};

} // namespace corvane
