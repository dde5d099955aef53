#include "ui/widgets/PollClock.h"

#include <algorithm>
#include <cmath>

class PollClock::Timer : private juce::Timer
{
public:
    void add (Subscription& s)
    {
        if (std::find (subscriptions.begin(), subscriptions.end(), &s) == subscriptions.end())
            subscriptions.push_back (&s);
        if (! isTimerRunning())
            startTimer (tickMs);
    }

    void remove (Subscription& s)
    {
        subscriptions.erase (std::remove (subscriptions.begin(), subscriptions.end(), &s), subscriptions.end());
        if (subscriptions.empty())
            stopTimer();
    }

    bool isTicking() const { return isTimerRunning(); }

    void tick()
    {
        // A callback may stop, start or destroy subscriptions: only those still here get theirs.
        const auto snapshot = subscriptions;
        for (auto* s : snapshot)
        {
            if (std::find (subscriptions.begin(), subscriptions.end(), s) == subscriptions.end())
                continue;
            if (--s->ticksToGo > 0)
                continue;
            s->ticksToGo = s->ticksPerCall;
            s->callback();
        }
    }

private:
    void timerCallback() override { tick(); }

    std::vector<Subscription*> subscriptions;
};

PollClock::Timer& PollClock::timer()
{
    // Never destroyed: subscriptions of static objects may end after the framework; a clock
    // without subscriptions has no timer running.
    static auto* instance = new Timer();
    return *instance;
}

void PollClock::add (Subscription& s) { timer().add (s); }
void PollClock::remove (Subscription& s) { timer().remove (s); }
bool PollClock::isTicking() { return timer().isTicking(); }
void PollClock::tickNow() { timer().tick(); }

PollClock::Subscription::Subscription (std::function<void()> cb) : callback (std::move (cb)) {}

PollClock::Subscription::~Subscription() { stop(); }

void PollClock::Subscription::start (int ticks)
{
    ticksPerCall = std::max (1, ticks);
    ticksToGo = ticksPerCall;
    running = true;
    PollClock::add (*this);
}

void PollClock::Subscription::startWithPeriodMs (int milliseconds)
{
    start ((int) std::lround ((double) milliseconds / (double) tickMs));
}

void PollClock::Subscription::stop()
{
    if (! running)
        return;
    running = false;
    PollClock::remove (*this);
}
