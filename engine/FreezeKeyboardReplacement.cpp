/*
 * Renders a block from eight looped buffers by summing the loops first and filtering the sum once
 * per output sample, instead of filtering each loop. renderSpanRead alternates between
 * planTrajectorySourceSpan, which sizes a segment on a copy of the positions and fills the span
 * buffer, and a filter pass that moves the real positions through advanceTracked. The filter is
 * linear, so summing first changes the result only by rounding, provided the loops share one row;
 * while their fractions differ, samples go through readFreezeSample instead. The remaining
 * functions compare two renders and replay the planning to find the segment that holds a given
 * sample.
 */
#include "engine/FreezeKeyboardReplacement.h"

#include "engine/FreezeInterpolationTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace sablor
{

namespace
{
/** One sample's advance, exactly as the per-sample read does it; `unwrapped` collects the
    whole steps without wrapping. Returns the number of loops that wrapped. */
int advanceTracked (FreezeKeyboardState& state, const FreezeKeyboardNodes& nodes, float rate,
                    int64_t (&unwrapped)[numBlurNodes]) noexcept
{
    // A rate that is not finite becomes 0 and the rest is limited, so the whole part taken below
    // is always a number that fits the int32_t cast.
    const double r = std::isfinite (rate) ? std::clamp ((double) rate, -65536.0, 65536.0) : 0.0;
    int wraps = 0;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        auto x = state.fraction[k] + r;
        // floor, not truncation, keeps the fraction in range for backward rates: 0.25 - 0.5 =
        // -0.25 gives whole -1 and fraction 0.75.
        const auto whole = std::floor (x);
        x -= whole;
        auto f = state.floor[k] + (int32_t) whole;
        unwrapped[k] += (int64_t) whole;

        const auto length = nodes.length[k];

        // One step can pass several loop lengths, hence the remainder: at length 10, floor 9 plus
        // 25 steps is 34, which becomes 4 and counts as one wrap. C++ remainders keep the sign, so
        // -3 stays -3 and needs the length added to become 7.
        if (f >= length || f < 0)
        {
            ++wraps;
            f %= length;

            if (f < 0)
                f += length;
        }

        state.floor[k] = f;
        state.fraction[k] = x;
    }

    return wraps;
}

// Applies one table row to freezeTableTaps consecutive samples; the caller guarantees that many
// are readable from `window`.
float dot (const float* row, const float* window) noexcept
{
    float sum = 0.0f;

    for (int m = 0; m < freezeTableTaps; ++m)
        sum += row[m] * window[m];

    return sum;
}

/** One summed span serves a segment only while every loop reads through the same row, which
    holds for as long as their fractions are equal. */
bool sharesOnePhase (const FreezeKeyboardState& state) noexcept
{
    // The comparison is exact on purpose: equal fractions given the same rate stay equal, while
    // nearly equal ones could pick different rows. Floors may differ freely.
    for (int k = 1; k < numBlurNodes; ++k)
        if (state.fraction[k] != state.fraction[0])
            return false;

    return true;
}

// Wraps a position on either side of the loop into 0..length - 1; length must be at least 1. Floor
// 2 with a span start of -15 is -13, and at length 10 the remainder -3 becomes 7.
int positiveModulo (int64_t value, int32_t length) noexcept
{
    auto m = (int32_t) (value % length);
    return m < 0 ? m + length : m;
}

// Works through the block segment by segment: plan, filter, advance, then plan again from the
// positions just reached. With no output, rates or samples it returns before touching the state or
// the record.
void renderSpanRead (float* output, int n, int nodeCount, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                     BlurLayerProfileRecord& record, const float* rates, float* span, int capacity,
                     ReplacementChunkStats* stats) noexcept
{
    if (output == nullptr || rates == nullptr || n <= 0)
        return;

    const auto loopStart = freezeClockMicros();
    double planning = 0.0, filtering = 0.0;
    int start = 0;

    while (start < n)
    {
        const auto planStart = freezeClockMicros();
        const auto segment = planTrajectorySourceSpan (span, start, n, nodeCount, nodes, state, capacity, rates, record);
        planning += freezeClockMicros() - planStart;

        // An empty plan has two causes, and this test separates them: differing fractions can
        // still be read loop by loop, whereas a buffer that cannot hold one window ends the loop
        // below.
        if (segment.coveredSamples < 1 && span != nullptr && ! sharesOnePhase (state))
        {
            // Loops at different sub-sample phases are read one by one, a sample at a time.
            int64_t unused[numBlurNodes] {};
            const auto filterStart = freezeClockMicros();
            output[start] = readFreezeSample (nodes, state);
            const auto wraps = advanceTracked (state, nodes, rates[start], unused);
            filtering += freezeClockMicros() - filterStart;

            if (stats != nullptr)
            {
                stats->wrapEvents += wraps;
                stats->minRate = std::min (stats->minRate, (double) rates[start]);
                stats->maxRate = std::max (stats->maxRate, (double) rates[start]);

                // The count keeps rising past maxChunks while the arrays stop filling, so it can
                // exceed the number of stored entries.
                if (const auto c = stats->chunkCount++; c < ReplacementChunkStats::maxChunks)
                {
                    stats->coveredLengths[c] = 1;
                    stats->spanLengths[c] = 0;
                    stats->endReason[c] = start + 1 >= n;
                }
            }

            ++start;
            continue;
        }

        if (segment.coveredSamples < 1 || span == nullptr)
            break;

        int64_t unwrapped[numBlurNodes];
        int64_t startFloor[numBlurNodes];

        // Advances are measured from the segment's first floors without wrapping. If loop 0 of
        // length 10 steps from floor 9 to 0, unwrapped goes from 9 to 10 and the advance is still
        // 1.
        for (int k = 0; k < numBlurNodes; ++k)
            unwrapped[k] = startFloor[k] = state.floor[k];

        const auto filterStart = freezeClockMicros();

        for (int j = 0; j < segment.coveredSamples; ++j)
        {
            const auto choice = chooseFreezeRow (state.fraction[0]);
            record.phase = choice.row;
            // Narrowing to float can round a fraction just below 1 up to 1.0, giving bucket 8, so
            // the clamp is needed. A fraction of 0.4 gives 3.2 and lands in bucket 3.
            record.fraction_bucket = std::clamp ((int) ((float) state.fraction[0] * 8.0f), 0, 7);

            const auto advance = unwrapped[0] - startFloor[0];
            // Must mirror the window start used in planning, or the read leaves the span. With
            // spanStart -15, baseOffset 0 and an advance of 3, the index is 3 + 0 - 15 + 15 = 3.
            const auto index = (int) (advance + choice.baseOffset - 15 - segment.spanStart);
            output[start + j] = dot (freezeInterpolationTable[choice.row], span + index);

            const auto rate = rates[start + j];
            // The positions move after the read, including after the segment's last sample, so the
            // next plan starts where this segment ended and the final state includes every covered
            // sample's rate.
            const auto wraps = advanceTracked (state, nodes, rate, unwrapped);

            if (stats != nullptr)
            {
                stats->wrapEvents += wraps;
                stats->minRate = std::min (stats->minRate, (double) rate);
                stats->maxRate = std::max (stats->maxRate, (double) rate);
            }
        }

        filtering += freezeClockMicros() - filterStart;

        if (stats != nullptr)
        {
            const auto c = stats->chunkCount++;
            if (c < ReplacementChunkStats::maxChunks)
            {
                stats->coveredLengths[c] = segment.coveredSamples;
                stats->spanLengths[c] = segment.spanLength;
                stats->endReason[c] = start + segment.coveredSamples >= n;
            }
        }

        start += segment.coveredSamples;
    }

    // Only a span buffer too small for one window leaves samples unread.
    for (int i = start; i < n; ++i)
        output[i] = 0.0f;

    // Each pair of fields receives the same measurement, so adding them would count the time
    // twice. Planning covers the summing of the loops; filtering also covers samples read loop by
    // loop.
    record.node_accumulation_us = record.gather_staging_us = planning;
    record.phase_interpolation_us = record.dot_product_us = filtering;
    record.sample_loop_us = freezeClockMicros() - loopStart;

    if (stats != nullptr)
    {
        stats->sampleLoopUs = record.sample_loop_us;
        stats->corridorBuildUs = planning;
        stats->interpolationUs = filtering;
    }
}
} // namespace

