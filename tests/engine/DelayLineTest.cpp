/*
 * Drives a delay line through its setters and process, then checks the output samples and the
 * state read back through getters. Most tests compare with values worked out by hand from the
 * sample rate, such as 44.1 samples for 1 ms at 44.1 kHz. The last test instead runs two lines
 * side by side, one free to skip silent blocks and one made to loop, and compares them bit for
 * bit. Order matters throughout: a line is prepared before it processes, and the first delay time
 * after a reset applies at once while later ones crossfade.
 */
#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
/** A prepared line that passes its input straight into the delay: no filter, no feedback. */
DelayLine plainLine (double rate = 44100.0, int blockSize = 512)
{
    DelayLine line;
    line.prepare (rate, blockSize);
    // The filter is bypassed so that tests can predict output from delay arithmetic alone.
    line.setFilterBypassed (true);
    return line;
}

// Feeds the first input and passes null for the second. The output starts at -1, so a sample that
// process leaves unwritten shows up in the comparison instead of passing for silence.
std::vector<float> run (DelayLine& line, const std::vector<float>& input)
{
    std::vector<float> out (input.size(), -1.0f);
    line.process (input.data(), nullptr, out.data(), (int) input.size());
    return out;
}
} // namespace

TEST (DelayLine, SettersClampTimeFeedbackAndFilterFrequency)
{
    // At 44.1 samples per millisecond the range of 1 to 3000 ms is 44.1 to 132300 samples. Zero,
    // negative and NaN times land on the lower end, and 5000 ms lands on the upper.
    struct Case { float ms; float expectedSamples; };
    for (const auto& c : { Case { 0.0f, 44.1f }, Case { -5.0f, 44.1f }, Case { 5000.0f, 132300.0f },
                           Case { 100.0f, 4410.0f }, Case { NAN, 44.1f } })
    {
        SCOPED_TRACE (c.ms);
        auto line = plainLine();
        line.setDelayTimeMs (c.ms); // the first time after a reset applies at once
        EXPECT_FALSE (line.getDelayCore().isCrossfading());
        EXPECT_NEAR (line.getDelayCore().getCurrentDelay(), c.expectedSamples, 0.01f);
    }

    // Reused below for frequencies, where the stored value is the ramp's target. Feedback is held
    // to 0 to 1.2 with NaN stored as 0, and frequency to 20 to 20000 Hz.
    struct Gain { float in, stored; };
    for (const auto& c : { Gain { 2.0f, 1.2f }, Gain { -1.0f, 0.0f }, Gain { 0.7f, 0.7f }, Gain { NAN, 0.0f } })
    {
        // The line is left unprepared here, so the setters must clamp and store without a sample
        // rate.
        DelayLine line;
        line.setFeedback (c.in);
        EXPECT_EQ (line.getFeedback(), c.stored);
    }

    for (const auto& c : { Gain { 10.0f, 20.0f }, Gain { 30000.0f, 20000.0f }, Gain { 440.0f, 440.0f } })
    {
        DelayLine line;
        line.setFilterFrequency (c.in);
        // The target is read because the frequency glides: the current value reaches it only as
        // blocks are processed.
        EXPECT_EQ (line.getRamp (DelayLine::filterFrequencyRamp).getTargetValue(), c.stored);
    }
}

TEST (DelayLine, FilterFrequencyIsLimitedToHalfTheRateWhileProcessing)
{
    DelayLine line;
    // Half of this rate is 16000 Hz, below the setter's own 20000 Hz ceiling, so the limit seen
    // here has to come from processing. Ten blocks of 256 give 2560 samples, enough to finish the
    // 1600-sample ramp.
    line.prepare (32000.0, 256);
    line.setFilterFrequency (30000.0f);

    std::vector<float> in (256, 0.0f), out (256);
    for (int block = 0; block < 10; ++block) // 50 ms ramp = 1600 samples
        line.process (in.data(), nullptr, out.data(), 256);

    EXPECT_EQ (line.getFilterFrequency(), 16000.0f);
    // The one-pole coefficient is 1 - exp(-2 pi f / rate). With f at half the rate this is 1 -
    // exp(-pi), about 0.957.
    EXPECT_FLOAT_EQ (line.getFilterCoefficient(), 1.0f - std::exp (-6.2831855f * 16000.0f / 32000.0f));

    // Bypassing clears the state; the type picks the high-pass.
    line.setFilterType (1);
    EXPECT_TRUE (line.isHighPass());
    line.setFilterType (3);
    EXPECT_FALSE (line.isHighPass());
}

