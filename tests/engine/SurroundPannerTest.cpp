/*
 * Exercises a panner that spreads input channels over the main speakers of a channel layout, by
 * rendering short blocks and comparing samples, published gain rows and scene state with known
 * numbers. Most tests go through a rig: placing an input writes to the scene's edit copy, a commit
 * makes that copy live, and a processed block turns live positions into gain targets and adds the
 * sound into the outputs. Masks, offset, extent and input level sit outside the edit copy and act
 * without a commit. The sources hold a steady 1.0 unless a test refills them, so an output sample
 * reads directly as a gain. Other tests run a second thread against the panner to check that
 * commits, layout requests and gain rows arrive whole.
 */
#include "engine/SurroundPanner.h"

#include "AllocationCounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace sablor;

namespace
{
// Twelve is both the channel count of 7.1.4, the widest layout rendered here, and the panner's
// input limit, so loops over the buffers also serve as loops over inputs.
constexpr int numBuffers = 12;

/** A panner, its scene and twelve source and output buffers, as the output stage holds them. */
struct Rig
{
    // The rate is set before the scene is reset because the smoother coefficients kept in the
    // scene depend on the rate: 10 ms at 44100 Hz gives exp(-1/441). The sources start silent, so
    // an input that is active but was not placed adds nothing.
    explicit Rig (ChannelLayoutType type, double rate = 48000.0, int block = 256)
        : blockSize (block)
    {
        panner.setSampleRateAndBlockSize (rate, block);
        panner.setChannelLayout (makeChannelLayoutInfo (type));
        panner.resetScene (scene, 0);
        for (int i = 0; i < numBuffers; ++i)
        {
            sources[i].assign (block, 0.0f);
            outputs[i].assign (block, 0.0f);
        }
    }

    /** Input i reads source i, holds a steady 1.0 and sits at (x, y, z). */
    void place (int input, float x, float y, float z = 0.0f)
    {
        // The count grows and does not shrink here. Placing input 5 after input 0 therefore also
        // activates inputs 1 to 4, which are enabled after a reset but read silent sources.
        if (activeInputs <= input)
            activeInputs = input + 1;
        panner.setActiveInputCount (scene, activeInputs);
        // These setters write to the edit copy, so a test must call commitInputs before a block
        // can hear the placement.
        panner.setInputChannel (scene, input, input);
        panner.setInputPosition (scene, input, x, y, z);
        panner.setInputEnabled (scene, input, true);
        // The source is overwritten with 1.0 on each call. A test that wants other samples has to
        // fill them in after placing the input.
        sources[input].assign (blockSize, 1.0f);
    }

    // Clears the outputs first, because the panner adds to what the buffers already hold. Without
    // that, successive blocks would pile up and a sample would no longer equal a gain.
    void run (int numOutputs = numBuffers, int numSamples = -1)
    {
        for (auto& o : outputs)
            std::fill (o.begin(), o.end(), 0.0f);
        process (numOutputs, numSamples);
    }

    // Leaves the outputs as they are, for tests that check the adding itself. A negative sample
    // count stands for the whole block, while 0 is passed on as a real empty block.
    void process (int numOutputs = numBuffers, int numSamples = -1)
    {
        const float* in[numBuffers];
        float* out[numBuffers];
        for (int i = 0; i < numBuffers; ++i)
        {
            // A null pointer models a source channel that has no buffer in this block.
            in[i] = sourceMissing[i] ? nullptr : sources[i].data();
            out[i] = outputs[i].data();
        }
        panner.process (in, numBuffers, out, numOutputs, numSamples < 0 ? blockSize : numSamples, scene);
    }

    /** Runs until every glide has settled (a second of audio). */
    void settle()
    {
        // Two hundred blocks of 256 samples at 48000 Hz last about 1.07 s. Rigs with smaller
        // blocks get less: 37 samples give about 154 ms, which is still some 15 time constants of
        // the 10 ms glide.
        for (int b = 0; b < 200; ++b)
            run();
    }

    // The first sample shows where a glide starts and the last where it has got to by the end of
    // the block. A settled block has the same value in both.
    float first (int channel) const { return outputs[channel].front(); }
    float last (int channel) const { return outputs[channel].back(); }

