/*
 * Runs the refresh loop: each clock tick asks the source for its dirty mark and, when it was set,
 * updates the due consumers between beginFrame and endFrame. Attaching an editor starts the clock,
 * and detaching stops it without touching the consumer list. Consumers are bare pointers kept in
 * the order they were added, which is also the order of their updates.
 */
#include "ui/editor/DisplayUpdateKernel.h"

#include <algorithm>

namespace quorvel
{
DisplayUpdateKernel::DisplayUpdateKernel (IDisplayDirtySource& sourceToUse, int rateHz)
    : source (&sourceToUse), rate (rateHz)
{
}

DisplayUpdateKernel::~DisplayUpdateKernel() { clock.stop(); }

void DisplayUpdateKernel::attach (CorvaneAudioProcessorEditor* editorToUse)
{
    editor = editorToUse;
    if (editor == nullptr)
    {
        clock.stop();
        return;
    }
    // A rate of 60 gives a whole 16 ms; a rate of zero or less leaves the clock alone.
    if (rate > 0)
        clock.startWithPeriodMs (1000 / rate);
}

void DisplayUpdateKernel::detach()
{
    editor = nullptr;
    clock.stop();
}

void DisplayUpdateKernel::addConsumer (IDisplayConsumer* consumer)
{
    if (consumer != nullptr && ! contains (consumer))
        consumers.push_back (consumer);
}

void DisplayUpdateKernel::removeConsumer (IDisplayConsumer* consumer)
{
    if (consumer != nullptr)
        consumers.erase (std::remove (consumers.begin(), consumers.end(), consumer), consumers.end());
}

bool DisplayUpdateKernel::contains (IDisplayConsumer* consumer) const
{
    return std::find (consumers.begin(), consumers.end(), consumer) != consumers.end();
}

int DisplayUpdateKernel::divisorFor (int requestedRateHz) const
{
    // At a kernel rate of 60, a request of 30 gives 2, one of 120 is capped to give 1, and 0
    // counts as 1 Hz and gives 60.
    const auto effective = requestedRateHz < 1 ? 1 : std::min (requestedRateHz, rate);
    return effective > 0 ? std::max (1, rate / effective) : 1;
}

void DisplayUpdateKernel::tick()
{
    // A nested tick returns before consumeDirty, so the mark it would have cleared waits for a
    // later tick.
    if (inFrame)
        return;
    inFrame = true;

    try
    {
        if (! source->consumeDirty())
        {
            inFrame = false;
            return;
        }
        source->beginFrame();
    }
    catch (...)
    {
        inFrame = false;
        throw;
    }

    // Built only once beginFrame has succeeded, so endFrame pairs with it even when a consumer
    // throws.
    struct FrameEnd
    {
        DisplayUpdateKernel& kernel;
        ~FrameEnd()
        {
            kernel.source->endFrame();
            kernel.inFrame = false;
        }
    } frameEnd { *this };

    // A copy, since an update may change the list; a consumer added now waits for the next frame.
    const auto snapshot = consumers;
    ++frameCounter;

    for (auto* consumer : snapshot)
    {
        // An earlier update of this frame may have removed it.
        if (consumer == nullptr || ! contains (consumer))
            continue;
        const auto divisor = (std::uint64_t) divisorFor (consumer->getMaxRefreshRateHz());
        if (frameCounter % divisor != 0)
            continue;
        if (consumer->shouldUpdate())
            consumer->update();
    }
}
} // namespace quorvel