TEST (DelayLine, PreparationSizesTheCoreAndTheCrossfade)
{
    DelayLine line;
    EXPECT_EQ (line.getChannelCount(), 2);
    line.prepare (44100.0, 128);

    EXPECT_EQ (line.getChannelCount(), 12);
    // 3000 ms at 44.1 kHz is 132300 samples, plus one more slot. The crossfade length below is 20
    // ms, 882 samples.
    EXPECT_EQ (line.getDelayCore().getSize(), 132301);
    EXPECT_EQ (line.getDelayCore().getCrossfadeLength(), 882);
    EXPECT_EQ (line.getPreparedBlockSize(), 128);
    // 2205 samples are 50 ms, the time constant with which the limiter's gain recovers.
    EXPECT_FLOAT_EQ (line.getLimiterReleaseCoefficient(), (float) (1.0 - std::exp (-1.0 / 2205.0)));
    EXPECT_EQ (line.getLimiterGain(), 1.0f);

    // Preparing must leave the ramps settled, so that the first block does not glide in from old
    // values.
    for (int r = 0; r < DelayLine::numRamps; ++r)
        EXPECT_FALSE (line.getRamp (r).isSmoothing());
}

TEST (DelayLine, ATimeChangeCrossfadesWithARaisedCosine)
{
    auto line = plainLine (44100.0, 4096);
    line.setDelayTimeMs (100.0f);

    // A ramp input makes the output read back the effective delay: y = i - d.
    std::vector<float> ramp (4096);
    // The counter runs on across blocks, so the input is one unbroken line. Its values stay far
    // below 2^24, where floats still hold whole numbers exactly.
    float t = 0.0f;
    auto next = [&]
    {
        for (auto& v : ramp)
            v = t++;
        return run (line, ramp);
    };

    // Three blocks are 12288 samples, more than the 8820 that the 200 ms read needs. With less
    // history the older read would return silence and not the ramp.
    for (int block = 0; block < 3; ++block) // more than 200 ms of history
        next();

    line.setDelayTimeMs (100.0f + 0.0005f / 44.1f); // under a thousandth of a sample
    EXPECT_FALSE (line.getDelayCore().isCrossfading());

    line.setDelayTimeMs (200.0f);
    EXPECT_TRUE (line.getDelayCore().isCrossfading());

    // Taken before the next block advances the counter, so that output sample k belongs to input
    // value start + k.
    const auto start = t;
    const auto out = next();
    constexpr int n = 882;

    for (int k : { 0, 1, 200, 441, 700, 881 })
    {
        // The weight c rises from 0 to 1 over the fade. Because the input is a straight line,
        // mixing the two reads equals one read at the mixed delay: halfway, at k = 441, c is 0.5
        // and the delay is 6615 samples.
        const double c = (1.0 - std::cos (3.14159265358979 * k / n)) / 2.0;
        const double expectedDelay = 4410.0 * (1.0 - c) + 8820.0 * c;
        EXPECT_NEAR (out[(size_t) k], (start + k) - expectedDelay, 0.05) << k;
    }

    // Sample 882 is the first one past the fade and must come purely from the new delay.
    EXPECT_NEAR (out[n], (start + n) - 8820.0f, 0.01f);
    EXPECT_FALSE (line.getDelayCore().isCrossfading());

    // After a reset the next time applies at once.
    line.reset();
    line.setDelayTimeMs (50.0f);
    EXPECT_FALSE (line.getDelayCore().isCrossfading());
    EXPECT_NEAR (line.getDelayCore().getCurrentDelay(), 2205.0f, 0.01f);
}

