/*
 * Renders one layer's samples for part of a block by copying the source, running the chosen filter
 * over the copy in place, then applying gain. Source, destination and gain ramp share
 * block-relative indices, so a segment starting at 64 reads and writes from index 64 in each.
 */
#include "engine/VoiceLevelKernel.h"

#include "engine/ChannelFilter.h"
#include "engine/LadderFilter.h"

#include <algorithm>

namespace sablor
{

namespace
{
float endOfRange (const float* ramp, int count, int end, float fallback) noexcept
{
    if (ramp == nullptr || count < 1)
        return fallback;

    // The end is exclusive, so the segment's last value sits at end - 1. A shorter ramp holds its
    // last value: with count 64 and end 256 this reads index 63.
    return ramp[std::clamp (end - 1, 0, count - 1)];
}
} // namespace

void applyGain (float* samples, int start, int count, float level, const float* gainRamp) noexcept
{
    if (samples == nullptr || count < 1)
        return;

    // A ramp replaces the level; the two are not multiplied together.
    if (gainRamp != nullptr)
    {
        for (int i = start; i < start + count; ++i)
            samples[i] *= gainRamp[i];

        return;
    }

    if (level == 1.0f)
        return;

    for (int i = start; i < start + count; ++i)
        samples[i] *= level;
}

void processLevelSegment (const LevelSegmentContext& context, float* destination, int start, int end) noexcept
{
    const auto count = end - start;

    if (count < 1 || destination == nullptr || context.source == nullptr)
        return;

    // Without a filter or a ramp, the copy and the level are one pass.
    if (context.bypassed && context.gainRamp == nullptr && context.level != 1.0f)
    {
        for (int i = start; i < end; ++i)
            destination[i] = context.source[i] * context.level;

        return;
    }

    // A bypassed layer also comes here when it has a gain ramp or a level of exactly 1.
    std::copy (context.source + start, context.source + end, destination + start);

    if (! context.bypassed)
    {
        const auto cutoff = endOfRange (context.cutoffRampValues, context.cutoffRampCount, end, context.cutoff);
        // A resonance of 50 becomes 0.5 here, which the ladder receives as 0.25 and the channel
        // filter as 1.5.
        const auto resonance = std::clamp (endOfRange (context.resonanceRampValues, context.resonanceRampCount,
                                                       end, context.resonance) / 100.0f,
                                           0.0f, 1.0f);

        if (context.filterKind == 0)
        {
            // With a null filter the copied samples stay unfiltered but still get the gain below.
            if (auto* ladder = context.ladderFilter)
            {
                ladder->setBypassed (false);
                ladder->setCutoff (cutoff);
                ladder->setResonance (resonance * 0.5f);
                ladder->process (destination + start, destination + start, count);
            }
        }
        else if (auto* filter = context.channelFilter)
        {
            filter->setBypassed (false);
            filter->setCutoff (cutoff);
            filter->setResonance (resonance + 1.0f);
            filter->process (destination + start, destination + start, count);
        }
    }

    applyGain (destination, start, count, context.level, context.gainRamp);
}

} // namespace sablor
