/*
 * Tests the freeze read from its interpolation table up to whole layers, by holding each way of
 * reading the loops against another. Start phases are split into a floor and a fraction per loop,
 * a read advances them by one rate per sample, and the samples and the final positions are then
 * compared. Vector and scalar reads may differ by a small tolerance, and paths are also checked
 * against a double-precision reference. Long, short and grouped calls at one instruction level
 * must match bit for bit. Levels that the processor lacks are skipped.
 */
#include "BlurLayerTesting.h"

#include "engine/FreezeInterpolationTable.h"
#include "engine/FreezeKeyboardKernel.h"
#include "engine/FreezeKeyboardReplacement.h"
#include "engine/VoiceFreezeKernel.h"
#include "support/FreezeReadReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>

using namespace blurtest;
using sablor::freezeInterpolationTable;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Level in dB, relative to the whole signal, of what a least-squares sine of the given
    frequency (radians per sample) leaves over: noise, distortion and timing errors. */
double residualDecibels (const std::vector<float>& signal, double omega)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, total = 0;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto s = std::sin (omega * (double) i), c = std::cos (omega * (double) i);
        ss += s * s; cc += c * c; sc += s * c;
        ys += signal[i] * s; yc += signal[i] * c;
        total += (double) signal[i] * signal[i];
    }

    // Solves the two normal equations for the sine and cosine amplitudes, so the phase of the
    // signal does not matter. The determinant is zero when omega is a multiple of pi, where the
    // sine sums vanish, and a silent signal would make the ratio below 0/0, so callers need a real
    // tone.
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto e = signal[i] - (a * std::sin (omega * (double) i) + b * std::cos (omega * (double) i));
        residual += e * e;
    }

    return 10.0 * std::log10 (residual / total);
}

/** A layer whose node 0 holds a whole number of sine cycles and whose other loops are silent. */
void fillSine (BlurLayer& layer, int cycles)
{
    fillLoops (layer, [cycles] (int k, int i, int length)
    {
        // With a whole number of cycles the last sample of the loop runs into the first without a
        // jump. A jump would add noise that the residual measurement would blame on the
        // interpolation.
        return k == 0 ? (float) std::sin (2.0 * pi * cycles * i / length) : 0.0f;
    });
}

// Writes the end positions back into phases, so a second call with the same vector carries on
// where the first stopped. There must be one phase for each of the 8 loops, and the number of
// rates sets the number of samples.
std::vector<float> freezeRead (const BlurLayer& layer, std::vector<double>& phases, const std::vector<float>& rates)
{
    std::vector<float> out (rates.size());
    float* channels[] = { out.data() };
    layer.renderFreezeKeyboard (channels, 1, (int) rates.size(), rates.data(), phases.data(), 1.0f);
    return out;
}

std::vector<double> phasesAt (double p)
{
    return std::vector<double> (8, p);
}
} // namespace

TEST (FreezeInterpolationTable, RowsFollowTheWindowedSincRule)
{
    for (int r = 0; r < sablor::freezeTableRows; ++r)
    {
        const auto* row = freezeInterpolationTable[r];
        // Taps that add up to 1 pass a constant signal at its own level, so the level does not
        // change with the position. The 0.0 start value makes the sum run in double precision.
        EXPECT_NEAR (std::accumulate (row, row + 32, 0.0), 1.0, 1e-6) << "row " << r;
    }

    // Row 32 serves whole positions: its only tap is number 15, so the sample at the position
    // comes through unchanged.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ (freezeInterpolationTable[32][k], k == 15 ? 1.0f : 0.0f) << "tap " << k;

    // Row 0 lies halfway between taps 15 and 16, so its weights mirror around that point: 15
    // matches 16, and 14 matches 17.
    const auto* half = freezeInterpolationTable[0];
    EXPECT_NEAR (half[15], 0.634147f, 1e-5f);
    EXPECT_NEAR (half[16], 0.634147f, 1e-5f);
    EXPECT_NEAR (half[14], -0.204888f, 1e-5f);
    EXPECT_NEAR (half[17], -0.204888f, 1e-5f);
}

