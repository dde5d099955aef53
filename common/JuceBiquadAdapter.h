#pragma once

#include "common/IBiquadFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace corvane
{

/** A peaking biquad over the framework's IIR filter. Until coefficients are set it holds the
    framework's first-order pass-through set; the first setCoefficients changes the order to
    two and so restarts from a zero state, later ones keep the state. */
class JuceBiquadAdapter final : public penfrid::IBiquadFilter
{
public:
    void setCoefficients (double sampleRate, float frequency, float q, float gainDecibels) override;
    float process (float input) override;
    void reset() override;

    /** The five normalised coefficients b0, b1, b2, a1, a2 of a peaking filter, as
        setCoefficients installs them. */
    static std::array<float, 5> makePeakCoefficients (double sampleRate, float frequency,
                                                      float q, float gainDecibels);

private:
    juce::dsp::IIR::Filter<float> filter;
};

/** A new biquad adapter; it passes samples through until its coefficients are set. */
std::unique_ptr<penfrid::IBiquadFilter> createJuceBiquadAdapter();

} // namespace corvane
