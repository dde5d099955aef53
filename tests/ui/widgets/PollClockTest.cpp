/*
 * Tests a process-wide clock that calls subscribers on shared ticks, each at its own multiple of
 * the tick period, and that is driven either by its own timer or by the display blanks of open
 * windows. Most checks call the tick by hand to get exact counts; those on the real drivers pump
 * the message loop and allow some slack. Since the clock belongs to the whole process, checks that
 * it stops or changes driver apply only if nothing else is using it. The rest covers subscriptions
 * that end during a tick, visibility queries and the timer class built on the clock.
 */
#include "support/MessagePump.h"
#include "ui/widgets/PollClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pollclocktest
{
TEST (PollClock, SubscriptionsShareItsTicksEachAtItsOwnPeriodAndItRunsOnlyWhileOneIsStarted)
{
    // Whether the clock stops can only be seen while nothing else of this process rides it.
    const bool othersRideIt = PollClock::isTicking();

    // Declared before the subscriptions, whose callbacks write to it, so it is destroyed after
    // them.
    std::vector<int> calls;
    PollClock::Subscription everyTick ([&] { calls.push_back (1); });
    PollClock::Subscription everySecond ([&] { calls.push_back (2); });
    everyTick.start();
    everySecond.startWithPeriodMs (33);
    EXPECT_TRUE (PollClock::isTicking());
    EXPECT_EQ (everyTick.getPeriodMs(), PollClock::tickMs);
    // The requested 33 ms is rounded to whole ticks, here two.
    EXPECT_EQ (everySecond.getPeriodMs(), 2 * PollClock::tickMs);

    for (int tick = 0; tick < 4; ++tick)
        PollClock::tickNow();
    // Ticks one and three call only the first subscription, ticks two and four both. When both are
    // due, the one started first is called first.
    EXPECT_EQ (calls, (std::vector<int> { 1, 1, 2, 1, 1, 2 }));

    // The clock's own timer drives them too.
    calls.clear();
    // Six calls are again four ticks' worth, this time without calling the tick by hand.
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
    // Held by pointer so that the other callback can destroy it in the middle of a tick.
    auto later = std::make_unique<PollClock::Subscription> ([&] { ++laterCalls; });
    PollClock::Subscription first ([&]
    {
        ++firstCalls;
        later.reset();
        first.stop();
    });
    // Started before the other one, so its callback comes first in the tick and destroys the other
    // before its turn. The clock must then neither call nor touch the destroyed subscription.
    first.start();
    later->start();

    PollClock::tickNow();
    PollClock::tickNow();
    // Stopping itself inside the callback already holds for the second tick, so the count stays at
    // 1.
    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (laterCalls, 0);
    EXPECT_FALSE (first.isRunning());
}

TEST (PollClock, WindowsBlanksDriveItOnceATickAndItsOwnTimerOnlyWatchesUntilTheyGo)
{
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    int ticks = 0;
    PollClock::Subscription counter ([&] { ++ticks; });
    counter.start();

    // Two windows, each blanking on its own timer (at 100 Hz where the display gives no rate).
    juce::Component first, second;
    for (auto* window : { &first, &second })
    {
        window->setBounds (window == &first ? 0 : 60, 0, 50, 50);
        window->addToDesktop (0);
        window->setVisible (true);
    }
    // Once blanks arrive, the clock's own timer drops to its slower watching period; that change
    // is the sign that the windows have taken over.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return PollClock::getOwnTimerPeriodMs() == PollClock::watchMs; },
                                                 3000));

    // Ticks from before the change of driver are thrown away, so that only blank-driven ones are
    // counted.
    ticks = 0;
    const auto start = now();
    testsupport::pumpMessagesFor (1000);
    // Uses the time that really passed, since pumping can take longer than the second asked for.
    const auto ticksAllowed = (now() - start) / PollClock::tickMs;
    EXPECT_LE (ticks, ticksAllowed + 2) << "a tick on each window's blank would be twice as many";
    // Half the ideal count is enough, which leaves room for a slow or busy machine.
    EXPECT_GE (ticks, ticksAllowed / 2) << "the blanks drive it";
    EXPECT_EQ (PollClock::getOwnTimerPeriodMs(), PollClock::watchMs);

    first.removeFromDesktop();
    second.removeFromDesktop();
    // Only while no other window of this process blanks does the clock's own timer take over.
    if (juce::ComponentPeer::getNumPeers() == 0)
    {
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return PollClock::getOwnTimerPeriodMs() == PollClock::tickMs; },
                                                     3000));
        ticks = 0;
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ticks >= 10; }, 3000));
    }
}

TEST (PollClock, ShowingDuringATickIsWhatTheFrameworkSays)
{
    juce::Component window, panel, control, loose;
    window.setBounds (0, 0, 80, 60);
    panel.setBounds (0, 0, 40, 40);
    control.setBounds (0, 0, 10, 10);
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (control);

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
    };
    // The steps build on each other: a hidden panel stays hidden until a later row shows it again,
    // so their order must be kept. The loose component has no parent or window and is not showing
    // in any row.
    const Case cases[] = {
        { "no window yet", [] {} },
        { "on the display", [&] { window.addToDesktop (0); window.setVisible (true); } },
        { "a parent hidden", [&] { panel.setVisible (false); } },
        { "shown again", [&] { panel.setVisible (true); } },
        { "the window hidden", [&] { window.setVisible (false); } },
        { "the window shown", [&] { window.setVisible (true); } },
        { "off the display", [&] { window.removeFromDesktop(); } },
    };

    for (const auto& c : cases)
    {
        c.arrange();
        for (auto* component : { &window, &panel, &control, &loose })
        {
            const auto framework = component->isShowing();
            // Left empty until the callback runs, which tells a probe that was never called from
            // one that answered false.
            std::optional<bool> inTick;
            PollClock::Subscription probe ([&] { inTick = PollClock::isShowing (*component); });
            // The probe is started and stopped around a single manual tick, so that the query is
            // really made from inside a tick.
            probe.start();
            PollClock::tickNow();
            probe.stop();
            ASSERT_TRUE (inTick.has_value());
            EXPECT_EQ (*inTick, framework) << c.what;
            EXPECT_EQ (PollClock::isShowing (*component), framework) << c.what << ", outside a tick";
        }
    }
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
    // Requests are turned into whole ticks, at least one: 15 and 20 ms both give one, 50 ms gives
    // three.
    for (const auto& c : { Case { 15, 1 }, Case { 16, 1 }, Case { 20, 1 }, Case { 33, 2 }, Case { 50, 3 } })
    {
        timer.startTimer (c.requestedMs);
        EXPECT_TRUE (timer.isTimerRunning());
        EXPECT_EQ (timer.getTimerInterval(), c.ticks * PollClock::tickMs) << c.requestedMs;
        timer.count = 0;
        // Six is a multiple of 1, 2 and 3, so the expected count is exact for each case: 6, 3 or 2
        // calls.
        for (int tick = 0; tick < 6; ++tick)
            PollClock::tickNow();
        EXPECT_EQ (timer.count, 6 / c.ticks) << c.requestedMs;
    }
    timer.stopTimer();
    EXPECT_FALSE (timer.isTimerRunning());
    // A stopped timer reports an interval of 0 and not the last one it ran at.
    EXPECT_EQ (timer.getTimerInterval(), 0);
}
} // namespace pollclocktest