TEST (FreezeInterpolationTable, RowsFollowTheFractionSoReadsLandWhereThePositionIs)
{
    struct Case { double fraction; int row; int baseOffset; };
    // Apart from the last case, each line satisfies fraction = baseOffset + (32 - row) / 64. For
    // 0.75 this is 1 + (32 - 48) / 64: the read moves to the next sample and looks a quarter back.
    // Above one half the base offset is 1, which keeps the distance to the base sample within half
    // a sample.
    const Case cases[] = {
        { 0.0, 32, 0 }, { 0.25, 16, 0 }, { 0.5, 0, 0 }, { 0.5 + 1.0 / 64, 63, 1 }, { 0.75, 48, 1 },
        { 0.99999999, 33, 1 }, // rounds to 1.0f: still the last 64th, not row 64
    };

    for (const auto& c : cases)
    {
        const auto choice = sablor::chooseFreezeRow (c.fraction);
        EXPECT_EQ (choice.row, c.row) << c.fraction;
        EXPECT_EQ (choice.baseOffset, c.baseOffset) << c.fraction;
    }
}

TEST (FreezeRead, APureSineComesOutClean)
{
    BlurLayer layer;
    fillSine (layer, 20);
    layer.setMaximumBlockSize (4096);
    const auto length = layer.getNode (0, 0)->length;

    for (const auto ratio : { 0.5f, 0.75f, 1.5f, 1.0f, 1.2345f })
    {
        auto phases = phasesAt (100.0);
        const std::vector<float> rates (4096, ratio);
        const auto out = freezeRead (layer, phases, rates);
        // The loop holds 20 cycles over its length and the read moves ratio source samples per
        // output sample, so the frequency heard scales with the ratio.
        const auto omega = 2.0 * pi * 20.0 * ratio / length;

        // The 64 phases allow about -60 dB; rows mirrored against the fraction measured -25 dB.
        EXPECT_LT (residualDecibels (out, omega), -60.0) << "ratio " << ratio;
    }
}

TEST (FreezeRead, WholeAndHalfPositionsReadTheSumOfTheLoops)
{
    BlurLayer layer;
    // Each loop has its own weight, so a loop that is left out or read twice changes the sum. The
    // weights 1 to 8 add up to 36, which makes sumAt (40) equal 36 * (40 % 7) = 180.
    fillLoops (layer, [] (int k, int i, int) { return (float) ((k + 1) * (i % 7)); });

    const auto sumAt = [&] (int index)
    {
        float sum = 0;
        for (int k = 0; k < 8; ++k)
            sum += layer.getNode (0, k)->data[index];
        return sum;
    };

    auto phases = phasesAt (40.0);
    const auto whole = freezeRead (layer, phases, std::vector<float> (16, 1.0f));

    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (whole[(size_t) i], sumAt (40 + i), 1e-4f) << i;

    // Sixteen steps of 1 from 40 end at 56 in each loop. The phases point at the next sample to
    // read, not at the last one read.
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ (phases[(size_t) k], 56.0);

    // Halfway between two samples the half-sample row reads from both neighbours.
    phases = phasesAt (40.5);
    // A single sample at rate 0 is enough, since the output is read at the start phase before any
    // step matters. At 40.5 tap 15 falls on sample 40 and tap 16 on 41, so the window runs from 25
    // to 56.
    const auto half = freezeRead (layer, phases, std::vector<float> (1, 0.0f));
    const auto* row = freezeInterpolationTable[0];
    float expected = 0;

    for (int m = 0; m < 32; ++m)
        expected += row[m] * sumAt (40 - 15 + m);

    EXPECT_NEAR (half[0], expected, 1e-4f);
}

TEST (FreezeRead, PhasesWrapAroundEachLoopInBothDirections)
{
    BlurLayer layer;
    fillLoops (layer, [] (int, int i, int) { return (float) i; });
    const auto lengths = nodeLengths (layer);

    // Ten steps of -0.5 move 1.25 to -3.75, which wraps to length - 3.75 in each loop. The loops
    // have their own lengths, so one shared phase ends at different places.
    auto phases = phasesAt (1.25);
    freezeRead (layer, phases, std::vector<float> (10, -0.5f));

    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ (phases[(size_t) k], lengths[(size_t) k] - 3.75);

    // A phase placed beyond a shorter loop is brought inside it before anything is read.
    phases = phasesAt (lengths[0] + 2.0);
    freezeRead (layer, phases, std::vector<float> (4, 1.0f));
    // The start at length + 2 is first wrapped to 2, and four steps of 1 bring it to 6. For the
    // second loop the test asks only that the phase is not negative.
    EXPECT_DOUBLE_EQ (phases[0], 6.0);
    EXPECT_GE (phases[1], 0.0);
}

