#include "ui/widgets/PollClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// A blank this much before a tick's time is taken for it: the framework counts whole
// milliseconds.
constexpr double earlyBlankMs = 1.0;
// Blanks that stopped this long ago no longer drive the clock.
constexpr double lateBlankMs = 50.0;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** On Linux the framework runs each window's vertical blank from a timer of the display's rate
    in whole milliseconds (100 Hz where the display reports none); without a display, none. */
bool blanksAtLeastOnceATick (juce::ComponentPeer& peer)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (peer.getBounds());
    if (display == nullptr)
        return false;
    auto hz = juce::roundToInt (display->verticalFrequencyHz.value_or (0.0));
    if (hz == 0)
        hz = 100;
    return hz > 0 && 1000 / hz <= PollClock::tickMs;
}
} // namespace

class PollClock::Timer : private juce::Timer, private juce::AsyncUpdater
{
public:
    void add (Subscription& s)
    {
        if (std::find (subscriptions.begin(), subscriptions.end(), &s) == subscriptions.end())
            subscriptions.push_back (&s);
        if (! isTimerRunning())
        {
            nextTickMs = nowMs() + tickMs;
            lookForWindows();
            startTimer (tickMs);
        }
    }

    void remove (Subscription& s)
    {
        subscriptions.erase (std::remove (subscriptions.begin(), subscriptions.end(), &s), subscriptions.end());
        if (subscriptions.empty())
            stopTimer();
    }

    bool isTicking() const { return isTimerRunning(); }
    int getOwnPeriodMs() const { return isTimerRunning() ? getTimerInterval() : 0; }

    bool isInTick() const { return ticksRunning > 0; }

    bool isMinimisedThisTick (juce::ComponentPeer& peer)
    {
        const auto id = peer.getUniqueID();
        auto entry = std::find_if (minimisedStates.begin(), minimisedStates.end(),
                                   [&] (const auto& e) { return e.peer == &peer && e.id == id; });
        if (entry == minimisedStates.end())
        {
            minimisedStates.erase (std::remove_if (minimisedStates.begin(), minimisedStates.end(),
                                                   [] (const auto& e) { return ! juce::ComponentPeer::isValidPeer (e.peer); }),
                                   minimisedStates.end());
            minimisedStates.push_back ({ &peer, id, 0.0, true, false });
            entry = std::prev (minimisedStates.end());
        }
        const auto now = nowMs();
        if (entry->unasked || now - entry->askedMs >= minimisedAnswerMs || now < entry->askedMs)
        {
            entry->askedMs = now;
            entry->unasked = false;
            entry->minimised = peer.isMinimised();
        }
        return entry->minimised;
    }

    void tick()
    {
        ++ticksRunning;
        const juce::ScopeGuard endOfTick { [this] { --ticksRunning; } };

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
    /** Hears one window's blanks. Outlives its window: a window takes its listeners with it. */
    struct Window : juce::ComponentPeer::VBlankListener
    {
        Window (Timer& t, juce::ComponentPeer& p) : clock (t), peer (&p), id (p.getUniqueID())
        {
            p.addVBlankListener (this);
        }

        ~Window() override
        {
            if (isAlive())
                peer->removeVBlankListener (this);
        }

        bool isAlive() const { return juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == id; }
        void onVBlank() override { clock.blank (*this); }

        Timer& clock;
        juce::ComponentPeer* peer;
        juce::uint32 id;
        bool paces = false;
    };

    void lookForWindows()
    {
        windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const auto& w) { return ! w->isAlive(); }),
                       windows.end());
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            if (std::none_of (windows.begin(), windows.end(), [peer] (const auto& w) { return w->peer == peer; }))
                windows.push_back (std::make_unique<Window> (*this, *peer));
        }
        for (auto& w : windows)
            w->paces = blanksAtLeastOnceATick (*w->peer);
    }

    void blank (Window& w)
    {
        if (subscriptions.empty() || ! w.paces)
            return;
        const auto now = nowMs();
        lastPacingBlankMs = now;
        if (getTimerInterval() != watchMs)
            startTimer (watchMs);
        if (now + earlyBlankMs < nextTickMs)
            return;
        // After a stall the next tick is a whole tick away, not a burst of the missed ones.
        nextTickMs = now - nextTickMs >= tickMs ? now + tickMs : nextTickMs + tickMs;
        // Not inside the window's own callback, which a tick that closes the window would
        // outlive: the message runs at once, without another wake-up.
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override { tick(); }

    void timerCallback() override
    {
        lookForWindows();
        const auto now = nowMs();
        const bool somePaces = std::any_of (windows.begin(), windows.end(), [] (const auto& w) { return w->paces; });
        if (somePaces && now - lastPacingBlankMs <= lateBlankMs)
        {
            if (getTimerInterval() != watchMs)
                startTimer (watchMs);
            return;
        }
        if (getTimerInterval() != tickMs)
            startTimer (tickMs);
        nextTickMs = now + tickMs;
        tick();
    }

    struct MinimisedState
    {
        juce::ComponentPeer* peer;
        juce::uint32 id;
        double askedMs;
        bool unasked, minimised;
    };

    std::vector<Subscription*> subscriptions;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<MinimisedState> minimisedStates;
    int ticksRunning = 0;
    double nextTickMs = 0.0;
    double lastPacingBlankMs = -1.0e9;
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
int PollClock::getOwnTimerPeriodMs() { return timer().getOwnPeriodMs(); }
void PollClock::tickNow() { timer().tick(); }

bool PollClock::isShowing (const juce::Component& component)
{
    auto& clock = timer();
    if (! clock.isInTick())
        return component.isShowing();

    const auto* top = &component;
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        top = c;
    }
    auto* peer = top->getPeer();
    return peer != nullptr && ! clock.isMinimisedThisTick (*peer);
}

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
