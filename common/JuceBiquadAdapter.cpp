#include "common/JuceBiquadAdapter.h"

#include "common/ApproximatelyEqual.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

std::array<float, 5> JuceBiquadAdapter::makePeakCoefficients (double sampleRate, float frequency,
                                                              float q, float gainDecibels)
{
    // Peaking EQ of the Audio EQ Cookbook (R. Bristow-Johnson). The gain is floored at 1e-15
    // before the square root: at -100 dB and below the linear gain is 0, and A = 0 would
    // divide by zero in alpha / A.
    const auto gain = gainDecibels > -100.0f ? std::pow (10.0f, gainDecibels * 0.05f) : 0.0f;
    const auto a = std::sqrt (std::max (1.0e-15f, gain));
    const auto w = 2.0f * juce::MathConstants<float>::pi * std::max (frequency, 2.0f) / (float) sampleRate;
    const auto alpha = std::sin (w) / (2.0f * q);
    const auto c = -2.0f * std::cos (w);

    const auto b0 = 1.0f + alpha * a;
    const auto b2 = 1.0f - alpha * a;
    const auto a0 = 1.0f + alpha / a;
    const auto a2 = 1.0f - alpha / a;

    if (approximatelyEqual (a0, 0.0f))
        return {};

    return { b0 / a0, c / a0, b2 / a0, c / a0, a2 / a0 };
}

void JuceBiquadAdapter::setCoefficients (double sampleRate, float frequency, float q, float gainDecibels)
{
    const auto k = makePeakCoefficients (sampleRate, frequency, q, gainDecibels);

    // Already normalised, so a0 is 1 and the framework's own division leaves them as they are.
    filter.coefficients = new juce::dsp::IIR::Coefficients<float> (k[0], k[1], k[2], 1.0f, k[3], k[4]);
}

float JuceBiquadAdapter::process (float input)
{
    return filter.processSample (input);
}

void JuceBiquadAdapter::reset()
{
    filter.reset();
}

std::unique_ptr<penfrid::IBiquadFilter> createJuceBiquadAdapter()
{
    return std::make_unique<JuceBiquadAdapter>();
}

} // namespace corvane