TEST (FreezeRead, AnEmptyLayerIsSilentAndKeepsItsPhases)
{
    BlurLayer layer;
    layer.setMaximumBlockSize (64);
    auto phases = phasesAt (12.5);
    const auto out = freezeRead (layer, phases, std::vector<float> (64, 1.0f));

    EXPECT_EQ (out, std::vector<float> (64, 0.0f));
    // The rates would have moved the phases by 64 samples, so a layer without content has to leave
    // them alone and not just write zeros.
    EXPECT_EQ (phases, phasesAt (12.5));
}

TEST (FreezeRead, EveryInstructionSetGivesTheSameRead)
{
    BlurLayer layer;
    fillLoops (layer, [] (int k, int i, int length) { return (float) std::sin (0.37 * i * (k + 1)) * (float) (i % 5) / length; });

    sablor::FreezeKeyboardNodes nodes;
    for (int k = 0; k < 8; ++k)
    {
        nodes.length[k] = layer.getNode (0, k)->length;
        nodes.data[k] = layer.getNode (0, k)->data;
    }

    std::vector<float> rates (3000);
    // The pattern visits 101 different rates before it repeats. During the first 50 samples of
    // every 500 the rate is lowered by 2.5, which makes it negative, so the loops are also read
    // backwards and change direction.
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i] = 0.3f + 1.7f * (float) ((i * 37) % 101) / 101.0f - (i % 500 < 50 ? 2.5f : 0.0f);

    const auto run = [&] (sablor::FreezeSimdLevel level, sablor::FreezeKeyboardState& state)
    {
        // The state is set up anew from the same phases for each run, and the caller gets it back
        // at its end position.
        for (int k = 0; k < 8; ++k)
            sablor::splitFreezePhase (k * 97.3, nodes.length[k], state.floor[k], state.fraction[k]);

        std::vector<float> out (rates.size());
        sablor::renderFreezeKeyboardLegacy (out.data(), (int) out.size(), nodes, state, rates.data(), level);
        return out;
    };

    sablor::FreezeKeyboardState scalarState;
    const auto scalar = run (sablor::FreezeSimdLevel::scalar, scalarState);

    for (const auto level : { sablor::FreezeSimdLevel::sse2, sablor::FreezeSimdLevel::avx2 })
    {
        if (! sablor::isFreezeSimdLevelAvailable (level))
            continue;

        sablor::FreezeKeyboardState state;
        const auto out = run (level, state);

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], scalar[i], 1e-6f) << "sample " << i << " level " << (int) level;

        for (int k = 0; k < 8; ++k)
        {
            // The positions must agree exactly, although the samples have a tolerance. A
            // difference here would grow from block to block and move the loops apart.
            EXPECT_EQ (state.floor[k], scalarState.floor[k]);
            EXPECT_EQ (state.fraction[k], scalarState.fraction[k]);
        }
    }
}

