/*
 * Checks how a BlurLayer records and plays, largely by exact float comparison. For Blur capture,
 * BlurModel copies the loops and then steps through the input one sample at a time, while
 * recordBlur feeds the layer in blocks; both must arrive at the same output and state. The impact
 * tests treat the loops as one long buffer laid end to end, which is written once through and read
 * back at a fractional phase. A layer gets its maximum block size before it records, and its
 * content flag before playback is expected to sound.
 */
#include "BlurLayerTesting.h"

#include "engine/LinearSmoother.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <numeric>

using namespace blurtest;

namespace
{
std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v;

    for (int i = 0; i < n; ++i)
        v.push_back (random.nextFloat() * 2.0f - 1.0f);

    return v;
}

/** Eight independent circular buffers: what Blur capture must do to the loops. */
struct BlurModel
{
    std::vector<std::vector<float>> loops;
    std::vector<int> positions;

    // Copies the samples and write positions as they are now, so build the model before the layer
    // processes the input that step() will repeat.
    explicit BlurModel (const BlurLayer& layer)
    {
        for (int k = 0; k < numBlurNodes; ++k)
        {
            loops.push_back (loopSamples (layer, k));
            positions.push_back (layer.getNode (0, k)->position);
        }
    }

    /** Returns the sum of the loops before the input went in. */
    float step (float scaledInput)
    {
        float sum = 0.0f;

        for (size_t k = 0; k < loops.size(); ++k)
        {
            auto& p = positions[k];
            const auto old = loops[k][(size_t) p];
            // The old sample is taken before the input is added on top, so an input is first heard
            // when its loop comes round again.
            loops[k][(size_t) p] = old + scaledInput;
            // Each position wraps at the size of its own loop, so the loops drift against each
            // other.
            p = (p + 1) % (int) loops[k].size();
            // Adding in node order matters: float sums round differently in another order, and the
            // tests compare for equality.
            sum = k == 0 ? old : sum + old;
        }

        return sum;
    }
};

void recordBlur (BlurLayer& layer, const std::vector<float>& input, std::vector<float>& output, int blockSize)
{
    output.assign (input.size(), 0.0f);

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The last block may be short: 5000 samples in blocks of 512 end with one of 392.
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        layer.recordBlurBlock (in, out, 1, n);
    }
}
} // namespace

TEST (BlurCapture, RecordingAddsIntoEveryLoopAndMonitorsTheOldSum)
{
    // 512 is the most the layer is prepared for. 37 makes loops wrap at uneven places inside a
    // block and leaves a last block of 5.
    for (int blockSize : { 1, 37, 512 })
    {
        SCOPED_TRACE (testing::Message() << "block " << blockSize);
        BlurLayer layer;
        layer.setMaximumBlockSize (512);
        layer.setLevel (0.8f);

        // Long enough for every loop to wrap more than twice.
        const auto input = noise (5000, 1);
        BlurModel model (layer);
        std::vector<float> output;
        recordBlur (layer, input, output, blockSize);

        // The 0.032 scales what is stored and the level only what is heard. step() also writes, so
        // it must run exactly once per sample.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (output[i], 0.8f * model.step (input[i] * 0.032f)) << "sample " << i;

        // Valid only now that the loop above has taken the model through the whole input.
        for (int k = 0; k < numBlurNodes; ++k)
        {
            EXPECT_EQ (loopSamples (layer, k), model.loops[(size_t) k]) << "node " << k;
            EXPECT_EQ (layer.getNode (0, k)->position, model.positions[(size_t) k]);
        }
    }
}

TEST (BlurCapture, PlayingLeavesTheLoopsCirculatingUnchanged)
{
    BlurLayer layer;
    layer.setMaximumBlockSize (256);
    std::vector<float> output;
    recordBlur (layer, noise (3000, 2), output, 256);
    layer.setHasContent (0, true);
    layer.setTransportMode (1.0f);
    layer.setLevel (0.5f);

    std::vector<std::vector<float>> before;

    for (int k = 0; k < numBlurNodes; ++k)
        before.push_back (loopSamples (layer, k));

    BlurModel model (layer);
    const auto input = noise (2000, 3);
    recordBlur (layer, input, output, 256);

    // A step of 0 moves the positions but leaves the samples as they are, so the new noise may not
    // be heard.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], 0.5f * model.step (0.0f)) << "sample " << i;

    for (int k = 0; k < numBlurNodes; ++k)
        EXPECT_EQ (loopSamples (layer, k), before[(size_t) k]);
}

