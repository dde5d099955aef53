/*
 * Feeds sines, an impulse, NaN and out-of-range settings to the two filters and checks their
 * getters and output. Settings are read back as clamped targets, while the spectrum test goes
 * through channelGain, which filters a generated sine in place and measures the RMS of its second
 * half. Other tests first run samples until internal values settle, then read damping, feedback or
 * state. Each test builds its own filters, so nothing carries over between tests.
 */
#include "engine/ChannelFilter.h"
#include "engine/LadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using sablor::ChannelFilter;
using sablor::LadderFilter;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<float> sine (double hz, int n, double rate = 44100.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) std::sin (2.0 * 3.141592653589793 * hz * i / rate);
    return v;
}

double rmsOfTail (const std::vector<float>& v)
{
    // The first half is skipped so that the filter's start-up transient does not count; for 8192
    // samples the sum covers 4096 to 8191.
    double sum = 0;
    for (size_t i = v.size() / 2; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (v.size() - v.size() / 2));
}

/** The level of a sine through a channel filter, in blocks of 256 once settled. */
double channelGain (int mode, double hz, float cutoff = 1000.0f)
{
    ChannelFilter filter;
    filter.prepare (44100.0);
    filter.setMode (mode);
    filter.setCutoff (cutoff);
    filter.setResonance (1.0f);
    auto signal = sine (hz, 8192);

    for (size_t start = 0; start < signal.size(); start += 256)
        filter.process (signal.data() + start, signal.data() + start, 256);

    // A sine of amplitude 1 has an RMS of sqrt (0.5), so an unchanged signal gives a gain close to
    // 1.
    return rmsOfTail (signal) / std::sqrt (0.5);
}
} // namespace

TEST (LayerFilters, SettingsAreClampedAndNaNSettingsFallToTheLowerBound)
{
    struct Case { float set; float cutoff; };
    // The upper bound expected at this rate is 0.225 * 44100 = 9922.5. NaN fails every ordered
    // comparison, so it needs a defined result, here the lower bound of 20.
    const Case cutoffs[] = { { 30000.0f, 9922.5f }, { 5.0f, 20.0f }, { 440.0f, 440.0f }, { notANumber, 20.0f } };

    for (const auto& c : cutoffs)
    {
        ChannelFilter channel;
        LadderFilter ladder;
        channel.prepare (44100.0);
        ladder.prepare (44100.0);
        channel.setCutoff (c.set);
        ladder.setCutoff (c.set);
        EXPECT_FLOAT_EQ (channel.getTargetCutoff(), c.cutoff) << c.set;
        EXPECT_FLOAT_EQ (ladder.getTargetCutoff(), c.cutoff) << c.set;
    }

    ChannelFilter channel;
    channel.setResonance (0.2f);
    EXPECT_EQ (channel.getTargetResonance(), 1.0f);
    channel.setResonance (50.0f);
    EXPECT_EQ (channel.getTargetResonance(), 20.0f);
    channel.setResonance (notANumber);
    EXPECT_EQ (channel.getTargetResonance(), 1.0f);

    LadderFilter ladder;
    ladder.setResonance (-1.0f);
    EXPECT_EQ (ladder.getTargetResonance(), 0.0f);
    ladder.setResonance (3.0f);
    EXPECT_EQ (ladder.getTargetResonance(), 1.0f);
}

TEST (LayerFilters, ChannelFilterModesShapeTheSpectrum)
{
    EXPECT_NEAR (channelGain (ChannelFilter::lowpass, 100.0), 1.0, 0.02);
    EXPECT_LT (channelGain (ChannelFilter::lowpass, 8000.0), 0.05);
    EXPECT_LT (channelGain (ChannelFilter::highpass, 100.0), 0.05);
    EXPECT_NEAR (channelGain (ChannelFilter::highpass, 9000.0), 1.0, 0.05);
    EXPECT_GT (channelGain (ChannelFilter::bandpass, 1000.0), 0.45); // peak 1 / k at Q 1
    EXPECT_LT (channelGain (ChannelFilter::bandpass, 10000.0), 0.1);
    EXPECT_LT (channelGain (ChannelFilter::notch, 1000.0), 0.05);
    EXPECT_NEAR (channelGain (ChannelFilter::notch, 50.0), 1.0, 0.02);
    // Mode 7 must act as lowpass; both runs then do the same arithmetic, so the gains can be
    // compared tightly.
    EXPECT_DOUBLE_EQ (channelGain (7, 3000.0), channelGain (ChannelFilter::lowpass, 3000.0));
}