// Loops whose positions do not share one sub-sample phase (as the voices' start positions
// leave them) must each be read at their own phase; every path that reads a Blur layer is
// held against the double-precision read.
TEST (FreezeRead, EveryReadPathMatchesTheDoublePrecisionReadAtFractionalPositions)
{
    BlurLayer layer;
    fillLoops (layer, [] (int k, int i, int) { return (float) (0.5 * std::sin (2.0 * pi * i / (60.0 + 7 * k))); });
    layer.setMaximumBlockSize (512);

    sablor::FreezeKeyboardNodes nodes;
    for (int k = 0; k < 8; ++k)
    {
        nodes.length[k] = layer.getNode (0, k)->length;
        nodes.data[k] = layer.getNode (0, k)->data;
    }

    struct RateCase { const char* name; std::function<float (int)> rate; };
    const RateCase rateCases[] = {
        { "half", [] (int) { return 0.5f; } },
        { "fifth", [] (int) { return 1.4983071f; } },
        { "bend", [] (int i) { return 0.8f + 0.5f * (float) i / 512.0f; } },
        { "backwards", [] (int) { return -0.77f; } },
    };
    // In the first set the fractions are only 0 and 0.5, so the loops fall into two groups. In the
    // second set they are mostly different from each other, so a path that uses one loop's
    // fraction for all of them fails.
    const std::vector<double> phaseCases[] = {
        { 607.5, 662.0, 705.5, 766.5, 806.5, 852.5, 890.5, 947.0 }, // the voices' start at 48 kHz
        { 10.0, 20.25, 30.125, 40.8, 50.0, 60.33, 70.9, 80.51 },
    };

    using Read = std::function<std::vector<float> (std::vector<double>&, const std::vector<float>&)>;
    const auto legacy = [&] (sablor::FreezeSimdLevel level) -> Read
    {
        // The level is captured by value because the parameter is gone by the time the returned
        // function runs. The nodes are captured by reference and outlive it.
        return [&nodes, level] (std::vector<double>& phases, const std::vector<float>& rates)
        {
            sablor::FreezeKeyboardState state;
            for (int k = 0; k < 8; ++k)
                sablor::splitFreezePhase (phases[(size_t) k], nodes.length[k], state.floor[k], state.fraction[k]);
            std::vector<float> out (rates.size());
            sablor::renderFreezeKeyboardLegacy (out.data(), (int) out.size(), nodes, state, rates.data(), level);
            // Joins floor and fraction into one phase again, so that this path hands back its
            // position in the same form as the layer and the next block can start from it.
            for (int k = 0; k < 8; ++k)
                phases[(size_t) k] = state.floor[k] + state.fraction[k];
            return out;
        };
    };
    const auto spanRead = [&] (bool withStatistics) -> Read
    {
        return [&nodes, withStatistics] (std::vector<double>& phases, const std::vector<float>& rates)
        {
            sablor::FreezeKeyboardState state;
            for (int k = 0; k < 8; ++k)
                sablor::splitFreezePhase (phases[(size_t) k], nodes.length[k], state.floor[k], state.fraction[k]);
            std::vector<float> out (rates.size()), span (5 * rates.size());
            // The scratch span has room for five source samples per output sample. At the rates
            // used here, at most about 1.5, a block of 256 needs far less than these 1280 places.
            sablor::BlurLayerProfileRecord record;
            sablor::ReplacementChunkStats stats;
            if (withStatistics)
                sablor::renderFreezeKeyboardReplacement (out.data(), (int) out.size(), 8, nodes, state, record, rates.data(),
                                                         span.data(), (int) span.size(), &stats);
            else
                sablor::renderFreezeKeyboardTrajectorySpan (out.data(), (int) out.size(), 8, nodes, state, record,
                                                            rates.data(), span.data(), (int) span.size());
            for (int k = 0; k < 8; ++k)
                phases[(size_t) k] = state.floor[k] + state.fraction[k];
            return out;
        };
    };

    const std::pair<const char*, Read> paths[] = {
        { "scalar", legacy (sablor::FreezeSimdLevel::scalar) },
        { "sse2", legacy (sablor::FreezeSimdLevel::sse2) },
        { "avx2", legacy (sablor::FreezeSimdLevel::avx2) },
        { "layer", [&] (std::vector<double>& phases, const std::vector<float>& rates) { return freezeRead (layer, phases, rates); } },
        { "voice side", [&] (std::vector<double>& phases, const std::vector<float>& rates)
          {
              std::vector<float> out (rates.size()), scratch (32 * rates.size());
              sablor::renderFreezeVoiceSide (layer, phases.data(), out.data(), (int) out.size(), rates.data(), 1.0f,
                                             scratch.data(), (int) scratch.size());
              return out;
          } },
        { "span read", spanRead (false) },
        { "span read with statistics", spanRead (true) },
    };

    for (const auto& [name, read] : paths)
    {
        if ((std::string (name) == "sse2" && ! sablor::isFreezeSimdLevelAvailable (sablor::FreezeSimdLevel::sse2))
            || (std::string (name) == "avx2" && ! sablor::isFreezeSimdLevelAvailable (sablor::FreezeSimdLevel::avx2)))
            continue;

        for (const auto& rateCase : rateCases)
            for (const auto& startPhases : phaseCases)
            {
                SCOPED_TRACE (std::string (name) + ", rate " + rateCase.name + ", first phase " + std::to_string (startPhases[0]));
                std::vector<float> rates (512);
                for (int i = 0; i < 512; ++i)
                    rates[(size_t) i] = rateCase.rate (i);

                std::vector<double> phases = startPhases;
                // The reference reads all 512 samples in one go from the untouched start phases,
                // so an error in what a path carries from its first block to its second shows in
                // the second half.
                const auto expected = freezereference::read ([&] (int k, int i) { return nodes.data[k][i]; },
                                                             std::vector<int> (nodes.length, nodes.length + 8), startPhases, rates);

                // Two blocks, so that the phases handed back carry on where the read stopped.
                const std::vector<float> firstRates (rates.begin(), rates.begin() + 256), secondRates (rates.begin() + 256, rates.end());
                // The order of these two calls matters, because the first one moves phases to
                // where the second has to begin.
                auto out = read (phases, firstRates);
                const auto second = read (phases, secondRates);
                out.insert (out.end(), second.begin(), second.end());

                // Only the largest difference is kept, so a failing path gives one message that
                // names its worst sample. The limit of 1e-4 stands against a sum that can reach 4,
                // from eight loops of amplitude 0.5.
                double worst = 0.0;
                int worstAt = 0;
                for (size_t i = 0; i < out.size(); ++i)
                    if (const auto d = std::abs (out[i] - expected[i]); d > worst)
                    {
                        worst = d;
                        worstAt = (int) i;
                    }

                EXPECT_LT (worst, 1e-4) << "sample " << worstAt << ": " << out[(size_t) worstAt] << " against " << expected[(size_t) worstAt];
            }
    }
}

