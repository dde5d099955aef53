/*
 * Checks the sizes of a blur layer's eight loops: how length, capacity and start position follow
 * from the sample rate, the row and the multiplier, and which odd requests are clamped, refused or
 * ignored. Expected lengths come from scaled() or blurNodeLengthTable and are compared with what
 * getNode reports. Row and multiplier have to be set before fillLoops, because a layer that holds
 * content refuses to change them until clear() is called.
 */
#include "BlurLayerTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace blurtest;
using sablor::blurNodeLengthTable;

namespace blurlayergeometrytest
{
const int row0[] = { 1117, 1217, 1297, 1409, 1483, 1567, 1637, 1741 };
const int row11[] = { 1213, 1291, 1399, 1481, 1559, 1627, 1733, 1831 };

// Table entries are lengths at 44100 Hz. Halves round up: 1117 at 22050 Hz is 558.5, which becomes
// 559.
int scaled (int entry, double rate)
{
    return (int) std::lround (rate / 44100.0 * entry);
}

class BlurLayerAtRate : public testing::TestWithParam<double>
{
};

TEST (BlurLayerGeometry, NewLayerUsesRowZeroAndRoomForTheLargestMultiplier)
{
    BlurLayer layer;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto* node = layer.getNode (0, k);
        EXPECT_EQ (node->length, row0[k]);
        // Room comes from row 11 at the highest multiplier, 4, so node 0 gets 4 * 1213 = 4852
        // samples although its loop starts out at 1117.
        EXPECT_EQ (node->capacity, 4 * row11[k]);
        EXPECT_EQ (node->position, 0);
    }

    EXPECT_EQ (layer.getTotalLength(), 1117 + 1217 + 1297 + 1409 + 1483 + 1567 + 1637 + 1741);
    EXPECT_FALSE (layer.hasContent (0));
    EXPECT_EQ (layer.getTransportMode(), 0.0f);
    EXPECT_EQ (layer.getLevel(), 1.0f);
}

TEST_P (BlurLayerAtRate, LengthsAndCapacitiesScaleWithTheRate)
{
    const auto rate = GetParam();
    BlurLayer layer;
    layer.setSampleRate (rate);

    for (int k = 0; k < numBlurNodes; ++k)
    {
        SCOPED_TRACE (testing::Message() << "node " << k);
        EXPECT_EQ (layer.getNode (0, k)->length, scaled (row0[k], rate));
        EXPECT_EQ (layer.getNode (0, k)->capacity, 4 * scaled (row11[k], rate));
    }

    // The rate is applied and rounded first, then the multiplier with a second rounding. Merging
    // the two steps could shift a length by a sample or more.
    layer.setNodeLengthRow (7);
    layer.setLengthMultiplier (2.5f);

    for (int k = 0; k < numBlurNodes; ++k)
        EXPECT_EQ (layer.getNode (0, k)->length,
                   (int) std::lround ((float) scaled (blurNodeLengthTable[7][k], rate) * 2.5f));
}

INSTANTIATE_TEST_SUITE_P (Rates, BlurLayerAtRate, testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 22050.0));

TEST (BlurLayerGeometry, FortyEightKilohertzRoundsToNearest)
{
    BlurLayer layer;
    layer.setSampleRate (48000.0);
    EXPECT_EQ (layer.getNode (0, 0)->length, 1216); // 1215.78
}

TEST (BlurLayerGeometry, MultiplierAndRowAreClamped)
{
    struct MultiplierCase
    {
        float given, stored;
    };

    // NaN ends at the lower bound and infinity at the upper one. For node 7 the stored values give
    // 1741 * 4 = 6964, 1741 * 0.25 = 435.25, rounded to 435, and 1741 * 1.5 = 2611.5, rounded to
    // 2612.
    const MultiplierCase multipliers[] = { { 10.0f, 4.0f }, { 0.1f, 0.25f }, { 1.5f, 1.5f },
                                           { std::numeric_limits<float>::quiet_NaN(), 0.25f },
                                           { std::numeric_limits<float>::infinity(), 4.0f } };

    for (const auto& c : multipliers)
    {
        SCOPED_TRACE (c.given);
        BlurLayer layer;
        layer.setLengthMultiplier (c.given);
        EXPECT_EQ (layer.getLengthMultiplier(), c.stored);
        EXPECT_EQ (layer.getNode (0, 7)->length, (int) std::lround (1741.0f * c.stored));
    }

    struct RowCase
    {
        int given, stored;
    };

    const RowCase rows[] = { { -3, 0 }, { 40, 11 }, { 5, 5 } };

    for (const auto& c : rows)
    {
        SCOPED_TRACE (c.given);
        BlurLayer layer;
        // A new layer is already on row 0, so it is moved to row 2 first. Otherwise ignoring -3
        // would look the same as clamping it to 0.
        layer.setNodeLengthRow (2);
        layer.setNodeLengthRow (c.given);
        EXPECT_EQ (layer.getNode (0, 0)->length, blurNodeLengthTable[c.stored][0]);
    }
}