double freezeClockMicros() noexcept
{
    // Dividing nanoseconds as a double keeps fractions of a microsecond: 1500 ns gives 1.5.
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
               .count()
        / 1000.0;
}

// Walks forward on its own copy of the state, widening the range of source samples until the block
// ends, the range outgrows the buffer or the loops stop matching. Then it sums the loops over that
// range. A null span skips the summing but gives the same plan.
TrajectorySpan planTrajectorySourceSpan (float* span, int first, int end, int nodeCount,
                                         const FreezeKeyboardNodes& nodes, FreezeKeyboardState state,
                                         int spanCapacity, const float* rates, BlurLayerProfileRecord& record) noexcept
{
    juce::ignoreUnused (nodeCount); // always the layer's eight loops
    TrajectorySpan result;

    // The default result covers 0 samples, which callers take as nothing planned.
    if (spanCapacity < freezeTableTaps || first >= end || rates == nullptr)
        return result;

    int64_t startFloor[numBlurNodes];
    int64_t unwrapped[numBlurNodes];

    for (int k = 0; k < numBlurNodes; ++k)
        startFloor[k] = unwrapped[k] = state.floor[k];

    // Starting from opposite extremes makes the first window set both ends. Both are tracked
    // because backward rates move the windows below the first one.
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
    int covered = 0;

    for (;;)
    {
        const auto advance = unwrapped[0] - startFloor[0];

        // Only the distance moved has to match, not the floors themselves; one offset into the
        // span then suits all eight loops.
        bool inStep = true;
        for (int k = 1; k < numBlurNodes; ++k)
            inStep = inStep && unwrapped[k] - startFloor[k] == advance;

        if (! inStep || ! sharesOnePhase (state))
            break;

        // The window this sample reads, where the per-sample read would centre it.
        const auto windowStart = advance + chooseFreezeRow (state.fraction[0]).baseOffset - 15;
        const auto newLo = std::min (lo, windowStart);
        const auto newHi = std::max (hi, windowStart);
        // Window starts of -15 and -12 need freezeTableTaps + 3 samples.
        const auto length = newHi - newLo + freezeTableTaps;

        // Tested before lo, hi and result are updated, so a sample that does not fit leaves the
        // previous plan intact and begins the next segment.
        if (length > spanCapacity)
            break;

        lo = newLo;
        hi = newHi;
        result = { (int32_t) lo, (int32_t) length, covered + 1, (int32_t) advance };

        // Leaving before the advance keeps rates[end] from being read.
        if (first + covered + 1 >= end)
            break;

        advanceTracked (state, nodes, rates[first + covered], unwrapped);
        ++covered;
    }

    if (result.coveredSamples < 1)
        return result;

    record.reference_buf_size = nodes.length[0];
    record.reference_start_idx = positiveModulo (startFloor[0] + result.spanStart, nodes.length[0]);

    if (span == nullptr)
        return result;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto length = nodes.length[k];
        const auto* data = nodes.data[k];
        // Each loop starts at its own floor and wraps at its own length, so a loop shorter than
        // the span is simply repeated: length 3 gives 0, 1, 2, 0 and so on.
        auto index = positiveModulo (startFloor[k] + result.spanStart, length);

        for (int t = 0; t < result.spanLength; ++t)
        {
            // The first loop overwrites and the others add, so the buffer needs no clearing
            // between segments.
            span[t] = k == 0 ? data[index] : span[t] + data[index];

            if (++index >= length)
                index = 0;
        }
    }

    return result;
}