namespace
{
/** The vector read over the rates in one call and in calls of four samples, which are too
    short for the span read: the same bits and the same positions at the end. */
void expectSpanReadMatchesSampleBySample (const sablor::FreezeKeyboardNodes& nodes, const std::vector<double>& startPhases,
                                          const std::vector<float>& rates, sablor::FreezeSimdLevel level)
{
    sablor::FreezeKeyboardState whole, pieces;
    for (int k = 0; k < 8; ++k)
    {
        sablor::splitFreezePhase (startPhases[(size_t) k], nodes.length[k], whole.floor[k], whole.fraction[k]);
        pieces.floor[k] = whole.floor[k];
        pieces.fraction[k] = whole.fraction[k];
    }

    std::vector<float> long_ (rates.size()), short_ (rates.size());
    sablor::renderFreezeKeyboardLegacy (long_.data(), (int) rates.size(), nodes, whole, rates.data(), level);
    // The state in pieces is carried from call to call, while the rates and the output move on by
    // four samples. The last piece is shortened when the count is not a multiple of four.
    for (size_t start = 0; start < rates.size(); start += 4)
        sablor::renderFreezeKeyboardLegacy (short_.data() + start, (int) std::min<size_t> (4, rates.size() - start), nodes, pieces,
                                            rates.data() + start, level);

    // An ASSERT leaves only this helper, so the calling test goes on with its next case. NaN is
    // not equal to itself, so the case with rates that are not finite passes only if both reads
    // give real numbers.
    for (size_t i = 0; i < rates.size(); ++i)
        ASSERT_EQ (long_[i], short_[i]) << "sample " << i;

    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (whole.floor[k], pieces.floor[k]) << "loop " << k;
        EXPECT_EQ (whole.fraction[k], pieces.fraction[k]) << "loop " << k;
    }
}

std::vector<float> ratesOf (int n, const std::function<float (int)>& rate)
{
    std::vector<float> rates ((size_t) n);
    for (int i = 0; i < n; ++i)
        rates[(size_t) i] = rate (i);
    return rates;
}

// The scalar level is left out, since the helper compares the long and the short form of the
// vector read.
const sablor::FreezeSimdLevel vectorLevels[] = { sablor::FreezeSimdLevel::sse2, sablor::FreezeSimdLevel::avx2 };
} // namespace