TEST (BlurCapture, EmptyPlayingLayerIsSilent)
{
    BlurLayer layer;
    layer.setMaximumBlockSize (64);
    layer.setTransportMode (1.0f);

    std::vector<float> output (64, 9.0f);
    recordBlur (layer, noise (64, 4), output, 64);

    for (auto v : output)
        EXPECT_EQ (v, 0.0f);

    // The noise must not have been stored either, since a playing layer takes no input.
    for (int k = 0; k < numBlurNodes; ++k)
        for (auto v : loopSamples (layer, k))
            ASSERT_EQ (v, 0.0f);
}

TEST (BlurCapture, LevelRampsPerSampleThroughTheSmoother)
{
    BlurLayer layer;
    layer.setMaximumBlockSize (512);
    penfrid::LinearSmoother smoother;
    // With both values equal the smoother starts settled at 1, so setLevel (0.0f) later begins a
    // ramp from there.
    smoother.currentValue = smoother.targetValue = 1.0f;
    layer.attachLevelSmoother (1000.0, 0.1f, &smoother); // 100 steps

    std::vector<float> output;
    recordBlur (layer, std::vector<float> (2000, 1.0f), output, 512);
    layer.setHasContent (0, true);
    layer.setTransportMode (1.0f);

    BlurModel model (layer);
    layer.setLevel (0.0f);
    // The 100-step ramp ends inside the first block of 128, and the remaining samples must stay at
    // 0.
    recordBlur (layer, std::vector<float> (200, 0.0f), output, 128);

    // A smoother of its own supplies the expected level, because the attached one has already been
    // advanced by the recording.
    penfrid::LinearSmoother expectedLevel;
    expectedLevel.reset (1000.0, 0.1f);
    expectedLevel.currentValue = expectedLevel.targetValue = 1.0f;
    expectedLevel.setTargetValue (0.0f);

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], expectedLevel.getNextValue() * model.step (0.0f)) << "sample " << i;

    EXPECT_EQ (output.back(), 0.0f);
}

TEST (ImpactCapture, WritesOnceThroughTheLoopsAndWrapsOntoTheStart)
{
    BlurLayer layer;
    layer.setMaximumBlockSize (512);
    layer.setLevel (0.5f);
    const auto total = layer.getTotalLength();

    // Five samples more than all the loops hold together, so the capture runs over the end onto
    // its start.
    std::vector<float> input ((size_t) total + 5);
    std::iota (input.begin(), input.end(), 1.0f);

    std::vector<float> output (input.size());

    for (size_t start = 0; start < input.size(); start += 300)
    {
        const auto n = (int) std::min ((size_t) 300, input.size() - start);
        layer.recordImpactBlock (input.data() + start, output.data() + start, n);
    }

    // Unlike Blur capture, the monitor here is the input itself times the level, not the old loop
    // contents.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], input[i] * 0.5f);

    // Not scaled by the input gain; the last five land on the first five.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (layer.getSampleAt (i), (float) (i + 1) + (float) (total + i + 1));

    EXPECT_EQ (layer.getSampleAt (5), 6.0f);
    EXPECT_EQ (layer.getSampleAt (total - 1), (float) total);
    // Indices wrap both ways: total + 5 is sample 5 again, and -1 is the last sample.
    EXPECT_EQ (layer.getSampleAt (total + 5), layer.getSampleAt (5));
    EXPECT_EQ (layer.getSampleAt (-1), (float) total);

    // Node boundaries follow the concatenation, and each node remembers its last write.
    const auto length0 = layer.getNode (0, 0)->length;
    EXPECT_EQ (layer.getNode (0, 1)->data[0], (float) (length0 + 1));
    // The position is the index last written, not the next one: the five wrapped samples went to 0
    // to 4.
    EXPECT_EQ (layer.getNode (0, 0)->position, 4);
    EXPECT_EQ (layer.getNode (0, 7)->position, layer.getNode (0, 7)->length - 1);
}