    SurroundPanner panner;
    // Holds the edit and live inputs, masks, transform and smoothers, so the state of a glide
    // carries over from block to block here and can be read directly by the tests.
    SurroundPannerScene scene;
    int blockSize;
    // One more than the highest input index placed so far.
    int activeInputs = 0;
    std::vector<float> sources[numBuffers];
    std::vector<float> outputs[numBuffers];
    // Indexed by source channel, which equals the input index for inputs set up through place().
    bool sourceMissing[numBuffers] = {};
};

const ChannelLayoutInfo::Speaker& speaker (ChannelLayoutType type, int index)
{
    // Static storage keeps the returned reference valid after the call. A later call for the same
    // layout rewrites its entry with freshly made values.
    static ChannelLayoutInfo infos[numChannelLayoutTypes];
    auto& info = infos[static_cast<int> (type)];
    info = makeChannelLayoutInfo (type);
    return info.speakers[index];
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Gain law

struct GainCase
{
    // Doubles as the suffix of the generated test name, so it must be unique in the table and use
    // characters that GoogleTest accepts in names.
    const char* name;
    ChannelLayoutType layout;
    float x, y, z;
    // May be shorter than the number of buffers; the channels past its end are expected to stay at
    // exactly zero.
    std::vector<float> channelGains; // expected on every output channel of the layout
};

class SurroundPannerGainLaw : public ::testing::TestWithParam<GainCase>
{
};

// An input heard for the first time starts at its target gains instead of gliding up from zero.
// That is why the first and the last sample of the very first block are both held to the same
// expected value.
TEST_P (SurroundPannerGainLaw, NewSourcePlaysAtItsGainsAtOnce)
{
    const auto& c = GetParam();
    Rig rig (c.layout);
    rig.place (0, c.x, c.y, c.z);
    rig.panner.commitInputs (rig.scene);
    rig.run();

    for (size_t ch = 0; ch < c.channelGains.size(); ++ch)
    {
        EXPECT_NEAR (rig.first (static_cast<int> (ch)), c.channelGains[ch], 2.0e-5f) << c.name << " channel " << ch;
        EXPECT_NEAR (rig.last (static_cast<int> (ch)), c.channelGains[ch], 2.0e-5f) << c.name << " channel " << ch;
    }
    for (size_t ch = c.channelGains.size(); ch < numBuffers; ++ch)
        EXPECT_EQ (rig.last (static_cast<int> (ch)), 0.0f) << c.name << " channel " << ch;
}

// The weight of a speaker at distance d is 1/(d + 0.01)^2, divided by the root of the summed
// squared weights. For StereoNearLeft the distances are 0.1 and 1.1, so the weights are 82.6 and
// 0.81 and the right gain would be 0.0098; the snap leaves a third of it, 0.0033. Five nearly
// equal distances give about 1/sqrt(5) = 0.447, with the centre a touch lower because it is
// slightly farther away.
INSTANTIATE_TEST_SUITE_P (
    Table, SurroundPannerGainLaw,
    ::testing::Values (
        GainCase { "StereoCentre", ChannelLayoutType::stereo, 0.0f, 0.0f, 0.0f, { 0.70710677f, 0.70710677f } },
        GainCase { "StereoOnLeft", ChannelLayoutType::stereo, -0.5f, 0.866f, 0.0f, { 1.0f, 0.0f } },
        // 0.1 from L: a third of the distance gains, two thirds of the snap.
        GainCase { "StereoNearLeft", ChannelLayoutType::stereo, -0.6f, 0.866f, 0.0f, { 0.99998393f, 0.00327339f } },
        GainCase { "StereoRightOfCentre", ChannelLayoutType::stereo, 0.3f, 0.0f, 0.0f, { 0.49615760f, 0.86823248f } },
        GainCase { "QuadCentre", ChannelLayoutType::quad, 0.0f, 0.0f, 0.0f, { 0.5f, 0.5f, 0.5f, 0.5f } },
        // The LFE (channel 3) takes no positioned sound and no share of the normalisation.
        GainCase { "FivePointOneCentre", ChannelLayoutType::surround51, 0.0f, 0.0f, 0.0f,
                   { 0.44721749f, 0.44721749f, 0.44719801f, 0.0f, 0.44721749f, 0.44721749f } },
        GainCase { "FivePointOneOnCentre", ChannelLayoutType::surround51, 0.0f, 1.0f, 0.0f,
                   { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        GainCase { "HeightSpeaker", ChannelLayoutType::surround514, -0.5f, 0.866f, 1.0f,
                   { 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SurroundPanner, GainRowsKeepConstantPowerOnEveryLayout)
{
    // The fixed seed makes the random positions repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> coord (-1.2f, 1.2f);

    for (int t = 0; t < numChannelLayoutTypes; ++t)
    {
        const auto type = static_cast<ChannelLayoutType> (t);
        for (int trial = 0; trial < 20; ++trial)
        {
            // A fresh rig for each trial matters: an input that was already playing would glide
            // from its old gains, and the first sample would not match the row.
            Rig rig (type); // a new input plays at its gains at once
            // Called without an array, this just returns the number of main speakers, which leaves
            // out the LFE.
            const int speakers = rig.panner.getMainSpeakerIndices();
            // x and y reach from -1.2 to 1.2, beyond the speakers, while z is mapped to -0.1 to
            // 1.1 around the range between floor and height speakers.
            rig.place (0, coord (rng), coord (rng), coord (rng) * 0.5f + 0.5f);
            rig.panner.commitInputs (rig.scene);
            rig.run();

            // The row is packed by main speaker, not by output channel, so index k is not a
            // channel number once a layout has an LFE.
            const auto gains = rig.panner.getInputGains (0);
            const float* row = gains.gains;
            const int count = gains.count;
            ASSERT_EQ (count, speakers) << channelLayoutDisplayName (type);
            float power = 0.0f;
            float outputPower = 0.0f;
            for (int k = 0; k < count; ++k)
            {
                EXPECT_GE (row[k], 0.0f);
                power += row[k] * row[k];
            }
            for (int ch = 0; ch < numBuffers; ++ch)
                outputPower += rig.first (ch) * rig.first (ch);
            // Snapped rows mix toward a single 1, so only pure-DBAP and snapped ends are exact;
            // the blend never gains power.
            EXPECT_LE (power, 1.0f + 1.0e-5f) << channelLayoutDisplayName (type);
            // If the nearest speaker has distance gain g, a half snap has power 0.25 + 0.5 g +
            // 0.25 = 0.5 + 0.5 g, the lowest point of the blend. The bound of 0.66 thus allows g
            // to fall to 0.32.
            EXPECT_GE (power, 0.66f) << channelLayoutDisplayName (type);
            // With a source of 1.0 each output sample is a gain, so the squares over the channels
            // must add up to the power of the row. A gain sent to a wrong or duplicate channel
            // would show up here or in the table above.
            EXPECT_NEAR (outputPower, power, 1.0e-4f) << channelLayoutDisplayName (type);
        }
    }
}

// Here the same input is moved between blocks without settling, yet each row must have unit power
// at once. The published row therefore holds the target gains, not the smoothed values, which dip
// below unit power halfway through a glide.
TEST (SurroundPanner, PureDistanceGainsSumToUnitPower)
{
    Rig rig (ChannelLayoutType::surround714);
    const float positions[][3] = { { 0.0f, 0.0f, 0.0f }, { 0.3f, -0.4f, 0.5f }, { -0.9f, 0.2f, 0.1f }, { 0.0f, -0.7f, 0.9f } };
    for (const auto& p : positions)
    {
        rig.place (0, p[0], p[1], p[2]);
        rig.panner.commitInputs (rig.scene);
        rig.run();
        const auto gains = rig.panner.getInputGains (0);
        const float* row = gains.gains;
        const int count = gains.count;
        // 7.1.4 has twelve channels, and the LFE takes no part in panning.
        ASSERT_EQ (count, 11);
        float power = 0.0f;
        for (int k = 0; k < count; ++k)
            power += row[k] * row[k];
        EXPECT_NEAR (power, 1.0f, 1.0e-5f);
    }
}

TEST (SurroundPanner, SnapBlendsLinearlyBetweenInnerAndOuterDistance)
{
    // Moving away from L along x: alone on L up to 0.075, pure distance gains from 0.15 on.
    const auto& left = speaker (ChannelLayoutType::stereo, 0);
    const struct
    {
        float distance;
        float snapShare; // weight of "L alone" in the result
    } cases[] = { { 0.0f, 1.0f }, { 0.05f, 1.0f }, { 0.075f, 1.0f }, { 0.1f, 2.0f / 3.0f },
                  { 0.1125f, 0.5f }, { 0.15f, 0.0f }, { 0.3f, 0.0f } };

    for (const auto& c : cases)
    {
        Rig rig (ChannelLayoutType::stereo);
        const float x = left.x - c.distance;
        rig.place (0, x, left.y);
        rig.panner.commitInputs (rig.scene);
        rig.run();

        // The point keeps the y of the left speaker, which the right one shares, so the distance
        // to the right speaker lies along x alone. For a distance of 0.1 the point is at x = -0.6
        // and 1.1 away from R at 0.5.
        const double dl = c.distance, dr = std::hypot (x - 0.5, 0.0);
        // The 0.01 added to each distance keeps the weight finite when the point lies exactly on a
        // speaker.
        const double wl = 1.0 / ((dl + 0.01) * (dl + 0.01)), wr = 1.0 / ((dr + 0.01) * (dr + 0.01));
        const double norm = 1.0 / std::sqrt (wl * wl + wr * wr);
        // L receives the whole snapped part plus its distance gain scaled by what remains; R has
        // nothing but its scaled distance gain.
        EXPECT_NEAR (rig.first (0), c.snapShare + (1.0 - c.snapShare) * wl * norm, 1.0e-4) << c.distance;
        EXPECT_NEAR (rig.first (1), (1.0 - c.snapShare) * wr * norm, 1.0e-4) << c.distance;
    }
}

TEST (SurroundPanner, EqualDistancesSnapToTheEarlierSpeaker)
{
    // Both speakers of a made-up pair at the same spot: the first in the list wins the snap.
    ChannelLayoutInfo twin = makeChannelLayoutInfo (ChannelLayoutType::stereo);
    // Copying x is enough to make the two spots coincide, because the stereo speakers share the
    // same y.
    twin.speakers[1].x = twin.speakers[0].x;
    Rig rig (ChannelLayoutType::stereo);
    // The changed layout is put in place before the first block, so the input starts on it
    // directly and no glide from an earlier layout blurs the result.
    rig.panner.setChannelLayout (twin);
    rig.place (0, twin.speakers[0].x, twin.speakers[0].y);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    EXPECT_FLOAT_EQ (rig.first (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.first (1), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Transform: offset, extent, base position, speaker mask, output width

TEST (SurroundPanner, ExtentIsClampedToUnitRange)
{
    // No layout or audio is needed, since the setter stores the limited values and marks the
    // transform dirty right away.
    SurroundPanner panner;
    SurroundPannerScene scene;
    panner.setExtent (scene, 2.0f, -1.0f, 0.5f);
    EXPECT_EQ (scene.extentX.load(), 1.0f);
    EXPECT_EQ (scene.extentY.load(), 0.0f);
    EXPECT_EQ (scene.extentZ.load(), 0.5f);
    EXPECT_TRUE (scene.transformDirty);
    // NaN compares false with both limits, so a plain clamp could let it through. It has to end up
    // as 0 instead of spreading into each position that is multiplied by the extent.
    panner.setExtent (scene, std::nanf (""), 0.25f, 1.0f);
    EXPECT_EQ (scene.extentX.load(), 0.0f);
}

// Works out as (base + position) * extent + offset for each axis: x is 0.6 * 0.5 + 0.1 = 0.4, y is
// 0.4 * 1 - 0.3 = 0.1 and z is 0.4 * 0.25 + 0.05 = 0.15. The offset is not scaled by the extent.
TEST (SurroundPanner, EffectivePositionIsBasePlusPositionScaledThenOffset)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, 0.4f, -0.2f, 0.6f);
    rig.panner.setInputBasePosition (rig.scene, 0, 0.2f, 0.6f, -0.2f);
    rig.panner.setExtent (rig.scene, 0.5f, 1.0f, 0.25f);
    rig.panner.setOffset (rig.scene, 0.1f, -0.3f, 0.05f);
    rig.panner.commitInputs (rig.scene);

    // No block has been processed at this point, so the drawn position must already be up to date
    // after the commit.
    const auto& d = rig.scene.displayPositions[0];
    EXPECT_FLOAT_EQ (d.x.load(), (0.2f + 0.4f) * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ (d.y.load(), (0.6f - 0.2f) * 1.0f - 0.3f);
    EXPECT_FLOAT_EQ (d.z.load(), (-0.2f + 0.6f) * 0.25f + 0.05f);
    EXPECT_TRUE (d.enabled.load());
    EXPECT_FLOAT_EQ (rig.scene.displayOffsetX.load(), 0.1f);
    EXPECT_FLOAT_EQ (rig.scene.displayExtentX.load(), 0.5f);
}

// The first two parts move a centred input onto L by different routes, where the snap leaves L
// alone at 1.0. In the third, an extent of 0 multiplies the position on L down to the origin, so
// both speakers get the centre gain of 0.7071.
TEST (SurroundPanner, OffsetAndBasePositionMoveTheSoundAndExtentZeroCollapsesIt)
{
    const auto& left = speaker (ChannelLayoutType::stereo, 0);
    {
        Rig rig (ChannelLayoutType::stereo);
        rig.place (0, 0.0f, 0.0f);
        rig.panner.setOffset (rig.scene, left.x, left.y, 0.0f);
        rig.panner.commitInputs (rig.scene);
        rig.run();
        EXPECT_FLOAT_EQ (rig.first (0), 1.0f);
        EXPECT_FLOAT_EQ (rig.first (1), 0.0f);
    }
    {
        Rig rig (ChannelLayoutType::stereo);
        rig.place (0, 0.0f, 0.0f);
        rig.panner.setInputBasePosition (rig.scene, 0, left.x, left.y, 0.0f);
        rig.panner.commitInputs (rig.scene);
        rig.run();
        EXPECT_FLOAT_EQ (rig.first (0), 1.0f);
    }
    {
        Rig rig (ChannelLayoutType::stereo);
        rig.place (0, left.x, left.y);
        rig.panner.setExtent (rig.scene, 0.0f, 0.0f, 0.0f);
        rig.panner.commitInputs (rig.scene);
        rig.run();
        EXPECT_NEAR (rig.first (0), 0.70710677f, 1.0e-6f);
        EXPECT_NEAR (rig.first (1), 0.70710677f, 1.0e-6f);
    }
}

// A transform change needs no commit: the setter raises the dirty flag, and the next block
// computes new targets and lowers it. The input is already playing, so its gains move there
// gradually.
TEST (SurroundPanner, TransformChangeOnALaterBlockGlidesToTheNewGains)
{
    Rig rig (ChannelLayoutType::stereo);
    const auto& left = speaker (ChannelLayoutType::stereo, 0);
    rig.place (0, left.x, left.y);
    rig.panner.commitInputs (rig.scene);
    rig.settle();
    ASSERT_FLOAT_EQ (rig.last (0), 1.0f);

    rig.panner.setOffset (rig.scene, 1.0f, 0.0f, 0.0f); // now right of R's x
    EXPECT_TRUE (rig.scene.transformDirty);
    rig.run();
    EXPECT_FALSE (rig.scene.transformDirty);
    // One step of the glide keeps a share of exp(-1/480), about 0.998, so the first sample is
    // still close to the old gain of 1.0.
    EXPECT_GT (rig.first (0), 0.99f);
    EXPECT_LT (rig.last (0), rig.first (0));
    rig.settle();
    EXPECT_LT (rig.last (0), 0.2f);
    EXPECT_GT (rig.last (1), 0.95f);
}

// Mask bits count main speakers, not output channels. The LFE has no bit, which is why bit 3
// belongs to channel 4. The four speakers left share the power again, about 1/sqrt(4) = 0.5 each,
// instead of leaving a gap where the fifth was.
TEST (SurroundPanner, SpeakerMaskSkipsSpeakersAndRenormalisesTheRest)
{
    // 5.1 has five mask bits: L, R, C, LS, RS. Bit 3 (LS, channel 4) off.
    Rig rig (ChannelLayoutType::surround51);
    rig.place (0, 0.0f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.panner.setSpeakerMask (rig.scene, static_cast<uint16_t> (0xffff & ~(1u << 3)));
    rig.run();

    EXPECT_NEAR (rig.first (0), 0.50000545f, 2.0e-5f);
    EXPECT_NEAR (rig.first (1), 0.50000545f, 2.0e-5f);
    EXPECT_NEAR (rig.first (2), 0.49998366f, 2.0e-5f);
    EXPECT_EQ (rig.first (3), 0.0f);
    EXPECT_EQ (rig.first (4), 0.0f);
    EXPECT_NEAR (rig.first (5), 0.50000545f, 2.0e-5f);
    // The row lists just the speakers in use, so its length follows the mask and is not the main
    // speaker count of the layout.
    EXPECT_EQ (rig.panner.getInputGains (0).count, 4);
}

// An input's own mask works within the scene's: its gains spread over its own speakers as if
// the scene had only those, and with none it adds nothing, whatever other inputs use.
TEST (SurroundPanner, EachInputSpreadsOverItsOwnSpeakersOnly)
{
    // The first rig removes LS through the scene mask and the second through the mask of input 0
    // alone. Both must sound the same, which shows that the two masks go through the same
    // normalisation.
    Rig shared (ChannelLayoutType::surround51), own (ChannelLayoutType::surround51);
    shared.place (0, 0.0f, 0.0f);
    shared.panner.commitInputs (shared.scene);
    shared.panner.setSpeakerMask (shared.scene, static_cast<uint16_t> (0x1F & ~(1u << 3)));
    shared.settle();

    own.place (0, 0.0f, 0.0f);
    own.place (1, 0.3f, 0.2f);
    own.panner.commitInputs (own.scene);
    own.panner.setSpeakerMask (own.scene, 0x1F);
    own.panner.setInputSpeakerMask (own.scene, 0, static_cast<uint16_t> (0x1F & ~(1u << 3)));
    // An empty mask silences input 1 although it is enabled and has a source.
    own.panner.setInputSpeakerMask (own.scene, 1, 0);
    own.settle();

    // Exact comparison works because a smoother that can no longer move in float steps jumps to
    // its target, so two settled rigs end on identical gains.
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ (own.last (ch), shared.last (ch)) << ch;
    EXPECT_EQ (own.last (4), 0.0f);

    // Bits outside the scene's mask count for nothing; a changed own mask is heard at once.
    own.panner.setSpeakerMask (own.scene, 0x3);
    // 0x1E names R, C, LS and RS. Combined with the scene mask 0x3 (L and R) just bit 1 is left,
    // so input 0 plays on R alone.
    own.panner.setInputSpeakerMask (own.scene, 0, 0x1E);
    own.panner.setInputSpeakerMask (own.scene, 1, 0xFFFF);
    own.settle();
    // Input 0 gives R its full 1.0; input 1 spreads its unit power over L and R.
    EXPECT_GT (own.last (0), 0.0f);
    // Subtracting the 1.0 that input 0 adds to R leaves the gains of input 1, whose squares must
    // sum to 1. Its position is well outside the snap distance of both speakers.
    EXPECT_NEAR (own.last (0) * own.last (0) + (own.last (1) - 1.0f) * (own.last (1) - 1.0f), 1.0f, 1.0e-4f);
    for (int ch = 2; ch < 6; ++ch)
        EXPECT_EQ (own.last (ch), 0.0f) << ch;

    // A reset gives every input all speakers again.
    own.panner.resetScene (own.scene, 0);
    EXPECT_EQ (own.scene.inputSpeakerMasks[1], 0xFFFF);
}

// With an empty mask the block ends before it touches anything: outputs, published rows and the
// remembered mask stay as the previous block left them.
TEST (SurroundPanner, NothingHappensWithoutAnEnabledSpeaker)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, 0.0f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    const auto before = rig.panner.getInputGains (0);

    rig.panner.setSpeakerMask (rig.scene, 0);
    rig.place (0, 0.5f, 0.866f); // would move the gains if anything were computed
    rig.panner.commitInputs (rig.scene);
    for (auto& o : rig.outputs)
        std::fill (o.begin(), o.end(), 0.25f);
    // Uses process() because run() would clear the 0.25 that shows the outputs were not written.
    rig.process();
    for (const auto& o : rig.outputs)
        for (float v : o)
            ASSERT_EQ (v, 0.25f);
    const auto after = rig.panner.getInputGains (0);
    EXPECT_EQ (after.gains[0], before.gains[0]);
    EXPECT_EQ (after.count, before.count);
    // The stored value is still the mask of the last block that did render, not the 0 set above.
    EXPECT_EQ (rig.scene.lastSpeakerMask, 0xffff);

    // A layout without main speakers renders nothing either.
    Rig empty (ChannelLayoutType::stereo);
    // 99 is not a known layout, and the result has no main speakers to render to.
    empty.panner.setChannelLayout (makeChannelLayoutInfo (static_cast<ChannelLayoutType> (99)));
    empty.place (0, 0.0f, 0.0f);
    empty.panner.commitInputs (empty.scene);
    empty.run();
    EXPECT_EQ (empty.first (0), 0.0f);
}

// Gains are computed for all five speakers of 5.0 even when there are just two output channels.
// The shares of the missing speakers are dropped, not handed to L and R, so the power that is
// heard falls below 1.
TEST (SurroundPanner, NarrowOutputSkipsMissingSpeakersButKeepsTheirShare)
{
    Rig full (ChannelLayoutType::surround50);
    Rig narrow (ChannelLayoutType::surround50);
    for (auto* rig : { &full, &narrow })
    {
        rig->place (0, -0.2f, 0.3f);
        rig->panner.commitInputs (rig->scene);
    }
    full.run();
    // The buffer list still holds twelve pointers; the smaller count alone tells the panner to
    // stop after two.
    narrow.run (2);
    EXPECT_FLOAT_EQ (narrow.first (0), full.first (0));
    EXPECT_FLOAT_EQ (narrow.first (1), full.first (1));
    for (int ch = 2; ch < numBuffers; ++ch)
        EXPECT_EQ (narrow.last (ch), 0.0f);
    EXPECT_LT (narrow.first (0) * narrow.first (0) + narrow.first (1) * narrow.first (1), 0.9f);
}

TEST (SurroundPanner, AddsIntoOutputsAndSumsInputs)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, -0.5f, 0.866f);
    rig.place (5, 0.5f, 0.866f);
    rig.sources[5].assign (rig.blockSize, 0.5f);
    rig.panner.commitInputs (rig.scene);
    for (auto& o : rig.outputs)
        std::fill (o.begin(), o.end(), 0.125f);
    rig.process();
    EXPECT_FLOAT_EQ (rig.first (0), 1.125f);
    EXPECT_FLOAT_EQ (rig.first (1), 0.625f);
    EXPECT_FLOAT_EQ (rig.last (2), 0.125f);
}

// ---------------------------------------------------------------------------------------------
// Edit and live copies

TEST (SurroundPanner, DefaultSceneAndResetScene)
{
    SurroundPannerScene scene;
    EXPECT_EQ (scene.liveIndex.load(), 0);
    EXPECT_EQ (scene.editIndex, 1);
    EXPECT_EQ (scene.lastLiveIndex, -1);
    EXPECT_EQ (scene.speakerMask, 0xffff);
    EXPECT_EQ (scene.extentY.load(), 1.0f);
    EXPECT_EQ (scene.displayExtentX.load(), 1.0f);
    for (const auto& copy : scene.inputCopies)
    {
        EXPECT_EQ (copy.activeInputCount, 0);
        for (int i = 0; i < maxPannerInputs; ++i)
        {
            EXPECT_TRUE (copy.inputs[i].enabled);
            EXPECT_EQ (copy.sourceChannels[i], 0);
            EXPECT_EQ (copy.identities[i], (PannerInputIdentity { PannerInputIdentity::none, -1 }));
        }
    }

    SurroundPanner panner;
    // A packed identity of 0 asks for the default, where input i reads channel i and is identified
    // as layer i. Both the edit and the live side are reset, so no commit is needed to see it.
    panner.resetScene (scene, 0);
    for (const auto& copy : scene.inputCopies)
        for (int i = 0; i < maxPannerInputs; ++i)
        {
            EXPECT_EQ (copy.sourceChannels[i], i);
            EXPECT_EQ (copy.identities[i], (PannerInputIdentity { PannerInputIdentity::layer, i }));
        }
    EXPECT_EQ (scene.inputGains[7], 1.0f);
    // At the default 44100 Hz, 10 ms are 441 samples, and the smoother keeps exp(-1/441) of its
    // distance to the target at each sample.
    EXPECT_FLOAT_EQ (scene.speakerGainSmoothers[3][4].coefficient, static_cast<float> (std::exp (-1.0 / 441.0)));

    const auto shared = packPannerInputIdentity (PannerInputIdentity::delay, 3);
    // The given identity goes to each of the inputs instead of being numbered per input.
    panner.resetScene (scene, shared);
    for (const auto& copy : scene.inputCopies)
        for (int i = 0; i < maxPannerInputs; ++i)
            EXPECT_EQ (copy.identities[i], (PannerInputIdentity { PannerInputIdentity::delay, 3 }));
}

// The kind is the low byte and the key the upper 32 bits. Unpacking 0x00000007ffffff01 gives kind
// 1 and key 7, so the three bytes between are ignored, and a key of -1 keeps its sign on the way
// through.
TEST (SurroundPanner, PackedIdentityHoldsKindInLowByteAndKeyInHighWord)
{
    EXPECT_EQ (packPannerInputIdentity (2, 3), 0x0000000300000002ull);
    EXPECT_EQ (unpackPannerInputIdentity (0x00000007ffffff01ull), (PannerInputIdentity { 1, 7 }));
    EXPECT_EQ (unpackPannerInputIdentity (packPannerInputIdentity (1, -1)).key, -1);
}

// Counts are limited to the valid range, 20 to 12 and -3 to 0, while calls with a bad index are
// dropped without effect. The live copy must keep its reset values throughout, because nothing is
// committed.
TEST (SurroundPanner, EditCopySettersChangeOnlyTheEditCopyAndIgnoreBadInputs)
{
    SurroundPanner panner;
    SurroundPannerScene scene;
    panner.resetScene (scene, 0);

    panner.setActiveInputCount (scene, 20);
    panner.setInputChannel (scene, 4, 9);
    panner.setInputIdentity (scene, 5, packPannerInputIdentity (PannerInputIdentity::delay, 1));
    panner.setInputPosition (scene, 6, 0.1f, 0.2f, 0.3f);
    panner.setInputEnabled (scene, 7, false);
    // One below and one past the valid indices 0 to 11.
    for (int bad : { -1, 12 })
    {
        panner.setInputChannel (scene, bad, 1);
        panner.setInputIdentity (scene, bad, 0);
        panner.setInputPosition (scene, bad, 1, 1, 1);
        panner.setInputEnabled (scene, bad, false);
        panner.setInputGain (scene, bad, 0.0f);
        panner.setInputBasePosition (scene, bad, 1, 1, 1);
    }
    // A bad index yields an empty row, so a caller that loops up to the count reads nothing.
    EXPECT_EQ (panner.getInputGains (12).count, 0);
    EXPECT_EQ (panner.getInputGains (-1).count, 0);

    const auto& edit = scene.inputCopies[scene.editIndex];
    EXPECT_EQ (edit.activeInputCount, 12);
    EXPECT_EQ (edit.sourceChannels[4], 9);
    // Choosing a source channel also sets the identity to the layer of that channel. An identity
    // of another kind therefore has to be set after the channel, or it is overwritten.
    EXPECT_EQ (edit.identities[4], (PannerInputIdentity { PannerInputIdentity::layer, 9 }));
    EXPECT_EQ (edit.identities[5], (PannerInputIdentity { PannerInputIdentity::delay, 1 }));
    EXPECT_EQ (edit.inputs[6].y, 0.2f);
    EXPECT_FALSE (edit.inputs[7].enabled);

    const auto& live = panner.getLiveInputs (scene);
    EXPECT_EQ (live.activeInputCount, 0);
    EXPECT_EQ (live.sourceChannels[4], 4);
    EXPECT_TRUE (live.inputs[7].enabled);

    panner.setActiveInputCount (scene, -3);
    EXPECT_EQ (scene.inputCopies[scene.editIndex].activeInputCount, 0);
}

// The block between the edit and the commit must still play the old position, and the live copy
// must still hold it, even though the edit copy has changed.
TEST (SurroundPanner, EditsAreHeardOnlyAfterCommit)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, -0.5f, 0.866f);
    rig.panner.commitInputs (rig.scene);
    rig.settle();
    ASSERT_FLOAT_EQ (rig.last (0), 1.0f);

    rig.panner.setInputPosition (rig.scene, 0, 0.5f, 0.866f, 0.0f);
    rig.panner.setInputEnabled (rig.scene, 0, true);
    rig.run();
    EXPECT_FLOAT_EQ (rig.last (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.panner.getLiveInputs (rig.scene).inputs[0].x, -0.5f);

    rig.panner.commitInputs (rig.scene);
    EXPECT_FLOAT_EQ (rig.panner.getLiveInputs (rig.scene).inputs[0].x, 0.5f);
    rig.settle();
    EXPECT_NEAR (rig.last (1), 1.0f, 1.0e-5f);
    EXPECT_NEAR (rig.last (0), 0.0f, 1.0e-5f);
}

// Committing switches to another copy, so the next edit copy must be filled with the inputs just
// committed. Otherwise a caller that changes one input and commits again would bring back stale
// values for the rest.
TEST (SurroundPanner, CommitStartsTheNextEditFromTheCommittedState)
{
    SurroundPanner panner;
    SurroundPannerScene scene;
    panner.resetScene (scene, 0);
    panner.setActiveInputCount (scene, 3);
    panner.setInputPosition (scene, 2, 0.25f, 0.5f, 0.75f);
    panner.commitInputs (scene);
    const int liveAfterFirst = scene.liveIndex.load();

    // The new edit copy already holds the committed inputs.
    const auto& edit = scene.inputCopies[scene.editIndex];
    EXPECT_NE (scene.editIndex, liveAfterFirst);
    EXPECT_EQ (edit.activeInputCount, 3);
    EXPECT_EQ (edit.inputs[2].z, 0.75f);

    // A second commit without edits leaves the live inputs as they were.
    panner.commitInputs (scene);
    const auto& live = panner.getLiveInputs (scene);
    EXPECT_EQ (live.activeInputCount, 3);
    EXPECT_EQ (live.inputs[2].x, 0.25f);
    EXPECT_EQ (live.inputs[2].z, 0.75f);
    EXPECT_NE (scene.liveIndex.load(), liveAfterFirst);
}

// An input past the active count is drawn as disabled although its own enabled flag is still true
// after a reset. An active but disabled input still gets its position updated.
TEST (SurroundPanner, CommitRefreshesDisplayOfActiveInputsOnly)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, 0.3f, 0.4f);
    rig.place (1, -0.3f, 0.1f);
    rig.panner.setInputEnabled (rig.scene, 1, false);
    rig.panner.commitInputs (rig.scene);
    EXPECT_FLOAT_EQ (rig.scene.displayPositions[0].x.load(), 0.3f);
    EXPECT_TRUE (rig.scene.displayPositions[0].enabled.load());
    EXPECT_FLOAT_EQ (rig.scene.displayPositions[1].y.load(), 0.1f);
    EXPECT_FALSE (rig.scene.displayPositions[1].enabled.load());
    for (int i = 2; i < maxPannerInputs; ++i)
        EXPECT_FALSE (rig.scene.displayPositions[i].enabled.load());
}

// Input 1 is placed on R and enabled, so R staying silent comes from the active count alone.
TEST (SurroundPanner, InputsPastTheActiveCountAreIgnored)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, -0.5f, 0.866f);
    rig.place (1, 0.5f, 0.866f);
    rig.panner.setActiveInputCount (rig.scene, 1);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    EXPECT_FLOAT_EQ (rig.first (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.first (1), 0.0f);
}

// The editor thread does the position edits and commits while this thread renders. One commit
// moves the twelve inputs together, so within a block their target gains must be bit for bit
// equal.
TEST (SurroundPanner, CommitsFromAnotherThreadNeverTearTheLiveInputs)
{
    // Every committed scene puts all twelve inputs at one position, so a block that mixed
    // two commits would leave gain rows that differ between inputs.
    SurroundPanner panner;
    SurroundPannerScene scene;
    panner.setSampleRateAndBlockSize (48000.0, 16);
    panner.setChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::quad));
    panner.resetScene (scene, 0);
    for (int i = 0; i < maxPannerInputs; ++i)
        panner.setInputChannel (scene, i, i);
    panner.setActiveInputCount (scene, maxPannerInputs);
    panner.commitInputs (scene);

    std::atomic<bool> stop { false };
    std::thread editor ([&]
    {
        for (int n = 0; ! stop.load(); ++n)
        {
            // Periods of two and three give four different positions, so successive commits always
            // differ at least in x and a mixed block would be noticed.
            const float x = (n % 2 == 0) ? -0.6f : 0.4f;
            const float y = (n % 3 == 0) ? 0.5f : -0.2f;
            for (int i = 0; i < maxPannerInputs; ++i)
                panner.setInputPosition (scene, i, x, y, 0.0f);
            panner.commitInputs (scene);
        }
    });

    std::vector<float> source (16, 1.0f);
    std::vector<std::vector<float>> out (4, std::vector<float> (16, 0.0f));
    const float* in[maxPannerInputs];
    for (auto& p : in)
        p = source.data();
    float* outs[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };

    int torn = 0;
    for (int block = 0; block < 20000; ++block)
    {
        panner.process (in, maxPannerInputs, outs, 4, 16, scene);
        const auto reference = panner.getInputGains (0);
        for (int i = 1; i < maxPannerInputs; ++i)
        {
            const auto row = panner.getInputGains (i);
            for (int k = 0; k < 4; ++k)
                torn += row.gains[k] != reference.gains[k] ? 1 : 0;
        }
    }
    // The editor loops until it sees this flag, so it has to be set before the join or the join
    // would wait forever.
    stop = true;
    editor.join();
    EXPECT_EQ (torn, 0);
}

// Here the thread that reads the row is not the one that renders. The input never moves during the
// test, so the published row depends on the mask alone and can be recorded beforehand, while no
// other thread is running.
TEST (SurroundPannerRaces, GainRowsCopiedWhileTheAudioThreadPublishesAreWhole)
{
    // The audio thread switches between two speaker masks every block, so the published row
    // is one of two known rows; a copy that mixed two blocks would match neither.
    Rig rig (ChannelLayoutType::quad, 48000.0, 16);
    rig.place (0, 0.3f, 0.5f);
    rig.panner.commitInputs (rig.scene);
    // Four speakers against two, so the rows differ in length as well as in values, and a count
    // from one block with gains from the other is caught.
    const uint16_t masks[2] = { 0x000f, 0x0003 };
    PannerGainRow expected[2];
    for (int m = 0; m < 2; ++m)
    {
        rig.panner.setSpeakerMask (rig.scene, masks[m]);
        rig.run (4);
        expected[m] = rig.panner.getInputGains (0);
    }
    ASSERT_EQ (expected[0].count, 4);
    ASSERT_EQ (expected[1].count, 2);

    // Entries past the count are not part of the row, so the comparison stops there.
    const auto matches = [] (const PannerGainRow& a, const PannerGainRow& b)
    { return a.count == b.count && std::equal (a.gains, a.gains + a.count, b.gains); };

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        for (int n = 0; n < 50000; ++n)
        {
            // The mask is changed on the rendering thread between blocks, so the reader's copy is
            // the one access under test.
            rig.panner.setSpeakerMask (rig.scene, masks[n % 2]);
            rig.run (4);
        }
        done = true;
    });

    int torn = 0;
    // The reader keeps copying rows until the last block has been published, with no waiting in
    // between, to meet as many writes in progress as it can.
    while (! done.load())
    {
        const auto row = rig.panner.getInputGains (0);
        torn += matches (row, expected[0]) || matches (row, expected[1]) ? 0 : 1;
    }
    audio.join();
    EXPECT_EQ (torn, 0);
}