// Long calls of the vector read sum each sub-sample phase's loops once per position; calls
// shorter than freezeSpanMinimumSamples gather every window. Both must give the same bits and
// leave the same positions, whether the phases stay apart, share a row, or are too many, and
// whether the chunk's positions and rates lie on the grid its plan counts in or not.
TEST (FreezeRead, TheSpanReadGivesTheSameBitsAsTheSampleBySampleRead)
{
    BlurLayer layer;
    fillLoops (layer, [] (int k, int i, int length) { return (float) std::sin (0.37 * i * (k + 1)) * (float) (i % 5) / length; });

    sablor::FreezeKeyboardNodes nodes;
    for (int k = 0; k < 8; ++k)
    {
        nodes.length[k] = layer.getNode (0, k)->length;
        nodes.data[k] = layer.getNode (0, k)->data;
    }

    struct RateCase { const char* name; std::function<float (int)> rate; };
    // The steady rates cover the ordinary path. The others hit one limit at a time, and mostly for
    // a few samples only: 37.5 for 20 samples out of 300, one NaN in 50, one step of 3.0e-7 in
    // 130. One call of 700 samples therefore mixes ordinary stretches with exceptional ones and
    // has to pass between them without a trace.
    const RateCase rateCases[] = {
        { "unit", [] (int) { return 1.0f; } },
        { "fifth", [] (int) { return 1.4983071f; } },
        { "octave down", [] (int) { return 0.5f; } },
        { "bend", [] (int i) { return 0.8f + 0.9f * (float) i / 700.0f; } },
        { "backwards", [] (int) { return -0.77f; } },
        { "leaps", [] (int i) { return i % 300 < 20 ? 37.5f : 1.2599f; } },
        { "not finite", [] (int i) { return i % 50 == 7 ? std::numeric_limits<float>::quiet_NaN() : 1.1f; } },
        { "finer than the grid", [] (int i) { return i % 130 == 3 ? 3.0e-7f : 0.93f; } },
        { "too fast for the grid", [] (int i) { return i % 200 < 3 ? 150.0f : 0.7f; } },
    };
    const std::vector<double> phaseCases[] = {
        { 607.5, 662.0, 705.5, 766.5, 806.5, 852.5, 890.5, 947.0 },      // two phases half a sample apart
        { 13.25, 26.25, 39.25, 52.25, 65.25, 78.25, 91.25, 104.25 },   // one phase
        { 10.0, 20.01, 30.0, 40.01, 50.0, 60.01, 70.0, 80.01 },        // two phases, mostly on one row, off the grid
        { 10.0, 20.25, 30.125, 40.8, 50.0, 60.33, 70.9, 80.51 },       // more phases than the span read takes
        { 1.0, 2.5, 3.25, 4.75, 5.0, 6.5, 7.25, 8.75 },                // four phases
    };

    for (const auto level : vectorLevels)
    {
        if (! sablor::isFreezeSimdLevelAvailable (level))
            continue;

        for (const auto& rateCase : rateCases)
            for (const auto& startPhases : phaseCases)
            {
                SCOPED_TRACE (std::string (level == sablor::FreezeSimdLevel::sse2 ? "SSE2" : "AVX2") + ", rate "
                              + rateCase.name + ", first phase " + std::to_string (startPhases[0]));
                expectSpanReadMatchesSampleBySample (nodes, startPhases, ratesOf (700, rateCase.rate), level);
            }
    }
}

// Loops only as long as the guards around them, each in storage of exactly that size, so that
// a read past the guards is one past the storage: the span read's runs end at every loop's
// end, several times over in a chunk when the loops are short and the rate high.
TEST (FreezeRead, TheSpanReadStaysWithinTheGuardsOfShortLoops)
{
    const int lengths[] = { 1, 2, 3, 5, 17, 31, 64, 200 };
    // The nodes point into the inner vectors. When the outer vector grows it moves them, and a
    // moved vector keeps its buffer, so the pointers taken earlier stay valid.
    std::vector<std::vector<float>> storage;
    sablor::FreezeKeyboardNodes nodes;

    for (int k = 0; k < 8; ++k)
    {
        const auto length = lengths[k];
        // A window reaches 15 samples before its base and 16 after it. With the base at length - 1
        // it touches length + 15, which is the last element of this storage.
        storage.emplace_back ((size_t) (15 + length + 16));
        auto* data = storage.back().data() + 15;

        for (int i = 0; i < length; ++i)
            data[i] = (float) std::sin (0.7 * i + k);
        // The guards continue the loop beyond both ends. The double remainder is needed because g
        // can exceed the length and C++ gives a negative remainder: for length 3 and g = 5, -2 % 3
        // is -2, and adding 3 gives index 1. For the loop of length 1 the guards all repeat its
        // only sample.
        for (int g = 1; g <= 15; ++g)
            data[-g] = data[((length - g) % length + length) % length];
        for (int g = 0; g < 16; ++g)
            data[length + g] = data[g % length];

        nodes.length[k] = length;
        nodes.data[k] = data;
    }

    const float steadyRates[] = { 1.0f, 7.25f, -5.5f, 0.3f };
    // Each loop starts inside its last sample, for example 199.0 in the loop of 200, so a step of
    // 1 or more wraps all eight at once. At 7.25 the loop of length 1 goes round seven times in a
    // single step. The first set has two fractions and the second only one.
    const std::vector<double> phaseCases[] = {
        { 0.5, 1.0, 2.5, 4.0, 16.5, 30.0, 63.5, 199.0 },
        { 0.25, 1.25, 2.25, 4.25, 16.25, 30.25, 63.25, 199.25 },
    };

    for (const auto level : vectorLevels)
    {
        if (! sablor::isFreezeSimdLevelAvailable (level))
            continue;

        for (const auto rate : steadyRates)
            for (const auto& startPhases : phaseCases)
            {
                SCOPED_TRACE ("rate " + std::to_string (rate) + ", first phase " + std::to_string (startPhases[0]));
                expectSpanReadMatchesSampleBySample (nodes, startPhases, ratesOf (700, [rate] (int) { return rate; }), level);
            }
    }
}