TEST (ImpactRead, PlaysOnceWithInterpolationThenSilence)
{
    BlurLayer layer;
    const auto total = layer.getTotalLength();
    std::vector<float> ramp ((size_t) total);
    // Sample i holds the value i, so an output at level 1 directly shows the position it was read
    // from.
    std::iota (ramp.begin(), ramp.end(), 0.0f);
    layer.setMaximumBlockSize (512);
    captureImpact (layer, ramp);

    std::vector<float> out (512, 9.0f);
    float* channels[] = { out.data() };
    double phase = 0.0;

    // Without content nothing plays.
    layer.renderImpact (channels, 1, 512, nullptr, 0.0, &phase, 1.0f);
    // Silence is written over the old 9, not merely skipped, and the phase stays where it was.
    EXPECT_EQ (out[100], 0.0f);
    EXPECT_EQ (phase, 0.0);

    layer.setHasContent (0, true);
    layer.renderImpact (channels, 1, 512, nullptr, 10.0, &phase, 0.5f);
    EXPECT_EQ (out[0], 5.0f);
    // Null rates advance by one sample each, so the last read is at 10 + 511 = 521.
    EXPECT_EQ (out[511], 0.5f * 521.0f);
    EXPECT_EQ (phase, 512.0);

    // Half speed interpolates; the sign of the rate does not matter.
    std::vector<float> rates (512, -0.5f);
    phase = 0.0;
    layer.renderImpact (channels, 1, 4, rates.data(), 100.0, &phase, 1.0f);
    EXPECT_EQ (out[0], 100.0f);
    EXPECT_EQ (out[1], 100.5f);
    EXPECT_EQ (out[3], 101.5f);
    // Four steps of half a sample; the phase leaves out the start offset of 100.
    EXPECT_EQ (phase, 2.0);

    // The start offset wraps; the last sample interpolates towards the first.
    phase = 0.0;
    std::fill (rates.begin(), rates.end(), 0.5f);
    layer.renderImpact (channels, 1, 2, rates.data(), (double) (2 * total - 1), &phase, 1.0f);
    EXPECT_EQ (out[0], (float) (total - 1));
    // The offset wraps to total - 1. Half a step on, the read lies midway between that sample and
    // sample 0, which holds 0.
    EXPECT_EQ (out[1], 0.5f * (float) (total - 1));

    // Once the phase reaches the total length the pass is over and the phase stays put.
    phase = (double) total - 2.0;
    std::fill (out.begin(), out.end(), 9.0f);
    layer.renderImpact (channels, 1, 8, nullptr, 0.0, &phase, 1.0f);
    EXPECT_EQ (out[0], (float) (total - 2));
    EXPECT_EQ (out[1], (float) (total - 1));

    for (int i = 2; i < 8; ++i)
        EXPECT_EQ (out[(size_t) i], 0.0f);

    EXPECT_EQ (phase, (double) total);
    EXPECT_EQ (out[8], 9.0f); // beyond the count: untouched

    // A broken phase ends the pass instead of reading anywhere.
    phase = std::numeric_limits<double>::quiet_NaN();
    layer.renderImpact (channels, 1, 4, nullptr, 0.0, &phase, 1.0f);
    EXPECT_EQ (out[0], 0.0f);
}

// The read finds its loops once per block; across every boundary between two loops, and over
// the end onto the start, it must still read the samples getSampleAt names.
TEST (ImpactRead, ReadsAcrossEveryLoopBoundaryWhatGetSampleAtHolds)
{
    BlurLayer layer;
    const auto total = layer.getTotalLength();
    std::vector<float> material ((size_t) total);
    for (int i = 0; i < total; ++i)
        material[(size_t) i] = (float) std::sin (0.01 * i) + 0.001f * (float) (i % 7);
    layer.setMaximumBlockSize (512);
    captureImpact (layer, material);
    layer.setHasContent (0, true);

    const double rate = 1.37;
    std::vector<float> rates (512, (float) rate), out (512);
    float* channels[] = { out.data() };

    for (int k = 0; k < sablor::numBlurNodes; ++k)
    {
        // Adds up the lengths of loops 0 to k. For the last loop this is the total, so that read
        // runs onto the start.
        int boundary = 0;
        for (int j = 0; j <= k; ++j)
            boundary += layer.getNode (0, j)->length;

        SCOPED_TRACE ("after loop " + std::to_string (k));
        // At 1.37 per sample the boundary is reached after about 220 of the 512 samples, which
        // leaves the rest for the loop behind it.
        const auto start = (double) boundary - 300.25;
        double phase = 0.0;
        layer.renderImpact (channels, 1, 512, rates.data(), start, &phase, 1.0f);

        double expectedPhase = 0.0;
        for (int i = 0; i < 512; ++i)
        {
            auto p = std::fmod (expectedPhase + start, (double) total);
            const auto f = std::floor (p);
            // The neighbour of the last sample has index total, which getSampleAt wraps to 0.
            const auto a = (double) layer.getSampleAt ((int) f), b = (double) layer.getSampleAt ((int) f + 1);
            // Worked out in double and rounded to float once, since the equality check leaves no
            // room for another order of rounding.
            ASSERT_EQ (out[(size_t) i], (float) ((b - a) * (p - f) + a)) << "sample " << i;
            // The layer receives the rate as a float, so the phase must grow by the rounded value;
            // adding the double 1.37 would drift away from it.
            expectedPhase += (double) (float) rate;
        }
    }
}