// ---------------------------------------------------------------------------------------------
// Smoothing

class SurroundPannerSmoothing : public ::testing::TestWithParam<double>
{
};

// The block is exactly one time constant long: 441, 480 or 960 samples. The last sample of the
// first gliding block can thus be compared with 1/e, about 0.368, whatever the rate.
TEST_P (SurroundPannerSmoothing, SpeakerGainsGlideWithATenMillisecondTimeConstant)
{
    const double rate = GetParam();
    const int tenMs = static_cast<int> (std::lround (rate * 0.01));
    Rig rig (ChannelLayoutType::stereo, rate, tenMs);
    rig.place (0, -0.5f, 0.866f);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    // Checks the starting point: the new input is on L at full gain in its first block, so the
    // glide that follows runs from 1 to 0.
    ASSERT_FLOAT_EQ (rig.last (0), 1.0f);

    rig.place (0, 0.5f, 0.866f);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    // After one time constant a glide from 1 to 0 has fallen to 1/e.
    EXPECT_NEAR (rig.last (0), std::exp (-1.0), 2.0e-3);
    EXPECT_NEAR (rig.last (1), 1.0 - std::exp (-1.0), 2.0e-3);
    // The falling gain may stay level but must not rise, which would be heard as a ripple or a
    // step.
    for (int n = 1; n < tenMs; ++n)
        ASSERT_LE (rig.outputs[0][n], rig.outputs[0][n - 1]);

    // Twenty more time constants leave about 2e-9 of the distance, far below the tolerance.
    for (int b = 0; b < 20; ++b)
        rig.run();
    EXPECT_NEAR (rig.last (0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (rig.last (1), 1.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (rig.first (1), rig.last (1)); // settled blocks are flat
}

INSTANTIATE_TEST_SUITE_P (Rates, SurroundPannerSmoothing, ::testing::Values (44100.0, 48000.0, 96000.0));

// Every output sample of a gliding block is its old value plus, input by input in order,
// the input's smoothed level times its sample times the speaker's smoothed gain.
TEST (SurroundPanner, GlidingGainsAddEveryInputInOrderWithItsSmoothedGains)
{
    // Stereo, 5.1 and 7.1.4 step one, two and three vectors of gain lanes.
    for (const auto layout : { ChannelLayoutType::stereo, ChannelLayoutType::surround51, ChannelLayoutType::surround714 })
    {
        SCOPED_TRACE ("layout " + std::to_string ((int) layout));
        // A block of 100 samples leaves room for the shorter call of 77 below, so that the samples
        // behind it can be checked as well.
        Rig rig (layout, 48000.0, 100);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> any (-1.0f, 1.0f);

        for (int i = 0; i < numBuffers; ++i)
            rig.place (i, any (random), any (random), 0.3f * any (random));
        rig.panner.commitInputs (rig.scene);
        // Ends the first glides before the state is copied, so that the measured block starts from
        // settled gains and moves towards new random positions.
        rig.settle();

        for (int i = 0; i < numBuffers; ++i)
        {
            rig.place (i, any (random), any (random), 0.3f * any (random));
            for (auto& v : rig.sources[i])
                v = any (random);
            // Levels run from 0.5 for input 0 to 0.94 for input 11, so the levels glide at the
            // same time as the speaker gains.
            rig.panner.setInputGain (rig.scene, i, 0.5f + 0.04f * (float) i);
        }
        rig.panner.commitInputs (rig.scene);

        // Random values already in the outputs show that the panner adds to them, and make the
        // result depend on the order of the additions.
        for (auto& o : rig.outputs)
            for (auto& v : o)
                v = any (random);
        // The smoothers advance during the block, so their state is copied beforehand to let the
        // reference loop replay the same steps.
        PannerSmoother levelsBefore[maxPannerInputs], gainsBefore[maxPannerInputs][maxPannerSpeakers];
        std::copy (std::begin (rig.scene.inputGainSmoothers), std::end (rig.scene.inputGainSmoothers), levelsBefore);
        for (int i = 0; i < maxPannerInputs; ++i)
            std::copy (std::begin (rig.scene.speakerGainSmoothers[i]), std::end (rig.scene.speakerGainSmoothers[i]), gainsBefore[i]);
        std::vector<float> old[numBuffers];
        std::copy (std::begin (rig.outputs), std::end (rig.outputs), old);
        rig.process (numBuffers, 77); // not a whole number of the panner's inner chunks

        int speakers[maxLayoutSpeakers];
        // Fills in the output channel of each main speaker. Smoother k belongs to that list, not
        // to channel k.
        const auto numSpeakers = rig.panner.getMainSpeakerIndices (speakers);
        std::vector<float> expected[numBuffers];
        std::copy (std::begin (old), std::end (old), expected);

        // Inputs form the outer loop because float addition is not associative: adding them in
        // another order could change the last bits and fail the exact comparison.
        for (int i = 0; i < numBuffers; ++i)
        {
            // The level needs no new target here, since the copy was taken after setInputGain.
            auto level = levelsBefore[i];
            PannerSmoother gains[maxPannerSpeakers];
            for (int k = 0; k < numSpeakers; ++k)
            {
                gains[k] = gainsBefore[i][k];
                // The copied speaker targets still belong to the old positions. The block computes
                // the new ones, so they are read from the scene afterwards, while the starting
                // values come from the copy.
                gains[k].target = rig.scene.speakerGainSmoothers[i][k].target;
            }

            const auto step = [] (PannerSmoother& g)
            {
                // One step keeps the coefficient's share of the current value and takes the rest
                // from the target. When rounding leaves the value unchanged the glide has stalled,
                // and it then jumps to the target so that it ends there exactly.
                const float next = (1.0f - g.coefficient) * g.target + g.coefficient * g.current;
                g.current = next == g.current ? g.target : next;
            };

            for (int n = 0; n < 77; ++n)
            {
                // Level and gains step before they are used, so the first sample of a block is
                // already one step into the glide.
                step (level);
                const float s = level.current * rig.sources[i][(size_t) n];
                for (int k = 0; k < numSpeakers; ++k)
                {
                    step (gains[k]);
                    expected[speakers[k]][(size_t) n] += s * gains[k].current;
                }
            }

            // Besides the sound, the state left for the next block must match, or an error would
            // appear one block later.
            for (int k = 0; k < numSpeakers; ++k)
                EXPECT_EQ (rig.scene.speakerGainSmoothers[i][k].current, gains[k].current) << i << " " << k;
        }

        // The loop runs to 100 although 77 samples were rendered. The last 23 must still hold
        // their old random values, which catches writes past the requested length.
        for (int ch = 0; ch < numBuffers; ++ch)
            for (int n = 0; n < 100; ++n)
                ASSERT_EQ (rig.outputs[ch][(size_t) n], expected[ch][(size_t) n]) << "channel " << ch << ", sample " << n;
    }
}

// The input level acts without a commit and has its own glide, apart from the speaker gains. A
// block of 37 samples is under 1 ms, so the first one after the change is still well above zero.
TEST (SurroundPanner, LevelGlidesOutAndBackIn)
{
    Rig rig (ChannelLayoutType::quad, 48000.0, 37);
    rig.place (0, 0.2f, -0.1f);
    rig.panner.commitInputs (rig.scene);
    rig.settle();
    const float settled = rig.last (2);

    rig.panner.setInputGain (rig.scene, 0, 0.0f);
    rig.run();
    EXPECT_LT (rig.last (2), rig.first (2));
    EXPECT_GT (rig.last (2), 0.0f);
    rig.settle();
    EXPECT_NEAR (rig.last (2), 0.0f, 1.0e-6f);

    rig.panner.setInputGain (rig.scene, 0, 1.0f);
    rig.settle();
    // The speaker gains were kept while the level was at zero, so the same value comes back once
    // the level is up again.
    EXPECT_NEAR (rig.last (2), settled, 1.0e-6f);
}

// Disabling clears the smoothed gains and marks the input inactive. When it returns it counts as
// new and starts at its target, so neither a fade from zero nor a sweep from the old place is
// heard.
TEST (SurroundPanner, DisabledInputDropsItsGainsAndReturnsWithoutAFade)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, -0.5f, 0.866f);
    rig.panner.commitInputs (rig.scene);
    rig.settle();

    rig.panner.setInputEnabled (rig.scene, 0, false);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    EXPECT_EQ (rig.last (0), 0.0f);
    EXPECT_EQ (rig.scene.speakerGainSmoothers[0][0].current, 0.0f);
    EXPECT_FALSE (rig.scene.inputActive[0]);
    EXPECT_FALSE (rig.scene.displayPositions[0].enabled.load());

    rig.panner.setInputPosition (rig.scene, 0, 0.5f, 0.866f, 0.0f);
    rig.panner.setInputEnabled (rig.scene, 0, true);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    EXPECT_FLOAT_EQ (rig.first (1), 1.0f);
    EXPECT_FLOAT_EQ (rig.first (0), 0.0f);
}

// A missing buffer, unlike a disabled input, keeps the input active. It adds nothing for the time
// being, but its smoothed gains stay on L, so when the sound comes back it glides over to R from
// there.
TEST (SurroundPanner, InputWithoutBufferGlidesBackFromItsLastGains)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, -0.5f, 0.866f);
    rig.panner.commitInputs (rig.scene);
    rig.settle();

    rig.sourceMissing[0] = true;
    rig.run();
    rig.run();
    EXPECT_EQ (rig.last (0), 0.0f);
    EXPECT_TRUE (rig.scene.inputActive[0]);

    rig.place (0, 0.5f, 0.866f);
    rig.panner.commitInputs (rig.scene);
    rig.sourceMissing[0] = false;
    rig.run();
    EXPECT_GT (rig.first (0), 0.9f); // still on L, gliding
    EXPECT_LT (rig.first (1), 0.1f);
    rig.settle();
    EXPECT_NEAR (rig.last (1), 1.0f, 1.0e-6f);

    // A source channel outside the buffers counts as missing too.
    rig.panner.setInputChannel (rig.scene, 0, 40);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    EXPECT_EQ (rig.last (1), 0.0f);
}

