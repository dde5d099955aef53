#pragma once

#include "engine/BlurLayerProfile.h"
#include "engine/FreezeKeyboardKernel.h"

namespace sablor
{

/** One planned segment of the span read: output samples during which all eight loops
    advance in step at one sub-sample phase, served from one summed run of source samples. */
struct TrajectorySpan
{
    int32_t spanStart = 0;      // first window start, relative to the segment's first floors
    int32_t spanLength = 0;     // source samples the segment needs
    int32_t coveredSamples = 0; // output samples in the segment
    int32_t lastOffset = 0;     // the loops' advance at the segment's last sample
};

struct FreezeKeyboardComparison
{
    bool samplesMatch = true;
    bool stateMatch = true;
    int32_t firstSample = -1;
    float primary = 0.0f;
    float comparison = 0.0f;
    float maxAbsDelta = 0.0f;
    int32_t floorDelta[numBlurNodes] {};
    double fractionDelta[numBlurNodes] {};
};

struct ComparisonSegmentInfo
{
    int32_t segmentIndex = -1;
    int32_t segmentStart = -1;
    int32_t coveredOutputSamples = 0;
    int32_t localSampleInSegment = -1;
    int32_t sourceSpanStart = 0;
    int32_t sourceSpanLength = 0;
    int32_t phase = 0;
    float fraction = 0.0f;
};

/** Plans the segment that starts at output sample `first` (before `end`); the state is not
    changed. With a span buffer the segment's summed source samples are written into it.
    Loops at different fractions plan nothing: the span read reads them loop by loop. */
TrajectorySpan planTrajectorySourceSpan (float* span, int first, int end, int nodeCount,
                                         const FreezeKeyboardNodes& nodes, FreezeKeyboardState state,
                                         int spanCapacity, const float* rates, BlurLayerProfileRecord& record) noexcept;

/** The span read over a block: same output as the per-sample read up to rounding, same final
    state. This one keeps chunk statistics (for the spike line) when `stats` is given. */
void renderFreezeKeyboardReplacement (float* output, int numSamples, int nodeCount, const FreezeKeyboardNodes& nodes,
                                      FreezeKeyboardState& state, BlurLayerProfileRecord& record, const float* rates,
                                      float* span, int spanCapacity, ReplacementChunkStats* stats) noexcept;

/** The span read without statistics. */
void renderFreezeKeyboardTrajectorySpan (float* output, int numSamples, int nodeCount, const FreezeKeyboardNodes& nodes,
                                         FreezeKeyboardState& state, BlurLayerProfileRecord& record, const float* rates,
                                         float* span, int spanCapacity) noexcept;

FreezeKeyboardComparison compareFreezeKeyboardResults (int nodeCount, const float* primary, const float* comparison,
                                                       int numSamples, const FreezeKeyboardState& legacyFinal,
                                                       const FreezeKeyboardState& replacementFinal,
                                                       float sampleTolerance, double stateTolerance) noexcept;

/** Which planned segment holds output sample `target`. */
ComparisonSegmentInfo locateComparisonSegment (int target, int numSamples, int nodeCount, const FreezeKeyboardNodes& nodes,
                                               const FreezeKeyboardState& initial, const float* rates,
                                               int spanCapacity) noexcept;

/** Microseconds on the steady clock. */
double freezeClockMicros() noexcept;

} // namespace sablor
