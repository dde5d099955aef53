#pragma once

#include "common/IParameterSmoother.h"

#include <cstdint>

namespace penfrid
{

/** The engine's own linear smoother. Its owner may write the fields directly to place it at
    a value with no ramp in progress, and may advance it inline with getNextValue's
    arithmetic. */
class LinearSmoother final : public IParameterSmoother
{
public:
    void reset (double sampleRate, float rampSeconds) override;
    void setTargetValue (float target) override;
    void setRampLengthInSamples (int samples) override;
    float getNextValue() override;
    float getTargetValue() override;
    bool isSmoothing() override;

    float currentValue = 0.0f;
    float targetValue = 0.0f;
    float stepSize = 0.0f;
    int32_t rampLengthSamples = 0;
    int32_t stepsRemaining = 0;
};

} // namespace penfrid
