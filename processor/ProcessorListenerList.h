#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

/** One of the processor's callback lists: entries of an id and a function, in registration
    order, guarded by a lock of their own. Ids come from a counter the caller passes (several
    lists share one), start at 1 and are never reused. Any thread. */
template <typename Signature>
class ProcessorListenerList
{
public:
    using Callback = std::function<Signature>;

    /** Appends the callback and returns its id. */
    int add (std::atomic<int>& idCounter, Callback callback)
    {
        const juce::ScopedLock sl (lock);
        const int id = idCounter.fetch_add (1, std::memory_order_relaxed);
        entries.push_back ({ id, std::move (callback), false });
        return id;
    }

    /** Removes every entry of that id; an unknown id changes nothing. */
    void remove (int id)
    {
        const juce::ScopedLock sl (lock);

        // Inside a notification under the lock the entries are being walked: mark them and
        // drop them once the walk is over.
        if (notifyDepth > 0)
        {
            for (auto& e : entries)
                if (e.id == id)
                    e.removed = true;
            return;
        }

        entries.erase (std::remove_if (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; }),
                       entries.end());
    }

    /** Copies the list under the lock and calls the copies outside it, so callbacks may add
        and remove entries; one removed meanwhile is still called this time. */
    template <typename... Args>
    void notifyOutsideLock (const Args&... args) const
    {
        std::vector<Entry> copy;
        {
            const juce::ScopedLock sl (lock);
            copy = entries;
        }

        for (const auto& e : copy)
            if (e.callback && ! e.removed)
                e.callback (args...);
    }

    /** Calls every entry while holding the lock, then `afterEach` after each callback. */
    template <typename AfterEach, typename... Args>
    void notifyUnderLock (const AfterEach& afterEach, const Args&... args)
    {
        const juce::ScopedLock sl (lock);
        DepthScope depth (*this);

        // By index: a callback that registers on this list appends to it.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].removed || ! entries[i].callback)
                continue;

            auto callback = entries[i].callback; // survives the entry being removed meanwhile
            callback (args...);
            afterEach();
        }
    }

    int size() const
    {
        const juce::ScopedLock sl (lock);
        return (int) entries.size();
    }

private:
    struct Entry
    {
        int id;
        Callback callback;
        bool removed;
    };

    struct DepthScope
    {
        explicit DepthScope (ProcessorListenerList& l) : list (l) { ++list.notifyDepth; }
        ~DepthScope()
        {
            if (--list.notifyDepth == 0)
                list.entries.erase (std::remove_if (list.entries.begin(), list.entries.end(),
                                                    [] (const Entry& e) { return e.removed; }),
                                    list.entries.end());
        }
        ProcessorListenerList& list;
    };

    std::vector<Entry> entries;
    juce::CriticalSection lock;
    int notifyDepth = 0;
};
