#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Shared by an owner and the work it posts to another thread. A posted step runs only while
    the owner lives, and the owner's end waits for a step that has begun, so checking and
    running are one step with respect to destruction. */
class OwnerLifetime
{
public:
    static std::shared_ptr<OwnerLifetime> create() { return std::make_shared<OwnerLifetime>(); }

    /** Runs step unless the owner has ended; true when it ran. */
    template <typename Step>
    bool runWhileAlive (Step&& step)
    {
        // Re-entrant: a step may post or run further steps on its own thread.
        const juce::ScopedLock lock (running);
        if (! alive.load())
            return false;

        step();
        return true;
    }

    /** From now on nothing runs; returns once a step in progress on another thread is over. */
    void end()
    {
        const juce::ScopedLock lock (running);
        alive.store (false);
    }

    bool isAlive() const noexcept { return alive.load(); }

private:
    juce::CriticalSection running;
    std::atomic<bool> alive { true };
};
