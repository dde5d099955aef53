#pragma once

#include "ui/editor/IDisplayConsumer.h"
#include "ui/editor/IDisplayDirtySource.h"

#include "ui/widgets/PollClock.h"

#include <cstdint>
#include <vector>

class CorvaneAudioProcessorEditor;

namespace quorvel
{
/** The message-thread refresh loop of fast-changing audio-side views. Polls the dirty source
    at a fixed rate (riding the shared poll clock) and, only when it reports new data, runs one frame over the consumers,
    each at most at its own rate (a divisor of the kernel rate, counted in dirty frames).
    Owns neither the source nor the consumers: remove a consumer before deleting it, and keep
    the source alive as long as the kernel. Message thread only. */
class DisplayUpdateKernel
{
public:
    DisplayUpdateKernel (IDisplayDirtySource& source, int rateHz);
    ~DisplayUpdateKernel();

    /** A non-null editor starts the timer; null stops it, like detach. */
    void attach (CorvaneAudioProcessorEditor* editor);
    void detach();
    bool isAttached() const noexcept { return editor != nullptr; }
    bool isRunning() const noexcept { return clock.isRunning(); }
    int getTimerPeriodMs() const noexcept { return clock.getPeriodMs(); }

    /** Null and already registered consumers are ignored. */
    void addConsumer (IDisplayConsumer* consumer);
    void removeConsumer (IDisplayConsumer* consumer);
    const std::vector<IDisplayConsumer*>& getConsumers() const noexcept { return consumers; }

    /** One tick of the refresh loop; the timer calls it. */
    void tick();

    std::uint64_t getFrameCount() const noexcept { return frameCounter; }
    int getRate() const noexcept { return rate; }

    /** The frame divisor of a consumer's requested rate. */
    int divisorFor (int requestedRateHz) const;

private:
    bool contains (IDisplayConsumer* consumer) const;

    IDisplayDirtySource* source;
    CorvaneAudioProcessorEditor* editor = nullptr;
    std::vector<IDisplayConsumer*> consumers;
    int rate;
    std::uint64_t frameCounter = 0;
    bool inFrame = false;
    PollClock::Subscription clock { [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE (DisplayUpdateKernel)
};
} // namespace quorvel