TEST (BlurLayerGeometry, LengthChangesAreRefusedWhileHoldingContent)
{
    BlurLayer layer;
    fillLoops (layer, [] (int k, int i, int) { return (float) (k + 1) + (float) i * 1.0e-4f; });
    const auto lengths = nodeLengths (layer);
    const auto samples = loopSamples (layer, 3);

    layer.setLengthMultiplier (2.0f);
    layer.setNodeLengthRow (4);

    EXPECT_EQ (layer.getLengthMultiplier(), 1.0f);
    EXPECT_EQ (nodeLengths (layer), lengths);
    EXPECT_EQ (loopSamples (layer, 3), samples);

    layer.clear();
    EXPECT_FALSE (layer.hasContent (0));
    // The refused requests were dropped, not kept for later: row 4 now gives its plain table
    // length, without the multiplier of 2.
    layer.setNodeLengthRow (4);
    EXPECT_EQ (layer.getNode (0, 0)->length, blurNodeLengthTable[4][0]);
}

TEST (BlurLayerGeometry, OnlyChannelZeroAndEightNodesExist)
{
    BlurLayer layer;
    // Marking channel 1 has no effect and must not spill over to channel 0.
    layer.setHasContent (1, true);
    EXPECT_FALSE (layer.hasContent (0));

    layer.setHasContent (0, true);
    EXPECT_TRUE (layer.hasContent (0));
    EXPECT_FALSE (layer.hasContent (1));

    EXPECT_NE (layer.getNode (0, 7), nullptr);
    EXPECT_EQ (layer.getNode (0, 8), nullptr);
    EXPECT_EQ (layer.getNode (0, -1), nullptr);
    EXPECT_EQ (layer.getNode (1, 0), nullptr);
}

TEST (BlurLayerGeometry, ImpactStartStaysBelowTheTotalLength)
{
    BlurLayer layer;
    const auto total = (double) layer.getTotalLength();

    struct Case
    {
        float position;
        double expected;
    };

    const Case cases[] = { { 0.0f, 0.0 }, { 0.5f, total * 0.5 }, { -2.0f, 0.0 },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0 } };

    for (const auto& c : cases)
    {
        layer.setStartPosition (c.position);
        EXPECT_EQ (layer.getImpactStartSample(), c.expected) << c.position;
    }

    // The total is one past the last sample index, so positions 1 and 7 both have to land just
    // short of it.
    for (auto position : { 1.0f, 7.0f })
    {
        layer.setStartPosition (position);
        EXPECT_LT (layer.getImpactStartSample(), total);
        EXPECT_GT (layer.getImpactStartSample(), total - 1.0e-6);
    }
}

TEST (BlurLayerGeometry, GuardsMirrorTheLoopEvenWhenShorterThanTheGuard)
{
    // At 100 Hz and a quarter multiplier every loop is one sample long.
    for (double rate : { 44100.0, 100.0, 400.0 })
    {
        SCOPED_TRACE (rate);
        BlurLayer layer;
        layer.setSampleRate (rate);
        layer.setLengthMultiplier (0.25f);
        fillLoops (layer, [] (int k, int i, int) { return (float) (100 * k + i + 1); });

        for (int k = 0; k < numBlurNodes; ++k)
        {
            const auto* node = layer.getNode (0, k);
            const auto n = node->length;

            // Reads 15 samples before the loop and 16 after it. The double modulo brings negative
            // indexes back into the loop: with n = 3, g = -1 gives (-1 + 3) % 3 = 2.
            for (int g = -15; g < n + 16; ++g)
                ASSERT_EQ (node->data[g], node->data[((g % n) + n) % n]) << "node " << k << " index " << g;
        }
    }
}

TEST (BlurLayerGeometry, RateChangesBelowOneHertzAndInvalidRatesChangeNothing)
{
    BlurLayer layer;
    fillLoops (layer, [] (int k, int i, int) { return (float) (k * 10000 + i); });
    const auto lengths = nodeLengths (layer);
    const auto samples = loopSamples (layer, 5);

    // The first two rates are less than 1 Hz from 44100 but 1.7 Hz from one another, so the layer
    // must go on comparing with 44100 and not with the rate it was last given.
    for (double rate : { 44100.9, 44099.2, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        layer.setSampleRate (rate);
        layer.prepare (rate);
    }

    EXPECT_EQ (nodeLengths (layer), lengths);
    EXPECT_EQ (loopSamples (layer, 5), samples);
    EXPECT_TRUE (layer.hasContent (0));
}
} // namespace
