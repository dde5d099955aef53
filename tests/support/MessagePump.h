#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// The framework's own loop step (Linux), used by its modal loops; those are compiled out here.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{

/** Runs the message loop on the calling (message) thread until done() is true or the time-out
    has passed; returns done(). */
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return done();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Runs the message loop for the given time. */
inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

} // namespace testsupport