void renderFreezeKeyboardReplacement (float* output, int numSamples, int nodeCount, const FreezeKeyboardNodes& nodes,
                                      FreezeKeyboardState& state, BlurLayerProfileRecord& record, const float* rates,
                                      float* span, int spanCapacity, ReplacementChunkStats* stats) noexcept
{
    if (stats != nullptr)
    {
        // Opposite infinities let the first finite rate replace both extremes. The counters are
        // not reset here and continue from the caller's values.
        stats->minRate = std::numeric_limits<double>::infinity();
        stats->maxRate = -std::numeric_limits<double>::infinity();
    }

    renderSpanRead (output, numSamples, nodeCount, nodes, state, record, rates, span, spanCapacity, stats);
}

void renderFreezeKeyboardTrajectorySpan (float* output, int numSamples, int nodeCount, const FreezeKeyboardNodes& nodes,
                                         FreezeKeyboardState& state, BlurLayerProfileRecord& record, const float* rates,
                                         float* span, int spanCapacity) noexcept
{
    renderSpanRead (output, numSamples, nodeCount, nodes, state, record, rates, span, spanCapacity, nullptr);
}

FreezeKeyboardComparison compareFreezeKeyboardResults (int nodeCount, const float* primary, const float* comparison,
                                                       int numSamples, const FreezeKeyboardState& legacyFinal,
                                                       const FreezeKeyboardState& replacementFinal,
                                                       float sampleTolerance, double stateTolerance) noexcept
{
    FreezeKeyboardComparison result;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = std::abs (primary[i] - comparison[i]);
        // Updated for the whole block, while the fields below keep only the first sample beyond
        // the tolerance.
        result.maxAbsDelta = std::max (result.maxAbsDelta, d);

        if (d > sampleTolerance && result.samplesMatch)
        {
            result.samplesMatch = false;
            result.firstSample = i;
            result.primary = primary[i];
            result.comparison = comparison[i];
        }
    }

    // Deltas are legacy minus replacement. Floors must agree exactly and only fractions get the
    // tolerance; nodes beyond nodeCount keep a delta of 0.
    for (int k = 0; k < std::min (nodeCount, numBlurNodes); ++k)
    {
        result.floorDelta[k] = legacyFinal.floor[k] - replacementFinal.floor[k];
        result.fractionDelta[k] = legacyFinal.fraction[k] - replacementFinal.fraction[k];

        if (result.floorDelta[k] != 0 || std::abs (result.fractionDelta[k]) > stateTolerance)
            result.stateMatch = false;
    }

    return result;
}

