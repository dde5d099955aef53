#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace juce
{
class Component;
}

/** One message-thread clock for the editor's periodic polls and animations. Each timer of
    its own would wake the process at its own phase; polls that ride this clock share one
    wake-up per tick, whatever their number and whichever editor instance they belong to.

    While a window of the process is on a display whose vertical blank comes at least once a
    tick, the clock ticks on those blanks, which wake the message thread anyway: it ticks on
    the first blank at or after each tick's time, one tick every 16 ms on average (at 100 Hz
    blanks 10 or 20 ms apart). Its own timer then only watches, every few ticks, that blanks
    still come; without such a window the timer ticks. Nothing runs while no
    subscription is started. Message thread only. */
class PollClock
{
public:
    /** A tick every 16 ms: 60 Hz as the framework counts it (startTimerHz (60)). */
    static constexpr int tickMs = 16;
    /** How often the clock's own timer looks for windows while their blanks drive it: the
        longest the clock stops when the window driving it goes, or moves to a slower display. */
    static constexpr int watchMs = 50;

    /** A callback on every n-th tick while started. Stops itself when destroyed. */
    class Subscription
    {
    public:
        explicit Subscription (std::function<void()> callback);
        ~Subscription();

        /** Starts (or restarts) with a period of the given number of ticks (at least 1). */
        void start (int ticksPerCall = 1);
        /** Starts with the number of ticks nearest to the given period in milliseconds. */
        void startWithPeriodMs (int milliseconds);
        void stop();
        bool isRunning() const noexcept { return running; }
        /** The period in milliseconds while running, else 0 (like juce::Timer's interval). */
        int getPeriodMs() const noexcept { return running ? ticksPerCall * tickMs : 0; }

    private:
        friend class PollClock;
        std::function<void()> callback;
        int ticksPerCall = 1;
        int ticksToGo = 1;
        bool running = false;

        JUCE_DECLARE_NON_COPYABLE (Subscription)
    };

    /** Whether the clock runs (some subscription is started). */
    static bool isTicking();
    /** The period of the clock's own timer: tickMs while it ticks, watchMs while window blanks
        drive the clock, 0 while the clock does not run. */
    static int getOwnTimerPeriodMs();
    /** Runs one tick now, as the timer does. */
    static void tickNow();

    /** Whether the component shows in the framework's sense: it and every parent visible, its
        window not minimised. The framework asks the display server whether the window is
        minimised on every call, a round trip each; during a tick the answer is kept for
        minimisedAnswerMs, so that the displays polled on every frame cost no round trip each
        (a window restored from its icon gets their live values that much later). Outside a tick
        this is the framework's own check. */
    static bool isShowing (const juce::Component& component);
    static constexpr int minimisedAnswerMs = 100;

private:
    class Timer;
    static Timer& timer();
    static void add (Subscription& subscription);
    static void remove (Subscription& subscription);
};

/** A periodic callback shaped like juce::Timer whose ticks ride the poll clock; its period is
    rounded to whole ticks. Message thread only. */
class PolledTimer
{
public:
    virtual ~PolledTimer() = default;

    virtual void timerCallback() = 0;

    void startTimer (int milliseconds) { ticks.startWithPeriodMs (milliseconds); }
    void startTimerHz (int hz) { startTimer (1000 / std::max (1, hz)); }
    void stopTimer() { ticks.stop(); }
    bool isTimerRunning() const noexcept { return ticks.isRunning(); }
    int getTimerInterval() const noexcept { return ticks.getPeriodMs(); }

private:
    PollClock::Subscription ticks { [this] { timerCallback(); } };
};