TEST (DelayLine, ProcessesOnlyThePreparedBlockAndZeroesTheTail)
{
    auto line = plainLine (44100.0, 64);
    line.setDelayTimeMs (1.0f);

    // The request is for 100 samples although the line was prepared for 64. The -1 filling proves
    // that the tail is really written with zeros and not just left alone.
    std::vector<float> in (100, 1.0f), out (100, -1.0f);
    line.process (in.data(), nullptr, out.data(), 100);

    for (int i = 64; i < 100; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;

    // 44.1 samples of delay: the first input arrives between samples 44 and 45.
    EXPECT_EQ (out[43], 0.0f);
    EXPECT_NEAR (out[46], 1.0f, 1.0e-6f);

    // Null inputs are silence, a null output does nothing.
    line.reset();
    line.process (nullptr, nullptr, out.data(), 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);
    // No expectation follows: returning normally from the call is the check.
    line.process (in.data(), in.data(), nullptr, 64);
}

TEST (DelayLine, TheLimiterKeepsTheFeedbackAtUnity)
{
    auto line = plainLine (44100.0, 512);
    line.setDelayTimeMs (1.0f);
    // 1.2 is the highest feedback the setter accepts. With a constant input on both inputs, the
    // loop would keep growing if nothing held it.
    line.setFeedback (1.2f);

    std::vector<float> in (512, 1.0f), out (512);
    float largest = 0.0f;

    for (int block = 0; block < 200; ++block)
    {
        line.process (in.data(), in.data(), out.data(), 512);
        largest = std::max (largest, std::abs (line.getFeedbackSample()));
        ASSERT_LE (std::abs (line.getFeedbackSample()), 1.0f) << block;
        ASSERT_TRUE (std::isfinite (out[511]));
    }

    // The feedback must also come close to one, so a limiter that simply turned it far down would
    // fail.
    EXPECT_GT (largest, 0.99f);
    EXPECT_LT (line.getLimiterGain(), 1.0f);

    line.reset();
    EXPECT_EQ (line.getFeedbackSample(), 0.0f);
    EXPECT_EQ (line.getLimiterGain(), 1.0f);
}

TEST (DelayLine, LowAndHighPassSplitTheInput)
{
    // Low-pass plus high-pass of the same input and frequency gives the input back.
    std::vector<float> in (512);
    // The slow sine lies mostly in the low-pass and the alternating half step mostly in the
    // high-pass, so both outputs carry a real part of the signal.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.05f * (float) i) + (i % 2 == 0 ? 0.5f : -0.5f);

    std::vector<float> low, high;
    for (int type : { 0, 1 })
    {
        DelayLine line;
        line.prepare (44100.0, 512);
        line.setDelayTimeMs (1.0f);
        line.setFilterType (type);
        // Both lines get the same calls, so their frequency is the same at each sample and the sum
        // holds even during a glide.
        line.setFilterFrequency (1000.0f);
        (type == 0 ? low : high) = run (line, in);
    }

    // The delay of 44.1 samples falls between two inputs, weighted 0.9 and 0.1. Starting at 50
    // keeps clear of the onset.
    for (size_t i = 50; i < 512; ++i)
        ASSERT_NEAR (low[i] + high[i], in[i - 44] * 0.9f + in[i - 45] * 0.1f, 1.0e-4f) << i;

    DelayLine line;
    line.prepare (44100.0, 512);
    run (line, in);
    EXPECT_NE (line.getFilterState(), 0.0f);
    // The state must drop to zero in the setter itself, since no block is processed before the
    // next check.
    line.setFilterBypassed (true);
    EXPECT_EQ (line.getFilterState(), 0.0f);
}

namespace
{
// Comparing bits tells 0 from -0, which == treats as equal. The copy through memcpy reads the bits
// without breaking the aliasing rules.
uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** One block's input: a burst of a sine in the blocks listed, else the given silence. */
struct SilenceCase
{
    const char* name;
    std::function<void (DelayLine&)> setUp;
    // May be null. It is applied to both lines before the block, so that they see the same changes
    // at the same time.
    std::function<void (DelayLine&, int block)> beforeBlock;
    std::vector<int> burstBlocks;
    // A negative zero is silent to the ear but has a set sign bit, and a block of it does not
    // count as skippable.
    float silence;
    float burstLevel;
    double rate = 1000.0; // a memory of 3001 samples: clear within 12 blocks
    // True if the case must skip more than ten blocks, false if it must skip none.
    bool skips = true;
};
} // namespace

// A silent line on silent input skips its sample loop; everything it hands out and keeps must
// be what the loop would have given, whether the line is ringing out, gliding, crossfading or
// has its limiter recovering, and a tail must keep it in the loop until the memory is clear.
TEST (DelayLine, ASilentLineGivesWhatTheSampleLoopGives)
{
    constexpr int block = 256, blocks = 40;
    // In the first case the line clears well before block 30, so the second burst must wake it
    // from skipping. In the last one the feedback of 1 keeps the burst circulating, so the line
    // must stay in its loop to the end.
    const SilenceCase cases[] = {
        { "a tail rings out", [] (DelayLine& l) { l.setDelayTimeMs (300.0f); l.setFilterBypassed (true); },
          nullptr, { 0, 30 }, 0.0f, 0.8f },
        { "glide and new time while silent",
          [] (DelayLine& l) { l.setDelayTimeMs (100.0f); l.setFilterFrequency (200.0f); },
          [] (DelayLine& l, int b)
          {
              // At 48 kHz a 20 ms fade takes 960 samples and a 50 ms glide 2400, so the glide
              // begun in block 3 runs on into block 12. Skipped blocks must move both forward
              // exactly as the loop would. The changes in block 20 are still under way when the
              // burst arrives in block 21.
              if (b == 3) { l.setFilterFrequency (50.0f); l.setDelayTimeMs (700.0f); }
              if (b == 20) { l.setDelayTimeMs (40.0f); l.setFilterFrequency (400.0f); }
          },
          { 21 }, 0.0f, 0.5f, 48000.0 }, // fades and glides longer than a block
        { "limiter recovering", [] (DelayLine& l) { l.setDelayTimeMs (10.0f); l.setFeedback (1.2f); l.setFilterBypassed (true); },
          [] (DelayLine& l, int b) { if (b == 2) l.setFeedback (0.0f); }, { 0, 1 }, 0.0f, 3.0f },
        { "high-pass, feedback after the filter",
          [] (DelayLine& l) { l.setFilterType (1); l.setFeedbackBypassesFilter (true); l.setFeedback (0.4f); l.setDelayTimeMs (5.0f); },
          nullptr, { 4 }, 0.0f, 1.0f },
        { "negative zeros", [] (DelayLine& l) { l.setFilterType (1); l.setDelayTimeMs (2.0f); }, nullptr, {}, -0.0f, 0.0f,
          1000.0, false },
        { "ringing on at full feedback", [] (DelayLine& l) { l.setDelayTimeMs (7.0f); l.setFeedback (1.0f); l.setFilterBypassed (true); },
          nullptr, { 0 }, 0.0f, 0.7f, 1000.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayLine skipping, looping;
        // This line is the reference: it goes through its sample loop even when it could skip.
        looping.setSilentBlocksSkipped (false);

        for (auto* line : { &skipping, &looping })
        {
            line->prepare (c.rate, block);
            c.setUp (*line);
        }

        int skipped = 0;

        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> input ((size_t) block, c.silence);
            const bool burst = std::find (c.burstBlocks.begin(), c.burstBlocks.end(), b) != c.burstBlocks.end();
            if (burst)
                for (int i = 0; i < block; ++i)
                    input[(size_t) i] = c.burstLevel * (float) std::sin (0.3 * i);

            if (c.beforeBlock)
            {
                c.beforeBlock (skipping, b);
                c.beforeBlock (looping, b);
            }

            // Counted before the block runs, because isSilent describes what the previous blocks
            // left behind. The line does not report a skip, so the count is drawn from its
            // conditions: silent memory, no burst and an input of positive zeros.
            skipped += skipping.isSilent() && ! burst && bitsOf (c.silence) == 0 ? 1 : 0;
            const auto fromSkipping = run (skipping, input), fromLooping = run (looping, input);

            for (int i = 0; i < block; ++i)
                ASSERT_EQ (bitsOf (fromSkipping[(size_t) i]), bitsOf (fromLooping[(size_t) i])) << "block " << b << " sample " << i;

            // From here on the kept state is compared, not the sound. A difference here might only
            // be heard blocks later, once a signal returns.
            ASSERT_EQ (skipping.isSilent(), looping.isSilent()) << "block " << b;
            ASSERT_EQ (bitsOf (skipping.getLimiterGain()), bitsOf (looping.getLimiterGain())) << "block " << b;
            ASSERT_EQ (bitsOf (skipping.getFilterFrequency()), bitsOf (looping.getFilterFrequency())) << "block " << b;
            ASSERT_EQ (bitsOf (skipping.getFilterCoefficient()), bitsOf (looping.getFilterCoefficient())) << "block " << b;
            ASSERT_EQ (bitsOf (skipping.getFilterState()), bitsOf (looping.getFilterState())) << "block " << b;
            ASSERT_EQ (bitsOf (skipping.getFeedbackSample()), bitsOf (looping.getFeedbackSample())) << "block " << b;
            ASSERT_EQ (skipping.getDelayCore().isCrossfading(), looping.getDelayCore().isCrossfading()) << "block " << b;
            ASSERT_EQ (skipping.getDelayCore().getCurrentDelay(), looping.getDelayCore().getCurrentDelay()) << "block " << b;

            // What was just written is still in the memory.
            if (burst && c.burstLevel != 0.0f)
                EXPECT_FALSE (skipping.isSilent()) << "block " << b;
        }

        // Without this count the test would also pass if skipping never happened, since both lines
        // would then run the same loop.
        if (c.skips)
            EXPECT_GT (skipped, 10) << "skipped blocks";
        else
            EXPECT_EQ (skipped, 0);
    }
}
