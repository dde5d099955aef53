/*
 * Compares a peak filter with two references: its coefficients with those of juce::dsp::IIR, and
 * its output with a difference equation written out in referenceResponse. Both the filter and the
 * equation are fed the same seeded noise, so their outputs can be compared sample by sample.
 */
#include "common/JuceBiquadAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using corvane::JuceBiquadAdapter;

namespace
{
/** Direct form I over the normalised coefficients, as an independent reference. */
std::vector<float> referenceResponse (const std::array<float, 5>& k, const std::vector<float>& input)
{
    std::vector<float> out;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    for (auto x : input)
    {
        // The order in k is b0, b1, b2, a1, a2, with a0 already divided out. Keeping the state in
        // double holds the reference's own rounding well below the test's tolerance.
        const auto y = k[0] * x + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
        out.push_back ((float) y);
        x2 = x1; x1 = x; y2 = y1; y1 = y;
    }

    return out;
}

std::vector<float> noise (int n)
{
    // The fixed seed gives the same samples on every run. nextFloat() lies in [0, 1), so the
    // result lies in [-1, 1).
    juce::Random random (42);
    std::vector<float> v;

    for (int i = 0; i < n; ++i)
        v.push_back (random.nextFloat() * 2.0f - 1.0f);

    return v;
}
} // namespace

TEST (JuceBiquadAdapter, NewFilterPassesThrough)
{
    auto filter = corvane::createJuceBiquadAdapter();

    for (auto x : noise (64))
        EXPECT_EQ (filter->process (x), x);
}

TEST (JuceBiquadAdapter, PeakCoefficientsMatchTheFrameworkAboveTheFloor)
{
    struct Case
    {
        double rate;
        float frequency, q, gainDb;
    };

    // The last case sits on the 2 Hz frequency floor and just above the -100 dB gain floor, both
    // tested further down.
    const Case cases[] = { { 44100.0, 1000.0f, 0.707f, 6.0f },
                           { 48000.0, 80.0f, 2.0f, -12.0f },
                           { 96000.0, 15000.0f, 0.3f, 24.0f },
                           { 48000.0, 2.0f, 1.0f, -99.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, " << c.gainDb << " dB");
        const auto ours = JuceBiquadAdapter::makePeakCoefficients (c.rate, c.frequency, c.q, c.gainDb);
        // The framework takes a linear gain. decibelsToGain gives 0 at -100 dB and below by
        // default, so this comparison has to stay above that; -99 dB becomes about 1.1e-5.
        const auto theirs = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
            c.rate, c.frequency, c.q, juce::Decibels::decibelsToGain (c.gainDb));
        const auto* raw = theirs->getRawCoefficients();

        // The tolerance is 1e-6 for coefficients up to 1 and grows with the coefficient beyond
        // that.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (ours[(size_t) i], raw[i], 1.0e-6f * std::max (1.0f, std::abs (raw[i])));
    }
}

TEST (JuceBiquadAdapter, GainAndFrequencyFloors)
{
    const auto unity = JuceBiquadAdapter::makePeakCoefficients (48000.0, 1000.0f, 1.0f, 0.0f);
    // At 0 dB the numerator equals the denominator, so b1 = a1 and b2 = a2, and the filter cancels
    // itself out.
    EXPECT_EQ (unity[0], 1.0f);
    EXPECT_EQ (unity[1], unity[3]);
    EXPECT_EQ (unity[2], unity[4]);

    // At -100 dB and below the gain is floored, not zero: finite and all the same.
    const auto floor = JuceBiquadAdapter::makePeakCoefficients (48000.0, 1000.0f, 1.0f, -100.0f);
    const auto deeper = JuceBiquadAdapter::makePeakCoefficients (48000.0, 1000.0f, 1.0f, -400.0f);
    EXPECT_EQ (floor, deeper);

    for (auto c : floor)
        EXPECT_TRUE (std::isfinite (c));

    // Works out b0 by hand for a gain floor of 1e-15 and a Q of 1: a is about 3.16e-8 and alpha
    // about 0.0653, so b0 is about 4.8e-7.
    const auto a = std::sqrt (1.0e-15f);
    const auto w = 2.0f * juce::MathConstants<float>::pi * 1000.0f / 48000.0f;
    const auto alpha = std::sin (w) / 2.0f;
    EXPECT_FLOAT_EQ (floor[0], (1.0f + alpha * a) / (1.0f + alpha / a));

    EXPECT_EQ (JuceBiquadAdapter::makePeakCoefficients (44100.0, 0.5f, 1.0f, 6.0f),
               JuceBiquadAdapter::makePeakCoefficients (44100.0, 2.0f, 1.0f, 6.0f));
}

TEST (JuceBiquadAdapter, FiltersLikeTheDifferenceEquation)
{
    const auto input = noise (256);
    const auto k = JuceBiquadAdapter::makePeakCoefficients (44100.0, 3000.0f, 1.5f, 9.0f);
    const auto expected = referenceResponse (k, input);

    auto filter = corvane::createJuceBiquadAdapter();

    // Earlier pass-through state is dropped when the coefficients first arrive.
    filter->process (0.9f);
    filter->setCoefficients (44100.0, 3000.0f, 1.5f, 9.0f);

    // The second pass matches only if reset() clears the delayed samples but keeps the
    // coefficients.
    for (size_t pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "fresh" : "after reset");

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (filter->process (input[i]), expected[i], 1.0e-5f) << "sample " << i;

        filter->reset();
    }

    // 0 dB passes the signal apart from rounding.
    filter->setCoefficients (44100.0, 3000.0f, 1.5f, 0.0f);
    filter->reset();

    for (auto x : input)
        EXPECT_NEAR (filter->process (x), x, 1.0e-5f);
}
