/*
 * Checks the span-based freeze keyboard read against the per-sample one, together with the tools
 * that compare the two, report differences and queue the report lines. LoopFixture fills a layer
 * and exposes its loops as plain nodes; stateAt turns start phases into the floor and fraction
 * pairs that the renderers advance in place. Planner and locator tests use whole positions and a
 * rate of 1, so segment lengths can be worked out by hand. The last test runs the layer's own read
 * with comparison switched on and expects the sound and phases to stay the same. The switches and
 * the line queue are shared, so tests reload or empty them around their use.
 */
#include "BlurLayerTesting.h"

#include "engine/FreezeKeyboardReplacement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace blurtest;
using namespace sablor;

namespace
{
// The nodes hold pointers to the samples of the layer beside them, so they are usable only as long
// as that layer lives and keeps its loops.
struct LoopFixture
{
    BlurLayer layer;
    FreezeKeyboardNodes nodes;

    LoopFixture()
    {
        fillLoops (layer, [] (int k, int i, int length)
                   { return (float) std::sin (0.37 * i * (k + 1)) * (float) (i % 5) / (float) length; });

        for (int k = 0; k < numBlurNodes; ++k)
        {
            nodes.length[k] = layer.getNode (0, k)->length;
            nodes.data[k] = layer.getNode (0, k)->data;
        }
    }

    // Takes a plain function pointer, so the lambdas passed in cannot capture anything. Each loop
    // is split against its own length, and the method is const because renderers work on the
    // returned state, not on the fixture.
    FreezeKeyboardState stateAt (double (*phase) (int k)) const
    {
        FreezeKeyboardState state;
        for (int k = 0; k < numBlurNodes; ++k)
            splitFreezePhase (phase (k), nodes.length[k], state.floor[k], state.fraction[k]);
        return state;
    }
};

struct RateCase
{
    const char* name;
    float (*rate) (int i);
    double (*phase) (int k);
};

const RateCase rateCases[] = {
    { "unit rate, whole positions", [] (int) { return 1.0f; }, [] (int k) { return 40.0 * k; } },
    { "unit rate, half positions", [] (int) { return 1.0f; }, [] (int k) { return 40.0 * k + 0.5; } },
    { "gliding rate, equal fractions", [] (int i) { return 0.5f + 0.001f * (float) i; }, [] (int k) { return 13.0 * k + 0.25; } },
    { "backwards past zero", [] (int) { return -1.37f; }, [] (int k) { return 3.0 + k; } },
    { "unequal fractions", [] (int i) { return 0.3f + 1.7f * (float) ((i * 37) % 101) / 101.0f; }, [] (int k) { return k * 97.3; } },
};
} // namespace

TEST (FreezeKeyboardReplacement, SpanReadMatchesThePerSampleReadAndItsFinalState)
{
    LoopFixture f;
    constexpr int n = 700;
    std::vector<float> span ((size_t) n * 5);

    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> rates (n);
        for (int i = 0; i < n; ++i)
            rates[(size_t) i] = c.rate (i);

        // All three reads advance the state they are given, so the copies have to be made before
        // the first one runs.
        auto legacyState = f.stateAt (c.phase);
        auto spanState = legacyState;
        auto trajectoryState = legacyState;
        std::vector<float> legacy (n), replacement (n), trajectory (n);
        BlurLayerProfileRecord record, record2;
        ReplacementChunkStats stats;

        renderFreezeKeyboardLegacy (legacy.data(), n, f.nodes, legacyState, rates.data(), FreezeSimdLevel::scalar);
        renderFreezeKeyboardReplacement (replacement.data(), n, 8, f.nodes, spanState, record, rates.data(),
                                         span.data(), (int) span.size(), &stats);
        renderFreezeKeyboardTrajectorySpan (trajectory.data(), n, 8, f.nodes, trajectoryState, record2, rates.data(),
                                            span.data(), (int) span.size());

        // The per-sample read is compared within small tolerances, since the span read sums in
        // another way. The two span variants must agree exactly, so collecting statistics may not
        // change a single sample.
        const auto result = compareFreezeKeyboardResults (8, legacy.data(), replacement.data(), n, legacyState,
                                                          spanState, 1e-7f, 1e-12);
        EXPECT_TRUE (result.samplesMatch) << "first " << result.firstSample << " delta " << result.maxAbsDelta;
        EXPECT_TRUE (result.stateMatch);
        EXPECT_EQ (trajectory, replacement);
        EXPECT_GE (stats.chunkCount, 1);
        // The count can exceed the number of chunks the arrays have room for, so the last entry is
        // looked up only while it is inside them. The final chunk must have stopped because the
        // block ended.
        if (stats.chunkCount <= ReplacementChunkStats::maxChunks)
            EXPECT_TRUE (stats.endReason[stats.chunkCount - 1]);
    }
}