TEST (LayerFilters, DampingFollowsQ)
{
    // The expected damping is 2 / Q, so Q 4 gives 0.5.
    for (const auto [q, k] : { std::pair { 1.0f, 2.0f }, { 20.0f, 0.1f }, { 4.0f, 0.5f } })
    {
        ChannelFilter filter;
        filter.prepare (44100.0);
        filter.setResonance (q);
        std::vector<float> block (4096, 0.0f);

        // Damping moves toward its target while samples are processed, so 16384 silent samples go
        // through before it is read.
        for (int i = 0; i < 4; ++i)
            filter.process (block.data(), block.data(), (int) block.size());

        EXPECT_NEAR (filter.getDamping(), k, 1e-4f) << q;
    }
}

TEST (LayerFilters, NaNInputGivesSilenceAndNeverSticks)
{
    std::vector<float> bad (64, notANumber);
    const auto good = sine (300.0, 64);

    ChannelFilter channel;
    channel.prepare (44100.0);
    auto out = bad;
    channel.process (out.data(), out.data(), 64);
    // NaN is unequal to itself, so this comparison fails if even one NaN is left in the block.
    EXPECT_EQ (out, std::vector<float> (64, 0.0f));
    EXPECT_EQ (channel.getState1(), 0.0f);
    EXPECT_EQ (channel.getState2(), 0.0f);

    LadderFilter ladder;
    ladder.prepare (44100.0);
    ladder.setResonance (1.0f);
    out = bad;
    ladder.process (out.data(), out.data(), 64);
    EXPECT_EQ (out, std::vector<float> (64, 0.0f));

    // Clean input afterwards is filtered normally again.
    for (auto* filterOut : { &out })
    {
        *filterOut = good;
        channel.process (filterOut->data(), filterOut->data(), 64);
        for (auto v : *filterOut)
            EXPECT_TRUE (std::isfinite (v));

        *filterOut = good;
        ladder.process (filterOut->data(), filterOut->data(), 64);
        // Inequality alone would also hold for a block of NaN, so the finite check below is needed
        // too.
        EXPECT_NE (*filterOut, std::vector<float> (64, 0.0f));
        for (auto v : *filterOut)
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST (LayerFilters, LadderFeedbackAndPassThrough)
{
    LadderFilter ladder;
    ladder.prepare (44100.0);
    ladder.setCutoff (100.0f);
    ladder.processSample (0.0f);
    EXPECT_EQ (ladder.getFeedback(), 0.0f);

    ladder.setResonance (1.0f);
    // 4410 samples are 100 ms at this rate. The feedback nears 6 from below without reaching it by
    // then, hence the two bounds.
    for (int i = 0; i < 4410; ++i)
        ladder.processSample (0.0f);
    EXPECT_GT (ladder.getFeedback(), 5.99f);
    EXPECT_LT (ladder.getFeedback(), 6.0f);

    // A loud input stays bounded by the stage clamps.
    for (int i = 0; i < 1000; ++i)
        EXPECT_LE (std::abs (ladder.processSample (i % 2 == 0 ? 1.0e6f : -1.0e6f)), 16.0f);

    // A zero sample rate leaves the filter unprepared, and samples then pass through unchanged.
    LadderFilter unprepared;
    unprepared.prepare (0.0);
    EXPECT_FALSE (unprepared.isPrepared());
    EXPECT_EQ (unprepared.processSample (0.7f), 0.7f);

    ChannelFilter channel;
    channel.prepare (44100.0);
    std::vector<float> impulse (8, 0.0f);
    impulse[0] = 1.0f;
    channel.process (impulse.data(), impulse.data(), 8);
    // Preparing again at another rate keeps the state, whereas switching bypass on clears it.
    const auto state = channel.getState1();
    channel.prepare (48000.0);
    EXPECT_EQ (channel.getState1(), state);
    channel.setBypassed (true);
    EXPECT_EQ (channel.getState1(), 0.0f);
}