// Smoothers carry over by speaker index. Going from stereo to quad, the first two glide from
// 0.7071 down to 0.5 and the two added ones rise from 0 to 0.5, so the change makes no jump.
TEST (SurroundPanner, LayoutChangeGlidesFromTheOldRows)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, 0.0f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.settle();

    const int generation = rig.panner.getLayoutGeneration();
    // Returns the number of main speakers of the new layout.
    EXPECT_EQ (rig.panner.setChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::quad)), 4);
    EXPECT_EQ (rig.panner.getLayoutGeneration(), generation + 1);
    rig.run();
    EXPECT_NEAR (rig.first (0), 0.7071f, 0.01f);
    EXPECT_NEAR (rig.first (2), 0.0f, 0.01f);
    rig.settle();
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR (rig.last (ch), 0.5f, 1.0e-5f);
}

// A request waits until a block takes it, and a later request replaces one that is still waiting.
// The generation therefore rises by one, not two, and 5.1 is never used.
TEST (SurroundPanner, RequestedLayoutIsTakenAtTheNextBlock)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, 0.0f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    const int generation = rig.panner.getLayoutGeneration();

    rig.panner.requestChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::surround51));
    rig.panner.requestChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::quad)); // replaces it
    // Still the two speakers of stereo, since no block has run after the requests.
    EXPECT_EQ (rig.panner.getMainSpeakerIndices(), 2);
    rig.settle();
    EXPECT_EQ (rig.panner.getLayoutGeneration(), generation + 1);
    EXPECT_EQ (rig.panner.getChannelLayout().layoutType, static_cast<int32_t> (ChannelLayoutType::quad));
    EXPECT_NEAR (rig.last (3), 0.5f, 1.0e-5f);
    // The request was used up by the first block, so there is nothing left to take.
    EXPECT_FALSE (rig.panner.takePendingChannelLayout());
}