TEST (FreezeKeyboardReplacement, PlannerCoversTheBlockWhileTheLoopsMoveInStep)
{
    LoopFixture f;
    BlurLayerProfileRecord record;
    std::vector<float> ones (512, 1.0f);

    // Equal fractions at a unit rate: one segment of n samples over n + 31 source samples.
    const auto whole = f.stateAt ([] (int k) { return 40.0 * k; });
    // Sample 255 sits at offset 255 and its window is 32 wide, which makes 255 + 32 = 287 source
    // samples. The span starts at -15 because a window begins 15 samples before its position.
    const auto all = planTrajectorySourceSpan (nullptr, 0, 256, 8, f.nodes, whole, 5 * 512, ones.data(), record);
    EXPECT_EQ (all.coveredSamples, 256);
    EXPECT_EQ (all.spanLength, 256 + 31);
    EXPECT_EQ (all.spanStart, -15);
    EXPECT_EQ (all.lastOffset, 255);
    EXPECT_EQ (record.reference_buf_size, f.nodes.length[0]);

    // The capacity ends the segment where the span would outgrow it.
    const auto capped = planTrajectorySourceSpan (nullptr, 0, 256, 8, f.nodes, whole, 100, ones.data(), record);
    EXPECT_EQ (capped.coveredSamples, 100 - 31);
    EXPECT_EQ (capped.spanLength, 100);

    // Loops whose fractions differ read through different rows, so no summed span serves
    // them: nothing is planned, and the span read reads those samples loop by loop.
    auto split = whole;
    split.fraction[1] = 0.75;
    std::vector<float> halves (512, 0.5f);
    const auto diverging = planTrajectorySourceSpan (nullptr, 0, 256, 8, f.nodes, split, 5 * 512, halves.data(), record);
    EXPECT_EQ (diverging.coveredSamples, 0);

    // Too small a span buffer for one window plans nothing.
    EXPECT_EQ (planTrajectorySourceSpan (nullptr, 0, 256, 8, f.nodes, whole, 31, ones.data(), record).coveredSamples, 0);
    EXPECT_EQ (planTrajectorySourceSpan (nullptr, 5, 5, 8, f.nodes, whole, 512, ones.data(), record).coveredSamples, 0);
}

TEST (FreezeKeyboardReplacement, ComparisonFindsTheFirstMismatchAndTheStateDifference)
{
    const float primary[] = { 1.0f, 2.0f, 3.0f, 4.0f };
    const float comparison[] = { 1.0f, 2.5f, 3.0f, 3.0f };
    FreezeKeyboardState a, b;
    // Differences are taken as primary minus comparison, so a 1 in the second state gives -1. The
    // fraction differs by only 1e-9, which still counts because the tolerance is 1e-12.
    b.floor[2] = 1;
    b.fraction[5] = 1e-9;

    const auto r = compareFreezeKeyboardResults (8, primary, comparison, 4, a, b, 1e-7f, 1e-12);
    EXPECT_FALSE (r.samplesMatch);
    EXPECT_FALSE (r.stateMatch);
    // The first mismatch and the largest one are separate results: sample 1 differs by 0.5 and is
    // reported with its two values, while the maximum of 1.0 comes from sample 3.
    EXPECT_EQ (r.firstSample, 1);
    EXPECT_EQ (r.primary, 2.0f);
    EXPECT_EQ (r.comparison, 2.5f);
    EXPECT_EQ (r.maxAbsDelta, 1.0f);
    EXPECT_EQ (r.floorDelta[2], -1);
    EXPECT_DOUBLE_EQ (r.fractionDelta[5], -1e-9);

    const auto same = compareFreezeKeyboardResults (8, primary, primary, 4, a, a, 1e-7f, 1e-12);
    EXPECT_TRUE (same.samplesMatch && same.stateMatch);
    EXPECT_EQ (same.firstSample, -1);
}

