/*
 * Tests what happens to a layer's recorded loops when its sample rate changes. A fresh layer has
 * its loops filled with known samples or left empty, setSampleRate is called, and the resulting
 * lengths and samples are checked. Whatever is compared across the change is copied out
 * beforehand, because the layer afterwards answers for the new rate.
 */
#include "BlurLayerTesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace blurtest;

namespace
{
/** Whole periods of a cosine per loop: smooth all the way round, and loud at the seam. */
float periodicCosine (int node, int i, int length)
{
    return std::cos (6.2831853f * (float) (node + 1) * (float) i / (float) length);
}

// The modulo index pairs the last sample with the first, so the step across the seam is measured
// too; an empty loop gives 0.
float largestStep (const std::vector<float>& loop)
{
    float largest = 0.0f;

    for (size_t i = 0; i < loop.size(); ++i)
        largest = std::max (largest, std::abs (loop[(i + 1) % loop.size()] - loop[i]));

    return largest;
}
} // namespace

TEST (BlurLayerResample, DoublingTheRateDoublesLoopsWithoutSeamClicks)
{
    BlurLayer layer;
    fillLoops (layer, periodicCosine);
    const auto oldLengths = nodeLengths (layer);
    std::vector<std::vector<float>> old;
    std::vector<int> oldPositions;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        old.push_back (loopSamples (layer, k));
        oldPositions.push_back (layer.getNode (0, k)->position);
    }

    layer.setSampleRate (88200.0);
    EXPECT_TRUE (layer.hasContent (0));

    for (int k = 0; k < numBlurNodes; ++k)
    {
        SCOPED_TRACE (testing::Message() << "node " << k);
        const auto loop = loopSamples (layer, k);
        const auto oldLength = oldLengths[(size_t) k];
        ASSERT_EQ ((int) loop.size(), 2 * oldLength);
        EXPECT_EQ (layer.getNode (0, k)->capacity, 4 * 2 * sablor::blurNodeLengthTable[11][k]);

        // Even samples are the old ones, odd ones the midpoints, the last one included.
        for (int j = 0; j < oldLength; ++j)
        {
            EXPECT_EQ (loop[(size_t) (2 * j)], old[(size_t) k][(size_t) j]);
            const auto next = old[(size_t) k][(size_t) ((j + 1) % oldLength)];
            EXPECT_NEAR (loop[(size_t) (2 * j + 1)], 0.5f * (old[(size_t) k][(size_t) j] + next), 1.0e-6f);
        }

        // The seam is no larger a step than anywhere else in the loop.
        const auto seam = std::abs (loop.front() - loop.back());
        EXPECT_LE (seam, largestStep (loop) * 1.01f);
        // Midpoints split each old step into two halves, so the largest step halves as the rate
        // doubles.
        EXPECT_NEAR (largestStep (loop), 0.5f * largestStep (old[(size_t) k]), 1.0e-4f);

        EXPECT_EQ (layer.getNode (0, k)->position, 2 * oldPositions[(size_t) k] % (2 * oldLength));

        const auto* node = layer.getNode (0, k);
        // A guard sample sits on either side of the loop, a copy of the sample at the opposite
        // end, so a neighbour can be read across the seam without wrapping the index.
        EXPECT_EQ (node->data[-1], loop.back());
        EXPECT_EQ (node->data[node->length], loop.front());
    }
}

TEST (BlurLayerResample, ImpactMaterialEndsEachLoopInSilence)
{
    BlurLayer layer;
    fillLoops (layer, [] (int, int, int) { return 1.0f; });
    layer.setLayerMode (1);
    layer.setSampleRate (88200.0);

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto loop = loopSamples (layer, k);
        // The last old sample, 1, lands second to last. In this mode its midpoint is taken towards
        // 0, not towards the loop's first sample: 0.5 * (1 + 0) = 0.5.
        EXPECT_EQ (loop[loop.size() - 2], 1.0f);
        EXPECT_EQ (loop.back(), 0.5f);
    }
}

TEST (BlurLayerResample, ContentSurvivesARoundTripOfRates)
{
    BlurLayer layer;
    layer.setLengthMultiplier (4.0f);
    fillLoops (layer, periodicCosine);
    const auto before = loopSamples (layer, 2);

    layer.setSampleRate (48000.0);
    layer.setSampleRate (44100.0);

    const auto after = loopSamples (layer, 2);
    ASSERT_EQ (after.size(), before.size());

    // Interpolating to 48000 Hz and back smooths the cosine a little, hence the tolerance.
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR (after[i], before[i], 2.0e-3f) << i;

    EXPECT_EQ (layer.getLengthMultiplier(), 4.0f);
}

TEST (BlurLayerResample, EmptyLayerOnlyChangesItsLengths)
{
    BlurLayer layer;
    layer.setSampleRate (96000.0);
    EXPECT_FALSE (layer.hasContent (0));
    EXPECT_EQ (layer.getNode (0, 0)->length, 2432); // 1117 x 96000 / 44100 = 2431.56

    for (auto v : loopSamples (layer, 0))
        ASSERT_EQ (v, 0.0f);
}
