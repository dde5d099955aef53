#include "support/MessagePump.h"
#include "ui/widgets/PollClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pollclocktest
{
TEST (PollClock, SubscriptionsShareItsTicksEachAtItsOwnPeriodAndItRunsOnlyWhileOneIsStarted)
{
    // Whether the clock stops can only be seen while nothing else of this process rides it.
    const bool othersRideIt = PollClock::isTicking();

    std::vector<int> calls;
    PollClock::Subscription everyTick ([&] { calls.push_back (1); });
    PollClock::Subscription everySecond ([&] { calls.push_back (2); });
    everyTick.start();
    everySecond.startWithPeriodMs (33);
    EXPECT_TRUE (PollClock::isTicking());
    EXPECT_EQ (everyTick.getPeriodMs(), PollClock::tickMs);
    EXPECT_EQ (everySecond.getPeriodMs(), 2 * PollClock::tickMs);

    for (int tick = 0; tick < 4; ++tick)
        PollClock::tickNow();
    EXPECT_EQ (calls, (std::vector<int> { 1, 1, 2, 1, 1, 2 }));

    // The clock's own timer drives them too.
    calls.clear();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return calls.size() >= 6; }, 3000));

    everyTick.stop();
    EXPECT_TRUE (PollClock::isTicking());
    EXPECT_EQ (everyTick.getPeriodMs(), 0);
    everySecond.stop();
    if (! othersRideIt)
        EXPECT_FALSE (PollClock::isTicking());
}

TEST (PollClock, ACallbackMayStopOrDestroySubscriptionsOfTheSameTick)
{
    int laterCalls = 0, firstCalls = 0;
    auto later = std::make_unique<PollClock::Subscription> ([&] { ++laterCalls; });
    PollClock::Subscription first ([&]
    {
        ++firstCalls;
        later.reset();
        first.stop();
    });
    first.start();
    later->start();

    PollClock::tickNow();
    PollClock::tickNow();
    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (laterCalls, 0);
    EXPECT_FALSE (first.isRunning());
}

TEST (PollClock, APolledTimerKeepsTheTimersInterfaceInWholeTicks)
{
    struct Counter : PolledTimer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } timer;

    struct Case
    {
        int requestedMs, ticks;
    };
    for (const auto& c : { Case { 15, 1 }, Case { 16, 1 }, Case { 20, 1 }, Case { 33, 2 }, Case { 50, 3 } })
    {
        timer.startTimer (c.requestedMs);
        EXPECT_TRUE (timer.isTimerRunning());
        EXPECT_EQ (timer.getTimerInterval(), c.ticks * PollClock::tickMs) << c.requestedMs;
        timer.count = 0;
        for (int tick = 0; tick < 6; ++tick)
            PollClock::tickNow();
        EXPECT_EQ (timer.count, 6 / c.ticks) << c.requestedMs;
    }
    timer.stopTimer();
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 0);
}
} // namespace pollclocktest