TEST (FreezeKeyboardReplacement, LocatesTheSegmentOfASample)
{
    LoopFixture f;
    std::vector<float> ones (300, 1.0f);
    const auto whole = f.stateAt ([] (int k) { return 40.0 * k; });

    // A capacity of 100 gives segments of 69 samples, starting at 0, 69 and 138. Sample 150
    // therefore lies in segment 2, 150 - 138 = 12 samples in. The phase of 32 is the table row
    // used for whole positions.
    const auto info = locateComparisonSegment (150, 300, 8, f.nodes, whole, ones.data(), 100);
    EXPECT_EQ (info.segmentIndex, 2);
    EXPECT_EQ (info.segmentStart, 138);
    EXPECT_EQ (info.coveredOutputSamples, 69);
    EXPECT_EQ (info.localSampleInSegment, 12);
    EXPECT_EQ (info.sourceSpanLength, 100);
    EXPECT_EQ (info.phase, 32);
    EXPECT_EQ (info.fraction, 0.0f);

    // A capacity of 20 cannot hold one window of 32, so no segment can be planned and the index
    // comes back as -1.
    const auto none = locateComparisonSegment (10, 300, 8, f.nodes, whole, ones.data(), 20);
    EXPECT_EQ (none.segmentIndex, -1);
}

TEST (FreezeKeyboardReplacement, OneLineReports)
{
    FreezeKeyboardComparison c;
    c.samplesMatch = false;
    c.firstSample = 3;
    c.primary = 0.5f;
    c.comparison = 0.25f;
    c.maxAbsDelta = 0.25f;
    c.floorDelta[1] = 2;
    ComparisonSegmentInfo s;
    s.segmentIndex = 1;
    s.segmentStart = 2;
    s.coveredOutputSamples = 4;
    s.localSampleInSegment = 1;
    s.sourceSpanStart = -15;
    s.sourceSpanLength = 35;
    s.phase = 7;
    s.fraction = 0.125f;

    DiagnosticLine mismatch;
    formatComparisonMismatch (mismatch, c, s);
    EXPECT_EQ (mismatch.str(),
               "Freeze keyboard comparison mismatch: firstSample=3 primary=0.5 comparison=0.25 delta=0.25"
               " maxAbsDelta=0.25 segmentIndex=1 segmentStart=2 coveredOutputSamples=4 localSampleInSegment=1"
               " sourceSpanStart=-15 sourceSpanLength=35 phase=7 fraction=0.125 finalStateDeltas=[{floor=0, fraction=0},"
               " {floor=2, fraction=0}, {floor=0, fraction=0}, {floor=0, fraction=0}, {floor=0, fraction=0},"
               " {floor=0, fraction=0}, {floor=0, fraction=0}, {floor=0, fraction=0}]");

    // With matching samples the line names a state-only mismatch and leaves out the sample and
    // segment fields. The rfind call with position 0 tests for a prefix, because it can only match
    // at the start of the text.
    FreezeKeyboardComparison stateOnly;
    stateOnly.stateMatch = false;
    stateOnly.maxAbsDelta = 1.0f / 3.0f;
    stateOnly.fractionDelta[7] = 1e-5;
    DiagnosticLine stateLine;
    formatComparisonMismatch (stateLine, stateOnly, {});
    EXPECT_EQ (stateLine.str().find ("firstSample"), std::string::npos);
    EXPECT_EQ (stateLine.str().rfind ("Freeze keyboard comparison mismatch: state-only mismatch maxAbsDelta=0.333333 finalStateDeltas=[{floor=0, fraction=0}", 0), 0u);
    EXPECT_NE (stateLine.str().find ("{floor=0, fraction=1e-05}]"), std::string::npos);

    BlurLayerProfileRecord legacy, replacement;
    legacy.sample_loop_us = 12.34567;
    legacy.gather_staging_us = 1;
    legacy.phase_interpolation_us = 2;
    legacy.total_us = 20;
    replacement.sample_loop_us = 8;
    DiagnosticLine timing;
    formatComparisonTiming (timing, 64, legacy, replacement);
    EXPECT_EQ (timing.str(), "Freeze keyboard timing: samples=64 legacy{sampleLoopUs=12.3457, gatherUs=1, interpUs=2, totalUs=20}"
                             " replacement{sampleLoopUs=8, gatherUs=0, interpUs=0, totalUs=0}");

    // Of the two chunks only the second has its end flag set. The first has no reason set, so it
    // prints as "segment" and is counted in none of the three stop counts. The offset details
    // print even though no offsets were filled in.
    ReplacementChunkStats stats;
    stats.chunkCount = 2;
    stats.coveredLengths[0] = 69;
    stats.coveredLengths[1] = 31;
    stats.spanLengths[0] = 100;
    stats.spanLengths[1] = 62;
    stats.endReason[1] = true;
    stats.minRate = 0.5;
    stats.maxRate = 1.5;
    stats.wrapEvents = 3;
    stats.sampleLoopUs = 40;
    stats.corridorBuildUs = 5;
    stats.interpolationUs = 30;
    stats.offsetDetails = true;
    DiagnosticLine spike;
    formatReplacementSpike (spike, stats);
    EXPECT_EQ (spike.str(), "Freeze replacement chunk spike: sampleLoopUs=40 planningUs=0 corridorBuildUs=5 interpolationUs=30"
                            " tuneRange=[0.5, 1.5] wrapEvents=3 chunks=2 stopCounts={offset:0, corridor:0, end:1}"
                            " chunkLengths=[69, 31] chunkCorridorLengths=[100, 62] localFloorRanges=[{0..0}, {0..0}]"
                            " stopReasons=[segment, end] offsetSpanExact=[n/a, n/a]"
                            " offsetTransitions=[{model=trajectory-source-span}, {model=trajectory-source-span}]");
}

