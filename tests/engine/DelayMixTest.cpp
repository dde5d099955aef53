/*
 * Checks the stages around the delays: summing layer sends into delay inputs, running a delay and
 * passing its output on to others, the output level with its limiter, the tempo-based delay time,
 * and the per-block choice between skipped, idle and active. Small cases use values worked out by
 * hand, and tables cover the time and state rules. Where two ways of computing must agree, the
 * one-pass mix against the separate stages and the silent output against a plain loop, results are
 * compared by their bits. Sends from the layers are summed first and pending sends are added
 * afterwards, because summing overwrites the inputs.
 */
#include "engine/DelayMix.h"

#include "AllocationCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace delaymixtest
{
constexpr int blockSize = 64;

// One channel of the given length. For a value of zero the buffer keeps JUCE's cleared mark, while
// taking the write pointer to fill it removes the mark. Tests below rely on this difference.
juce::AudioBuffer<float> mono (float value = 0.0f, int length = blockSize)
{
    juce::AudioBuffer<float> b (1, length);
    b.clear();
    if (value != 0.0f)
        juce::FloatVectorOperations::fill (b.getWritePointer (0), value, length);
    return b;
}

// ---------------------------------------------------------------------------------------------
// Layer sends

TEST (DelaySends, PreAndPostGainsAboveTheThreshold)
{
    juce::AudioBuffer<float> sources[numMixLayers];
    // The mix takes pointers, so the buffers must outlive the call and stay where they are.
    juce::AudioBuffer<float>* sourcePointers[numMixLayers];
    for (int j = 0; j < numMixLayers; ++j)
    {
        sources[j] = mono (1.0f);
        sourcePointers[j] = &sources[j];
    }
    sources[7] = juce::AudioBuffer<float>(); // no channels: sends nothing

    juce::AudioBuffer<float> pre[numMixDelays], post[numMixDelays], out[numMixDelays];
    DelayInputSet inputs;
    for (int d = 0; d < numMixDelays; ++d)
    {
        // The stale 5 must be gone after the call: the sums below are 0.75 and not 5.75, which
        // shows that the inputs are overwritten and not added to.
        pre[d] = mono (5.0f);
        post[d] = mono (5.0f);
        out[d] = mono (5.0f);
        inputs.preFilter[d] = &pre[d];
        inputs.postFilter[d] = &post[d];
        inputs.output[d] = &out[d];
    }

    DelaySendGains gains;
    gains.delays[0].pre[0] = 0.5f;
    gains.delays[0].pre[1] = 0.25f;
    gains.delays[0].post[2] = 2.0f;
    gains.delays[1].pre[3] = 0.0001f;  // exactly the threshold: not mixed
    gains.delays[1].post[3] = 0.00011f; // just above: mixed
    gains.delays[2].pre[7] = 1.0f;      // a source without channels

    sumDelayInputs (blockSize, sourcePointers, gains, inputs);

    // Two layers of constant 1 with gains 0.5 and 0.25 add up to 0.75.
    EXPECT_FLOAT_EQ (pre[0].getSample (0, 10), 0.75f);
    EXPECT_FLOAT_EQ (post[0].getSample (0, 10), 2.0f);
    // The output buffer is cleared as well, although no send goes into it.
    EXPECT_EQ (out[0].getSample (0, 10), 0.0f);
    EXPECT_TRUE (inputs.hasInput[0]);
    EXPECT_EQ (pre[1].getSample (0, 10), 0.0f);
    EXPECT_FLOAT_EQ (post[1].getSample (0, 10), 0.00011f);
    // One send just above the threshold is enough to raise the flag, even though the pre-filter
    // input of this delay stays silent.
    EXPECT_TRUE (inputs.hasInput[1]);
    // A full gain does not raise the flag if the source has no channels. The flag tells that
    // something was mixed, not that a gain was set.
    EXPECT_FALSE (inputs.hasInput[2]);
    EXPECT_EQ (pre[2].getSample (0, 10), 0.0f);
    EXPECT_FALSE (inputs.hasInput[3]);
}

TEST (DelaySends, PendingSendsArriveOnceAndAreCleared)
{
    auto pending = mono (0.5f);
    auto input = mono (0.25f);
    // Pending samples are added to what the input already holds, 0.25 + 0.5 = 0.75, and then
    // zeroed so that they cannot arrive twice.
    takePendingDelaySends (pending, input, blockSize);
    EXPECT_FLOAT_EQ (input.getSample (0, 3), 0.75f);
    EXPECT_EQ (pending.getSample (0, 3), 0.0f);
    // The buffer must also carry JUCE's cleared mark, not just hold zeros.
    EXPECT_TRUE (pending.hasBeenCleared());

    // Taking again adds nothing, so the input stays at 0.75 and does not reach 1.25.
    takePendingDelaySends (pending, input, blockSize);
    EXPECT_FLOAT_EQ (input.getSample (0, 3), 0.75f);

    // A shorter input takes only its own length.
    auto longPending = mono (1.0f, blockSize * 2);
    auto shortInput = mono (0.0f, blockSize);
    // Asks for 128 samples while the input holds 64. The first 64 are moved and zeroed, and sample
    // 64 of the pending buffer must still be there for later.
    takePendingDelaySends (longPending, shortInput, blockSize * 2);
    EXPECT_FLOAT_EQ (shortInput.getSample (0, blockSize - 1), 1.0f);
    EXPECT_FLOAT_EQ (longPending.getSample (0, blockSize), 1.0f);
    EXPECT_EQ (longPending.getSample (0, blockSize - 1), 0.0f);
}

// The one-pass alternative of the whole source stage gives the same samples and flags.
TEST (DelaySends, OnePassAlternativeMatchesTheStageBitForBit)
{
    struct Case
    {
        const char* name;
        int sourceLength;  // layer 3's source; the others are a block long
        int pendingLength; // every pending buffer's length
        // Leaves the pending buffers silent and with the cleared mark on, the state that an
        // earlier take leaves behind.
        bool pendingMarkedClear;
        bool inputsMarkedClear; // the inputs start marked clear, as after a reset
    };
    // The lengths cover sources and pending buffers that are shorter and longer than the block: 32
    // samples for layer 3, 128 or 21 for the pending sends, against a block of 64.
    const Case cases[] = {
        { "full block", blockSize, blockSize, false, false },
        { "short source, long pending", blockSize / 2, blockSize * 2, false, false },
        { "pending marked clear", blockSize, blockSize, true, false },
        { "inputs marked clear", blockSize, blockSize / 3, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Two identical sets of buffers, one per implementation.
        struct Set
        {
            // The pointer members below refer to these buffers of the same object, so a set is
            // filled in place and must not be copied afterwards.
            juce::AudioBuffer<float> sources[numMixLayers], pre[numMixDelays], post[numMixDelays], out[numMixDelays];
            juce::AudioBuffer<float> pendingPre[numMixDelays], pendingPost[numMixDelays];
            juce::AudioBuffer<float>* sourcePointers[numMixLayers] {};
            DelayInputSet inputs;
            PendingDelaySends pending;
        };

        // Gives the same contents on each call, so that the two implementations start from equal
        // data and any difference comes from them.
        const auto fill = [&] (Set& set)
        {
            for (int j = 0; j < numMixLayers; ++j)
            {
                // Layer 3 alone may be short. The factor (j + 1) in the sine makes the layers
                // differ, so mixing the wrong one shows.
                set.sources[j] = mono (0.0f, j == 3 ? c.sourceLength : blockSize);
                for (int i = 0; i < set.sources[j].getNumSamples(); ++i)
                    set.sources[j].setSample (0, i, std::sin (0.37f * (float) (i + 1) * (float) (j + 1)) * 0.3f);
                set.sourcePointers[j] = &set.sources[j];
            }
            // A negative zero keeps its sign when scaled and copied but loses it when added to a
            // positive zero. The byte comparison sees such a change in the arithmetic.
            set.sources[5].setSample (0, 7, -0.0f);

            for (int d = 0; d < numMixDelays; ++d)
            {
                for (auto* b : { &set.pre[d], &set.post[d], &set.out[d] })
                {
                    *b = mono (c.inputsMarkedClear ? 0.0f : 9.0f);
                    // Sets the cleared mark again. In the other cases the inputs hold 9 without
                    // the mark, so leftovers would show in the result.
                    if (c.inputsMarkedClear)
                        b->clear();
                }

                // Both start with the cleared mark from mono. The writes below take it away, and
                // skipping them is what makes the marked case.
                set.pendingPre[d] = mono (0.0f, c.pendingLength);
                set.pendingPost[d] = mono (0.0f, c.pendingLength);
                if (! c.pendingMarkedClear)
                    for (int i = 0; i < c.pendingLength; ++i)
                    {
                        // Delay 1 gets no layer send into its pre-filter input, so these negative
                        // zeros meet a freshly cleared buffer. Adding them gives positive zero,
                        // while copying them would keep the sign and fail the comparison.
                        set.pendingPre[d].setSample (0, i, d == 1 ? -0.0f : 0.01f * (float) (i % 7) - 0.02f);
                        set.pendingPost[d].setSample (0, i, 0.5f / (float) (i + d + 1));
                    }

                set.inputs.preFilter[d] = &set.pre[d];
                set.inputs.postFilter[d] = &set.post[d];
                set.inputs.output[d] = &set.out[d];
                set.pending.preFilter[d] = &set.pendingPre[d];
                set.pending.postFilter[d] = &set.pendingPost[d];
            }
        };

        // Gains above and below one, several layers into one input, and a single layer into
        // another. Delay 2 gets no layer at all, so what reaches it comes from the pending sends
        // alone.
        DelaySendGains gains;
        gains.delays[0].pre[0] = 0.5f;
        gains.delays[0].pre[3] = 1.7f;
        gains.delays[0].pre[5] = 0.3f;
        gains.delays[0].post[2] = 2.0f;
        gains.delays[1].pre[3] = 0.0001f; // at the threshold: not mixed
        gains.delays[1].post[4] = 3.99f;
        gains.delays[3].pre[6] = 0.125f;
        gains.delays[3].pre[7] = 0.75f;
        gains.delays[3].post[7] = 0.25f;

        Set stage, alternative;
        fill (stage);
        fill (alternative);

        // The order is fixed: the sum overwrites the inputs, so pending sends taken before it
        // would be lost.
        sumDelayInputs (blockSize, stage.sourcePointers, gains, stage.inputs);
        for (int d = 0; d < numMixDelays; ++d)
        {
            takePendingDelaySends (stage.pendingPre[d], stage.pre[d], blockSize);
            takePendingDelaySends (stage.pendingPost[d], stage.post[d], blockSize);
        }
        // With true as the last argument the pending sends are used up, as the separate stage
        // does.
        mixDelayInputsInOnePass (blockSize, alternative.sourcePointers, gains, alternative.pending, alternative.inputs,
                                 true);

        // Compares the length and the raw bytes of the first channel, which is stricter than == on
        // floats because it separates 0 from -0.
        const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
        {
            return a.getNumSamples() == b.getNumSamples()
                && std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * (size_t) a.getNumSamples()) == 0;
        };

        for (int d = 0; d < numMixDelays; ++d)
        {
            EXPECT_TRUE (same (stage.pre[d], alternative.pre[d])) << d;
            EXPECT_TRUE (same (stage.post[d], alternative.post[d])) << d;
            EXPECT_TRUE (same (stage.out[d], alternative.out[d])) << d;
            // What is left in the pending buffers counts too: the taken part must be zero and the
            // tail beyond the block must be unchanged.
            EXPECT_TRUE (same (stage.pendingPre[d], alternative.pendingPre[d])) << d;
            EXPECT_TRUE (same (stage.pendingPost[d], alternative.pendingPost[d])) << d;
            EXPECT_EQ (stage.inputs.hasInput[d], alternative.inputs.hasInput[d]) << d;
        }

        // A comparison run reads the pending sends and leaves them where they are.
        Set comparison;
        fill (comparison);
        // A copy of the samples, made before the call, so that a change to the original can be
        // noticed.
        const auto pendingBefore = comparison.pendingPost[2];
        mixDelayInputsInOnePass (blockSize, comparison.sourcePointers, gains, comparison.pending, comparison.inputs,
                                 false);
        EXPECT_TRUE (same (comparison.pendingPost[2], pendingBefore));
        // Leaving the pending sends in place must not change the mix: the input equals the one
        // from the run that cleared them.
        EXPECT_TRUE (same (comparison.post[2], alternative.post[2]));
    }
}

// ---------------------------------------------------------------------------------------------
// Processing and sends between delays

class DelayProcessing : public ::testing::Test
{
protected:
    // Runs before each test, so delay memory does not carry over from one to the next. The single
    // 1 at sample 0 comes out 48 samples later, still inside the 64-sample block, so one call is
    // enough to see it.
    void SetUp() override
    {
        line.prepare (48000.0, blockSize);
        line.setDelayTimeMs (1.0f); // 48 samples
        line.setFilterBypassed (true);
        input.assign (blockSize, 0.0f);
        input[0] = 1.0f;
        output.assign (blockSize, 0.0f);
        destination.assign (blockSize, 0.0f);
    }

    // The request borrows the fixture's vectors. They may be refilled at the same size afterwards,
    // but growing them would leave the request with dangling pointers.
    DelayProcessRequest request()
    {
        DelayProcessRequest r;
        r.count = blockSize;
        r.preFilterInput = input.data();
        r.output = output.data();
        r.outputLength = blockSize;
        return r;
    }

    DelayLine line;
    std::vector<float> input, output, destination;
};

TEST_F (DelayProcessing, OutputAndInterSendGains)
{
    auto r = request();
    // Targets 1 and 3 share one destination. Target 3 sits exactly at the threshold and must add
    // nothing, or the comparison with half the output at the end would fail.
    r.targets[1] = { 0.5f, true, destination.data(), blockSize };
    // No destination here, yet the gain is still reported, limited from 9 to 4.
    r.targets[2] = { 9.0f, false, nullptr, 0 };
    r.targets[3] = { 0.0001f, false, destination.data(), blockSize };
    const auto result = processDelayAndInterSend (r, line);

    ASSERT_TRUE (result.processed);
    EXPECT_TRUE (result.hasOutput);
    EXPECT_FLOAT_EQ (result.sendGains[1], 0.5f);
    EXPECT_FLOAT_EQ (result.sendGains[2], 4.0f);

    int peak = 0;
    for (int i = 0; i < blockSize; ++i)
        if (std::abs (output[(size_t) i]) > std::abs (output[(size_t) peak]))
            peak = i;
    // 1 ms at 48 kHz is 48 samples. The tolerance of one allows for a delay that rounds to a
    // neighbouring sample.
    EXPECT_NEAR (peak, 48, 1);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (destination[(size_t) i], 0.5f * output[(size_t) i]);
}

TEST_F (DelayProcessing, UnclampedSendsAndSegments)
{
    auto r = request();
    // Lifts the limit for the samples but not for the report: the destination gets 6 times the
    // output while the result still says 4.
    r.unclampedSends = true;
    r.targets[0] = { 6.0f, false, destination.data(), blockSize };
    // Start inclusive, end exclusive. The second one reaches far past the block and must be cut at
    // sample 64. The impulse at sample 48 falls into the first, so a real signal is sent there.
    const DelaySegment segments[] = { { 40, 50 }, { 60, 500 } };
    r.segments = segments;
    r.numSegments = 2;
    const auto result = processDelayAndInterSend (r, line);
    EXPECT_FLOAT_EQ (result.sendGains[0], 4.0f);

    for (int i = 0; i < blockSize; ++i)
    {
        const bool inside = (i >= 40 && i < 50) || i >= 60;
        ASSERT_FLOAT_EQ (destination[(size_t) i], inside ? 6.0f * output[(size_t) i] : 0.0f) << i;
    }
}

TEST_F (DelayProcessing, ShortOrMissingOutputIsNotProcessed)
{
    auto r = request();
    // One sample short of the count is enough to refuse the whole request, and the output must
    // keep its 3 instead of being partly written.
    r.outputLength = blockSize - 1;
    output.assign (blockSize, 3.0f);
    EXPECT_FALSE (processDelayAndInterSend (r, line).processed);
    EXPECT_EQ (output[0], 3.0f);

    r = request();
    r.output = nullptr;
    EXPECT_FALSE (processDelayAndInterSend (r, line).processed);

    r = request();
    // Zeroing the output still counts as processed but reports no output. The buffer held 3 from
    // above, so the zero at sample 5 must have been written by this call.
    r.zeroOutput = true;
    const auto result = processDelayAndInterSend (r, line);
    EXPECT_TRUE (result.processed);
    EXPECT_FALSE (result.hasOutput);
    EXPECT_EQ (output[5], 0.0f);
}

TEST_F (DelayProcessing, AllocatesNothing)
{
    auto r = request();
    r.targets[1] = { 0.5f, true, destination.data(), blockSize };
    // Everything that may allocate is set up before the counted call, so the count covers just the
    // two functions.
    penfrid::LinearSmoother ramp;
    ramp.reset (48000.0, 0.05f);
    float limiter = 1.0f;
    EXPECT_EQ (allocationcounting::allocationsDuring ([&] {
                   processDelayAndInterSend (r, line);
                   applyDelayOutputLevel (ramp, limiter, 0.001f, output.data(), blockSize);
               }),
               0);
}

// ---------------------------------------------------------------------------------------------
// Output level and limiter

TEST (DelayOutputLevel, RampJumpsWhenItHasNoLengthAndIgnoresTinyChanges)
{
    penfrid::LinearSmoother ramp;
    ramp.currentValue = ramp.targetValue = 1.0f;
    ramp.rampLengthSamples = 4;

    setDelayOutputLevelTarget (ramp, 1.0f + 1.0e-8f);
    EXPECT_EQ (ramp.stepsRemaining, 0);

    // Going from 1 to 0 in 4 steps moves by 0.25 a sample. The ramp steps before it returns, so
    // the first value is 0.75 and not 1.
    setDelayOutputLevelTarget (ramp, 0.0f);
    EXPECT_EQ (ramp.stepsRemaining, 4);
    float values[4];
    for (auto& v : values)
        v = ramp.getNextValue();
    EXPECT_FLOAT_EQ (values[0], 0.75f);
    EXPECT_EQ (values[3], 0.0f); // lands exactly

    // With no length there are no steps to spread the change over, so the current value must take
    // the target immediately.
    ramp.rampLengthSamples = 0;
    setDelayOutputLevelTarget (ramp, 2.0f);
    EXPECT_EQ (ramp.currentValue, 2.0f);
    EXPECT_EQ (ramp.stepsRemaining, 0);
}

TEST (DelayOutputLevel, LimiterHoldsPeaksAtOnceAndRecoversInFiftyMilliseconds)
{
    constexpr double rate = 48000.0;
    // 50 ms are 2400 samples at this rate, which gives a coefficient of about 0.000417: the share
    // of the remaining distance to 1 that the gain regains per sample.
    const auto release = (float) (1.0 - std::exp (-1.0 / (0.05 * rate)));
    penfrid::LinearSmoother ramp;
    ramp.currentValue = ramp.targetValue = 1.0f;
    float limiter = 1.0f;

    std::vector<float> block ((size_t) rate, 0.0f);
    block[0] = 2.0f;
    block[1] = 0.5f;
    applyDelayOutputLevel (ramp, limiter, release, block.data(), (int) block.size());

    EXPECT_FLOAT_EQ (block[0], 1.0f); // held at once
    // The peak of 2 pulls the gain down to 0.5. One sample later it has regained the release share
    // of the missing 0.5, so the input of 0.5 comes out slightly above 0.25.
    EXPECT_NEAR (block[1], 0.5f * (0.5f + 0.5f * release), 1.0e-6f);

    // One time constant (50 ms) after the peak the gain is back at 1 - 0.5 / e.
    std::vector<float> recovery (2401, 0.0f);
    recovery[0] = 2.0f;
    ramp.currentValue = ramp.targetValue = 1.0f;
    // The limiter's gain lives with the caller and carries over between calls, so it has to be set
    // back before a new measurement.
    limiter = 1.0f;
    applyDelayOutputLevel (ramp, limiter, release, recovery.data(), (int) recovery.size());
    EXPECT_NEAR (limiter, 1.0f - 0.5f / std::exp (1.0f), 1.0e-4f);

    // Unity level and gain leave samples bit-exact; a level of 0.5 halves them.
    float samples[3] = { 0.3f, -0.7f, 0.9f };
    // The assignment inside the call puts the gain back to 1 and passes the same variable on by
    // reference.
    applyDelayOutputLevel (ramp, limiter = 1.0f, release, samples, 3);
    EXPECT_EQ (samples[1], -0.7f);
    ramp.currentValue = ramp.targetValue = 0.5f;
    // Works on the samples the call before left untouched: 0.9 times 0.5 gives 0.45.
    applyDelayOutputLevel (ramp, limiter = 1.0f, release, samples, 3);
    EXPECT_FLOAT_EQ (samples[2], 0.45f);
}

// ---------------------------------------------------------------------------------------------
// Delay time

struct TimeCase
{
    // With sync on, the division, its dotted or triplet form and the tempo decide the time. With
    // sync off, freeMs does.
    bool sync;
    int division;
    bool dotted, triplet;
    float bpm, freeMs, expectedMs;
};

class DelayTime : public ::testing::TestWithParam<TimeCase>
{
};

// A synced time is 4 beats halved once per division step: at 120 BPM a beat is 500 ms, so division
// 2 gives 500 ms and division 5 gives 62.5 ms. Dotted multiplies by 1.5 and triplet by 2/3.
// Divisions are held to 0 to 5, and results to 1 to 3000 ms. A free time ignores the dotted flag,
// and NaN becomes 1 ms.
TEST_P (DelayTime, SyncedAndFreeTimes)
{
    const auto& c = GetParam();
    EXPECT_NEAR (delayTimeMs (c.sync, c.division, c.dotted, c.triplet, c.bpm, c.freeMs), c.expectedMs, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, DelayTime,
    ::testing::Values (TimeCase { true, 2, false, false, 120.0f, 0.0f, 500.0f },
                       TimeCase { true, 2, true, false, 120.0f, 0.0f, 750.0f },
                       TimeCase { true, 2, false, true, 120.0f, 0.0f, 333.33334f },
                       TimeCase { true, 2, true, true, 120.0f, 0.0f, 750.0f }, // dotted wins
                       TimeCase { true, 0, false, false, 10.0f, 0.0f, 3000.0f }, // 20 BPM floor, then clamp
                       TimeCase { true, 5, false, false, 120.0f, 0.0f, 62.5f },
                       TimeCase { true, 9, false, false, 120.0f, 0.0f, 62.5f },  // division clamped
                       TimeCase { true, -3, false, false, 240.0f, 0.0f, 1000.0f },
                       TimeCase { false, 2, true, false, 120.0f, 250.0f, 250.0f },
                       TimeCase { false, 0, false, false, 120.0f, 0.0f, 1.0f },
                       TimeCase { false, 0, false, false, 120.0f, 5000.0f, 3000.0f },
                       TimeCase { false, 0, false, false, 120.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f }));

// ---------------------------------------------------------------------------------------------
// Skipped, idle and active

struct StateCase
{
    // Also becomes the suffix of the generated test's name, so it must be unique and made of
    // letters and digits.
    const char* name;
    bool skip, active;
    float level;
    bool wasSkipped, wasIdle;
    // The level at the last update. NaN or infinity means there is none to compare with.
    float lastLevel;
    DelayBlockDecision expected;
    // Off unless a row sets it. When on, skipping an active delay no longer reports it as idle.
    bool skippedIdleFollowsActivity = false;
};

class DelayStateTable : public ::testing::TestWithParam<StateCase>
{
};

// The four fields are checked with EXPECT, so one failing row shows each field that is wrong and
// not just the first.
TEST_P (DelayStateTable, Decision)
{
    const auto& c = GetParam();
    const auto d = decideDelayBlock (c.skip, c.active, c.level, c.wasSkipped, c.wasIdle, c.lastLevel,
                                     c.skippedIdleFollowsActivity);
    EXPECT_EQ (d.resetNow, c.expected.resetNow) << c.name;
    EXPECT_EQ (d.idle, c.expected.idle) << c.name;
    EXPECT_EQ (d.clearOutput, c.expected.clearOutput) << c.name;
    EXPECT_EQ (d.levelUpdate, c.expected.levelUpdate) << c.name;
}

// Outside a skip, a last level of NaN or infinity must count as a change, as in ActiveAfterReset
// and IdleStaying. A plain difference is not enough for NaN, since comparing it with a limit gives
// false.
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float qinf = std::numeric_limits<float>::infinity();

// Entering a skip or idling resets once, and staying there does not reset again. The exception is
// an idle delay at level 0, which resets and clears its output in every block. A skipped delay
// does not update its level, and a change of about 5e-7 is too small to count.
INSTANTIATE_TEST_SUITE_P (
    Table, DelayStateTable,
    ::testing::Values (
        StateCase { "SkipEntering", true, true, 1.0f, false, false, qnan, { true, true, true, false } },
        StateCase { "SkipStaying", true, false, 1.0f, true, true, 0.5f, { false, true, true, false } },
        StateCase { "ActiveUnchanged", false, true, 1.0f, false, false, 1.0f, { false, false, false, false } },
        StateCase { "ActiveChanged", false, true, 1.0f, false, false, 0.5f, { false, false, false, true } },
        StateCase { "ActiveAfterReset", false, true, 1.0f, false, false, qnan, { false, false, false, true } },
        StateCase { "ActiveAfterSkip", false, true, 1.0f, true, true, 1.0f, { false, false, false, false } },
        StateCase { "IdleEntering", false, false, 1.0f, false, false, 1.0f, { true, true, false, false } },
        StateCase { "IdleStaying", false, false, 1.0f, false, true, qinf, { false, true, false, true } },
        StateCase { "IdleSilentEveryBlock", false, false, 0.0f, false, true, 0.0f, { true, true, true, false } },
        StateCase { "IdleSilentLevelChange", false, false, 0.0f, false, false, 1.0f, { true, true, true, true } },
        StateCase { "TinyLevelChange", false, true, 1.0000005f, false, false, 1.0f, { false, false, false, false } },
        StateCase { "SkipActiveFollowingActivity", true, true, 1.0f, false, false, qnan, { true, false, true, false }, true },
        StateCase { "SkipSilentFollowingActivity", true, false, 1.0f, true, true, 1.0f, { false, true, true, false }, true },
        StateCase { "ActiveFollowingActivity", false, true, 1.0f, false, false, 0.5f, { false, false, false, true }, true }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace

// Silence in a delay's output: whether the level ramp moves, the limiter is recovering, the
// level is negative or not a number, the result must be the sample loop's, to the bit.
TEST (DelayOutputLevel, SilenceComesOutAsTheSampleLoopLeavesIt)
{
    struct Case { const char* name; float current, target; int steps; float limiter; float release; };
    // Writing zeros would be wrong for several of these. Zero times a negative level is -0, and
    // zero times NaN is NaN. With the limiter at rest, (1 - 1) times a NaN release still turns its
    // gain into NaN. The moving ramp ends after 50 of the 64 samples, so that block covers both
    // the moving and the settled part.
    const Case cases[] = {
        { "settled, at rest", 0.8f, 0.8f, 0, 1.0f, 0.02f },
        { "ramp moving", 0.8f, 0.2f, 50, 1.0f, 0.02f },
        { "limiter recovering", 0.8f, 0.8f, 0, 0.6f, 0.02f },
        { "negative level", -0.5f, -0.5f, 0, 1.0f, 0.02f },
        { "negative zero level", -0.0f, -0.0f, 0, 1.0f, 0.02f },
        { "level not a number", NAN, NAN, 0, 1.0f, 0.02f },
        { "release not a number", 0.8f, 0.8f, 0, 1.0f, NAN },
    };

    // Bits are needed because NaN does not equal itself and 0 equals -0.
    const auto bitsOf = [] (float x) { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        penfrid::LinearSmoother ramp;
        ramp.currentValue = c.current;
        ramp.targetValue = c.target;
        ramp.stepsRemaining = c.steps;
        // The fields are set directly, so the step has to be worked out here: from 0.8 to 0.2 in
        // 50 steps it is -0.012. Without steps it is 0, which avoids a division by zero.
        ramp.stepSize = c.steps > 0 ? (c.target - c.current) / (float) c.steps : 0.0f;
        auto limiter = c.limiter;
        std::vector<float> samples (64, 0.0f);
        applyDelayOutputLevel (ramp, limiter, c.release, samples.data(), (int) samples.size());

        // The same steps, one sample at a time.
        penfrid::LinearSmoother expectedRamp;
        expectedRamp.currentValue = c.current;
        expectedRamp.targetValue = c.target;
        expectedRamp.stepsRemaining = c.steps;
        // Read from the ramp that has already run, so this relies on the call leaving the step
        // size as it was.
        expectedRamp.stepSize = ramp.stepSize;
        auto expectedLimiter = c.limiter;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            // The order is part of the expected result: the ramp moves first, then the limiter
            // recovers, and the product uses both new values. Silence cannot exceed the limit, so
            // no step that pulls the gain down is needed here.
            const auto v = expectedRamp.getNextValue();
            auto x = 0.0f;
            expectedLimiter += (1.0f - expectedLimiter) * c.release;
            // A gain of exactly 1 leaves the sample alone. NaN differs from 1, so it is multiplied
            // in and reaches the output.
            if (const auto g = expectedLimiter * v; g != 1.0f)
                x *= g;
            ASSERT_EQ (bitsOf (samples[i]), bitsOf (x)) << "sample " << i;
        }

        // The limiter and ramp carry over into the next block, so they must match too, even where
        // the samples are plain zeros.
        EXPECT_EQ (bitsOf (limiter), bitsOf (expectedLimiter));
        EXPECT_EQ (bitsOf (ramp.currentValue), bitsOf (expectedRamp.currentValue));
        EXPECT_EQ (ramp.stepsRemaining, expectedRamp.stepsRemaining);
    }
}
