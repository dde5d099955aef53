#pragma once

#include "engine/CurveConfig.h"

#include <atomic>
#include <mutex>

/** The curve routing shared by its writers and the audio thread: two copies, one live.
    A change copies the live routing into the spare copy, edits it there and makes it live.
    Each copy counts the readers holding it, so a change never rewrites a copy still being
    read: before touching the spare it waits for the readers that took it before the previous
    change, which is at most one reader's hold; readers arriving meanwhile take the live copy
    and do not delay it. Readers never wait, lock or allocate. Writers (message thread, a
    host thread restoring state) are serialised by a mutex the audio thread never takes. The
    routing is 78 KB, so it is not copied per read. */
class PublishedCurveRouting
{
public:
    PublishedCurveRouting() = default;

    /** Holds the live copy for as long as it exists; keep it for one evaluation (one value,
        or one voice's set of values), not a block. Any thread; a thread holding one must not start a change, which would wait
        for it forever. */
    class Reader
    {
    public:
        explicit Reader (const PublishedCurveRouting& owner) noexcept;
        ~Reader();

        const CurveRoutingState& operator*() const noexcept { return state; }
        const CurveRoutingState* operator->() const noexcept { return &state; }

    private:
        const PublishedCurveRouting& owner;
        const int index;
        const CurveRoutingState& state;

        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;
    };

    Reader read() const noexcept { return Reader (*this); }

    /** Lets `edit` change a copy of the live routing, then makes that copy live. If `edit`
        throws, nothing is published. Never on the audio thread. */
    template <typename Edit>
    void change (Edit&& edit)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        auto& spare = prepareSpare();
        edit (spare);
        publishSpare();
    }

private:
    int enterReader() const noexcept;
    CurveRoutingState& prepareSpare() noexcept;
    void publishSpare() noexcept;

    CurveRoutingState copies[2];
    std::atomic<int> liveIndex { 0 };
    mutable std::atomic<int> readers[2] {};
    std::mutex writerLock;

    PublishedCurveRouting (const PublishedCurveRouting&) = delete;
    PublishedCurveRouting& operator= (const PublishedCurveRouting&) = delete;
};