TEST (DiagnosticLineQueue, KeepsPostingOrderAndDropsWhenFull)
{
    auto& queue = DiagnosticLineQueue::instance();
    // Empties the queue of lines left by earlier tests, which would otherwise take up slots and
    // shift the expected order. The dropped count is compared with its earlier value for the same
    // reason.
    queue.take();

    const auto before = queue.getDroppedCount();
    for (int i = 0; i < DiagnosticLineQueue::numSlots + 3; ++i)
    {
        DiagnosticLine line;
        line.append ("line %d", i);
        queue.post (line);
    }

    const auto lines = queue.take();
    // This has to be an ASSERT, because front and back below are not allowed on an empty list.
    // When the queue is full it keeps the oldest lines: the three posted last are the ones lost.
    ASSERT_EQ ((int) lines.size(), DiagnosticLineQueue::numSlots);
    EXPECT_EQ (lines.front(), "line 0");
    EXPECT_EQ (lines.back(), "line " + std::to_string (DiagnosticLineQueue::numSlots - 1));
    EXPECT_EQ (queue.getDroppedCount() - before, 3u);
    EXPECT_TRUE (queue.take().empty());
}

TEST (FreezeKeyboardCompareMode, TheHeardReadIsUnchangedAndOnlyTheAskedLinesAreWritten)
{
    LoopFixture f;
    f.layer.setMaximumBlockSize (256);
    std::vector<float> rates (256);
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i] = 0.75f + 0.002f * (float) i;

    // Starts from the same phases on each call, because the render writes the end positions back
    // into them. Those are appended to the samples, so one comparison covers both the sound and
    // the final positions.
    const auto read = [&]
    {
        std::vector<double> phases { 0.0, 40.0, 80.0, 120.0, 160.0, 200.0, 240.0, 280.0 };
        std::vector<float> out (rates.size());
        float* channels[] = { out.data() };
        f.layer.renderFreezeKeyboard (channels, 1, (int) rates.size(), rates.data(), phases.data(), 0.5f);
        out.insert (out.end(), phases.begin(), phases.end());
        return out;
    };

    auto& queue = DiagnosticLineQueue::instance();
    FreezeCompareSwitches::reload();
    queue.take();
    const auto plain = read();

    struct Case
    {
        const char* timing;
        bool expectTiming;
    };
    for (const auto& c : { Case { "", false }, Case { "1", true } })
    {
        SCOPED_TRACE (c.timing);
        testsupport::ScopedEnvironment compare ("SABLOR_COMPARE_FREEZE_KEYBOARD", "1");
        testsupport::ScopedEnvironment timing ("SABLOR_COMPARE_FREEZE_KEYBOARD_TIMING", c.timing);
        // The variables have no effect until the switches are reloaded, so this has to stand
        // between setting them and the read.
        FreezeCompareSwitches::reload();

        EXPECT_EQ (read(), plain);
        // Taking the lines also empties the queue, so the second case counts only its own.
        // Comparing without timing is silent when the reads agree; with timing one block gives
        // exactly one line.
        const auto lines = queue.take();
        for (const auto& line : lines)
            EXPECT_EQ (line.find ("mismatch"), std::string::npos) << line;
        EXPECT_EQ (lines.size(), c.expectTiming ? 1u : 0u);
        if (c.expectTiming && ! lines.empty())
            EXPECT_EQ (lines[0].rfind ("Freeze keyboard timing: samples=256 legacy{sampleLoopUs=", 0), 0u) << lines[0];
    }

    FreezeCompareSwitches::reload();
}
