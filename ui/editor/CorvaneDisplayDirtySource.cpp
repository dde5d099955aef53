/*
 * Turns shared atomics into a snapshot for one frame: consumeDirty tells whether something
 * changed, and beginFrame copies the levels and MIDI flags that the getters then return until the
 * next frame.
 */
#include "ui/editor/CorvaneDisplayDirtySource.h"

#include <algorithm>
#include <cmath>

CorvaneDisplayDirtySource::CorvaneDisplayDirtySource (std::atomic<bool>* dirty, DisplayFields* peaks,
                                                      std::atomic<std::uint8_t>* midi)
    : dirtyFlag (dirty), peakBlock (peaks), midiFlags (midi)
{
}

bool CorvaneDisplayDirtySource::consumeDirty()
{
    // The exchange reads and clears in one step, so a change flagged right after it stays pending
    // for the next call.
    return dirtyFlag != nullptr && dirtyFlag->exchange (false, std::memory_order_acq_rel);
}

void CorvaneDisplayDirtySource::beginFrame()
{
    levelsChanged = false;

    if (peakBlock != nullptr)
    {
        // Keeps the loop inside both arrays; a count of -1, for example, becomes 0.
        channelCount = std::clamp ((int) peakBlock->outputLevelCount.load (std::memory_order_relaxed), 0,
                                   DisplayFields::maxChannels);

        for (int i = 0; i < channelCount; ++i)
        {
            // A non-finite peak would reach the meter's float-to-int conversion: it reads as silence.
            auto level = peakBlock->outputLevels[i].load (std::memory_order_relaxed);
            if (! std::isfinite (level))
                level = 0.0f;

            const auto old = levelSnapshot[i];

            if (std::isnan (old) || level != old)
            {
                levelSnapshot[i] = level;
                levelsChanged = true;
            }
        }
    }

    if (midiFlags != nullptr)
    {
        // Reading clears the flag, so several events between two frames show up as one, in one
        // frame.
        midiAccepted = midiFlags[0].exchange (0) != 0;
        midiIgnored = midiFlags[1].exchange (0) != 0;
    }
}