// A voice reads its layers at one pitch from start positions that give every layer the same
// fractions; taken together, such reads share one plan and load each row once for several of
// them. Each read must still give what it gives alone, bit for bit, and end where it ends
// alone: whatever the number of reads, whether some of them sit at other fractions (and form
// groups of their own), whether the span read takes the chunk or not, and in blocks that end
// inside a group of four samples or in a chunk too short for the span read.
TEST (FreezeRead, ReadsTakenTogetherGiveWhatEachGivesAlone)
{
    std::array<BlurLayer, 8> layers;
    std::array<sablor::FreezeKeyboardNodes, 8> nodes;

    for (int l = 0; l < 8; ++l)
    {
        // The length row is chosen before the loops are filled, because the fill function works
        // with each loop's length. The layer number also enters the phase and the pattern of the
        // samples, so reads that mix up their layers give wrong values.
        layers[(size_t) l].setNodeLengthRow (l);
        fillLoops (layers[(size_t) l], [l] (int k, int i, int length)
        {
            return (float) std::sin (0.37 * i * (k + 1) + l) * (float) (i % (l + 3)) / length;
        });

        for (int k = 0; k < 8; ++k)
        {
            nodes[(size_t) l].length[k] = layers[(size_t) l].getNode (0, k)->length;
            nodes[(size_t) l].data[k] = layers[(size_t) l].getNode (0, k)->data;
        }
    }

    const std::vector<double> voiceStart { 607.5, 662.0, 705.5, 766.5, 806.5, 852.5, 890.5, 947.0 };
    const std::vector<double> onePhase { 13.25, 26.25, 39.25, 52.25, 65.25, 78.25, 91.25, 104.25 };
    const std::vector<double> manyPhases { 10.0, 20.25, 30.125, 40.8, 50.0, 60.33, 70.9, 80.51 };
    // An offset of 1e-9 is far too small to hear but takes this read off the grid that the shared
    // plan counts in. In its phase case only read 1 uses it, among reads that do share a plan.
    const std::vector<double> offTheGrid { 607.5 + 1e-9, 662.0, 705.5, 766.5, 806.5, 852.5, 890.5, 947.0 };
    const std::vector<double> threePhases { 1.0, 2.5, 3.25, 4.0, 5.5, 6.25, 7.0, 8.5 };
    const std::vector<double> fourPhases { 1.0, 2.5, 3.25, 4.75, 5.0, 6.5, 7.25, 8.75 };
    // At the first loop's fraction as the voice's start, not at the later loops'.
    const std::vector<double> alikeAtTheFirstLoop { 100.5, 662.25, 705.5, 766.5, 806.5, 852.5, 890.5, 947.0 };

    // The lambdas below must spell out their reference return type. Without it they would return a
    // copy, and the reference passed on by std::function would point to a vector that no longer
    // exists.
    struct PhaseCase { const char* name; std::function<const std::vector<double>& (int)> phasesOf; };
    const PhaseCase phaseCases[] = {
        { "all at the voice's start", [&] (int) -> const std::vector<double>& { return voiceStart; } },
        { "two groups", [&] (int r) -> const std::vector<double>& { return r % 2 == 0 ? voiceStart : onePhase; } },
        { "one off the grid", [&] (int r) -> const std::vector<double>& { return r == 1 ? offTheGrid : voiceStart; } },
        { "alike at the first loop only", [&] (int r) -> const std::vector<double>& { return r % 2 == 1 ? alikeAtTheFirstLoop : voiceStart; } },
        { "three phases", [&] (int) -> const std::vector<double>& { return threePhases; } },
        { "four phases", [&] (int) -> const std::vector<double>& { return fourPhases; } },
        { "more phases than the span read takes", [&] (int) -> const std::vector<double>& { return manyPhases; } },
    };

    struct RateCase { const char* name; std::function<float (int)> rate; };
    const RateCase rateCases[] = {
        { "steady", [] (int) { return 1.2599f; } },
        { "bend", [] (int i) { return 0.8f + 0.9f * (float) i / 700.0f; } },
        { "backwards", [] (int) { return -0.77f; } },
        { "not finite", [] (int i) { return i % 50 == 7 ? std::numeric_limits<float>::quiet_NaN() : 1.1f; } },
        { "leaps", [] (int i) { return i % 300 < 20 ? 37.5f : 0.7f; } },
    };

    // 149: a span chunk of 128 and one of 21, whose shared sums end in a tail of single samples.
    const int lengths[] = { 700, 149, 131, 6 };
    const int readCounts[] = { 1, 2, 3, 4, 5, 7, 8 };
    const sablor::FreezeSimdLevel levels[] = { sablor::FreezeSimdLevel::scalar, sablor::FreezeSimdLevel::sse2,
                                               sablor::FreezeSimdLevel::avx2 };

    for (const auto level : levels)
    {
        if (! sablor::isFreezeSimdLevelAvailable (level))
            continue;

        for (const auto& phaseCase : phaseCases)
            for (const auto& rateCase : rateCases)
                for (const auto n : lengths)
                    for (const auto count : readCounts)
                    {
                        SCOPED_TRACE ("level " + std::to_string ((int) level) + ", " + phaseCase.name + ", rate " + rateCase.name
                                      + ", " + std::to_string (n) + " samples, " + std::to_string (count) + " reads");
                        const auto rates = ratesOf (n, rateCase.rate);
                        std::vector<std::vector<float>> together ((size_t) count, std::vector<float> ((size_t) n));
                        std::vector<sablor::FreezeKeyboardRead> reads ((size_t) count);

                        for (int r = 0; r < count; ++r)
                        {
                            auto& read = reads[(size_t) r];
                            // The buffers already have their full size, so this pointer stays
                            // valid. For the same reason reads must not grow once pointers to its
                            // elements are collected below.
                            read.output = together[(size_t) r].data();
                            read.nodes = nodes[(size_t) r];

                            // Other floors for every read, at the same fractions.
                            for (int k = 0; k < 8; ++k)
                                sablor::splitFreezePhase (phaseCase.phasesOf (r)[(size_t) k] + 37.0 * r, read.nodes.length[k],
                                                          read.state.floor[k], read.state.fraction[k]);
                        }

                        // Copies the start states before the shared render moves them. The lone
                        // reads further down need the same starting points.
                        const auto starts = reads;
                        std::vector<sablor::FreezeKeyboardRead*> pointers;
                        for (auto& read : reads)
                            pointers.push_back (&read);
                        sablor::renderFreezeKeyboardTogether (pointers.data(), count, n, rates.data(), level);

                        for (int r = 0; r < count; ++r)
                        {
                            // Works on a copy of the start state, so the lone read advances this
                            // copy and can then be compared with where the shared read ended.
                            auto alone = starts[(size_t) r].state;
                            std::vector<float> out ((size_t) n);
                            sablor::renderFreezeKeyboardLegacy (out.data(), n, nodes[(size_t) r], alone, rates.data(), level);

                            // Exact equality is intended here: sharing a plan may save work but
                            // may not change the order of additions in a way that alters the last
                            // bit. The first difference ends the whole test.
                            for (int i = 0; i < n; ++i)
                                ASSERT_EQ (together[(size_t) r][(size_t) i], out[(size_t) i]) << "read " << r << ", sample " << i;

                            for (int k = 0; k < 8; ++k)
                            {
                                EXPECT_EQ (reads[(size_t) r].state.floor[k], alone.floor[k]) << "read " << r << ", loop " << k;
                                EXPECT_EQ (reads[(size_t) r].state.fraction[k], alone.fraction[k]) << "read " << r << ", loop " << k;
                            }
                        }
                    }
    }
}