// Repeats the render's planning without reading audio, so rates, initial state and spanCapacity
// must equal those of the render for the segments to line up. If the target is never reached, the
// indices stay -1.
ComparisonSegmentInfo locateComparisonSegment (int target, int numSamples, int nodeCount, const FreezeKeyboardNodes& nodes,
                                               const FreezeKeyboardState& initial, const float* rates,
                                               int spanCapacity) noexcept
{
    ComparisonSegmentInfo info;
    BlurLayerProfileRecord scratchRecord;
    auto state = initial;
    int start = 0;

    for (int segmentIndex = 0; start < numSamples; ++segmentIndex)
    {
        const auto segment = planTrajectorySourceSpan (nullptr, start, numSamples, nodeCount, nodes, state,
                                                       spanCapacity, rates, scratchRecord);
        if (segment.coveredSamples < 1 && ! sharesOnePhase (state))
        {
            // A sample read loop by loop, outside any span (see renderSpanRead).
            int64_t unwrapped[numBlurNodes] {};

            if (start == target)
            {
                info.segmentIndex = segmentIndex;
                info.segmentStart = start;
                info.coveredOutputSamples = 1;
                info.localSampleInSegment = 0;
                // Row and fraction are those of loop 0 alone; the other loops may differ here. The
                // span fields stay 0 because no span was used.
                info.phase = chooseFreezeRow (state.fraction[0]).row;
                info.fraction = (float) state.fraction[0];
                return info;
            }

            advanceTracked (state, nodes, rates[start], unwrapped);
            ++start;
            continue;
        }

        if (segment.coveredSamples < 1)
            break;

        int64_t unwrapped[numBlurNodes] {};

        if (start + segment.coveredSamples > target)
        {
            // A second copy advances to the target itself: with a segment starting at 4 and target
            // 5, one step is taken and the local sample is 1.
            auto at = state;
            for (int i = start; i < target; ++i)
                advanceTracked (at, nodes, rates[i], unwrapped);

            info.segmentIndex = segmentIndex;
            info.segmentStart = start;
            info.coveredOutputSamples = segment.coveredSamples;
            info.localSampleInSegment = target - start;
            info.sourceSpanStart = segment.spanStart;
            info.sourceSpanLength = segment.spanLength;
            info.phase = chooseFreezeRow (at.fraction[0]).row;
            info.fraction = (float) at.fraction[0];
            return info;
        }

        // Planning worked on a copy, so the covered rates are applied here to reach the next
        // segment's start.
        for (int i = start; i < start + segment.coveredSamples; ++i)
            advanceTracked (state, nodes, rates[i], unwrapped);

        start += segment.coveredSamples;
    }

    return info;
}

} // namespace sablor