// The two layouts differ in type, speaker count and channel count. A layout put together from two
// requests would break the match between them.
TEST (SurroundPanner, LayoutRequestsFromAnotherThreadArriveWhole)
{
    SurroundPanner panner;
    std::atomic<bool> stop { false };
    std::thread editor ([&]
    {
        for (int n = 0; ! stop.load(); ++n)
            panner.requestChannelLayout (makeChannelLayoutInfo (n % 2 == 0 ? ChannelLayoutType::surround714
                                                                              : ChannelLayoutType::mono));
    });
    int taken = 0, broken = 0;
    // The time limit ends the test on a slow machine, so the check below asks for at least one
    // layout taken and not for the full 2000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (taken < 2000 && std::chrono::steady_clock::now() < deadline)
    {
        if (! panner.takePendingChannelLayout())
            continue;
        ++taken;
        const auto& l = panner.getChannelLayout();
        const int expected = l.layoutType == static_cast<int32_t> (ChannelLayoutType::mono) ? 1 : 11;
        // Mono has one channel and one main speaker; 7.1.4 has twelve channels, eleven of them
        // main speakers.
        broken += panner.getMainSpeakerIndices() != expected || l.numChannels != (expected == 1 ? 1 : 12);
    }
    stop = true;
    editor.join();
    EXPECT_GT (taken, 0);
    EXPECT_EQ (broken, 0);
}

