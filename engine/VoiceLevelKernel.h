#pragma once

#include <cstdint>

namespace sablor
{

class ChannelFilter;
class LadderFilter;

/** What the level kernel needs of one layer for one block; every pointer is borrowed. */
struct LevelSegmentContext
{
    const float* source = nullptr;
    float* destination = nullptr;
    int32_t sampleCount = 0;
    int32_t filterKind = 1;          // 1 state-variable, 0 ladder
    bool bypassed = true;
    float cutoff = 1000.0f;          // end-of-block values, used without ramps
    float resonance = 0.0f;          // 0..100
    float level = 1.0f;
    const float* cutoffRampValues = nullptr;
    int32_t cutoffRampCount = 0;
    const float* resonanceRampValues = nullptr;
    int32_t resonanceRampCount = 0;
    const float* gainRamp = nullptr; // per-sample gain; null applies level uniformly
    ChannelFilter* channelFilter = nullptr;
    LadderFilter* ladderFilter = nullptr;
};

/** Copies source to destination over [start, end), filters the range in place with the
    cutoff and resonance the ramps hold at end - 1 (or the context's values), then applies
    the gain. Over a whole block it matches filtering the block at once. */
void processLevelSegment (const LevelSegmentContext& context, float* destination, int start, int end) noexcept;

/** Multiplies samples [start, start + count) by gainRamp at the same indices, or by level
    when there is no ramp (nothing at all for a level of exactly 1). */
void applyGain (float* samples, int start, int count, float level, const float* gainRamp) noexcept;

} // namespace sablor