// The commit writes the target position for drawing, and the next block replaces it with the
// smoothed one, which moves with the same 10 ms constant as the gains.
TEST (SurroundPanner, DrawnPositionGlidesPerBlock)
{
    Rig rig (ChannelLayoutType::stereo, 48000.0, 48);
    rig.place (0, 0.0f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    rig.place (0, 0.8f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    EXPECT_FLOAT_EQ (rig.scene.displayPositions[0].x.load(), 0.8f); // a commit draws the target
    rig.run();
    // One millisecond of a 10 ms glide from 0.
    const float c = static_cast<float> (std::exp (-1.0 / 480.0));
    // After 48 steps the share c^48 = exp(-0.1), about 0.905, of the distance remains, so x is
    // close to 0.8 * 0.095 = 0.076.
    EXPECT_NEAR (rig.scene.displayPositions[0].x.load(), 0.8f * (1.0f - std::pow (c, 48.0f)), 1.0e-5f);
    rig.settle();
    EXPECT_NEAR (rig.scene.displayPositions[0].x.load(), 0.8f, 1.0e-5f);
}

// ---------------------------------------------------------------------------------------------
// Robustness

TEST (SurroundPanner, BrokenPositionStaysFiniteAndRecovers)
{
    Rig rig (ChannelLayoutType::surround51);
    rig.place (0, std::nanf (""), std::numeric_limits<float>::infinity(), 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.run();
    for (const auto& o : rig.outputs)
        for (float v : o)
            ASSERT_TRUE (std::isfinite (v));

    // This is the spot of the centre speaker, so a complete recovery puts the full gain on channel
    // 2.
    rig.place (0, 0.0f, 1.0f);
    rig.panner.commitInputs (rig.scene);
    rig.settle();
    EXPECT_NEAR (rig.last (2), 1.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (rig.scene.displayPositions[0].x.load(), 0.0f);
    EXPECT_FLOAT_EQ (rig.scene.displayPositions[0].y.load(), 1.0f);
}

TEST (SurroundPanner, ZeroSamplesOrNoSourcesDoNothing)
{
    Rig rig (ChannelLayoutType::stereo);
    rig.place (0, 0.0f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.run (numBuffers, 0);
    // Still -1, so an empty block returns before it picks up the live copy or starts any glide.
    EXPECT_EQ (rig.scene.lastLiveIndex, -1);
    float* out[numBuffers];
    for (int i = 0; i < numBuffers; ++i)
        out[i] = rig.outputs[i].data();
    // A null source list with a count of 0 must not be read.
    rig.panner.process (nullptr, 0, out, numBuffers, rig.blockSize, rig.scene);
    EXPECT_EQ (rig.scene.lastLiveIndex, -1);
    EXPECT_EQ (rig.last (0), 0.0f);
}

TEST (SurroundPanner, RateAndBlockSizeFallBackWhenInvalid)
{
    SurroundPanner panner;
    EXPECT_EQ (panner.getSampleRate(), 44100.0);
    EXPECT_EQ (panner.getBlockSize(), 512);
    panner.setSampleRateAndBlockSize (96000.0, 64);
    // Invalid values bring back the defaults, not the 96000 Hz and 64 samples set just before.
    panner.setSampleRateAndBlockSize (-1.0, 0);
    EXPECT_EQ (panner.getSampleRate(), 44100.0);
    EXPECT_EQ (panner.getBlockSize(), 512);

    int indices[12] = {};
    panner.setChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::surround51));
    // The main speakers of 5.1 are channels 0, 1, 2, 4 and 5, so from the fourth on the index in
    // the list lags one behind the channel.
    ASSERT_EQ (panner.getMainSpeakerIndices (indices), 5);
    EXPECT_EQ (indices[3], 4);
    EXPECT_EQ (indices[4], 5);
}

// The rig's buffers and the first block lie outside the counted part. Inside it are the setters,
// glides, commits and both ways of changing the layout, including the making of the layout
// descriptions.
TEST (SurroundPanner, ProcessAndSettersAllocateNothing)
{
    Rig rig (ChannelLayoutType::surround714, 48000.0, 64);
    for (int i = 0; i < maxPannerInputs; ++i)
        rig.place (i, 0.1f * i - 0.5f, 0.3f, 0.0f);
    rig.panner.commitInputs (rig.scene);
    rig.run();

    const auto allocations = allocationcounting::allocationsDuring ([&]
    {
        for (int b = 0; b < 50; ++b)
        {
            rig.panner.setOffset (rig.scene, 0.01f * b, 0.0f, 0.0f); // full recomputation
            rig.panner.setExtent (rig.scene, 1.0f, 0.9f, 1.0f);
            rig.panner.setInputGain (rig.scene, 3, b % 2 == 0 ? 1.0f : 0.0f);
            rig.panner.setInputBasePosition (rig.scene, 4, 0.0f, 0.01f * b, 0.0f);
            // 0x7ff covers the eleven main speakers of 7.1.4 and 0x3ff drops the last one, so the
            // length of the gain rows keeps changing too.
            rig.panner.setSpeakerMask (rig.scene, b % 5 == 0 ? 0x3ff : 0x7ff);
            rig.process();
        }
        // 12800 samples are about 27 time constants, enough for the glides to end and the settled
        // path to be taken.
        for (int b = 0; b < 200; ++b)
            rig.process(); // settled, vector path
        rig.panner.setInputPosition (rig.scene, 1, 0.2f, 0.2f, 0.0f);
        rig.panner.commitInputs (rig.scene);
        rig.process();
        rig.panner.setChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::surround51));
        rig.process();
        rig.panner.requestChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::surround714));
        rig.process();
    });
    EXPECT_EQ (allocations, 0);
}
