#pragma once

#include "persistence/ModulationRoutingSnapshot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** Owns the published modulation routing. Builders (message thread, state restore, tools) are
    serialised by a mutex the audio thread never takes. A replaced snapshot is retired with
    the epoch of the next block and freed by a later rebuild once the audio thread has finished
    that block, so a block that loaded the old pointer can keep reading it; or at once when the
    audio thread is outside a block after the replacement, since no block holds the old pointer
    then and the next one loads the new. So snapshots do not pile up while no block runs. */
class ModulationRoutingPublisher
{
public:
    ModulationRoutingPublisher() = default;
    /** Frees everything regardless of epochs: the audio thread must have stopped. */
    ~ModulationRoutingPublisher();

    /** Allocates a snapshot, lets `fill` write it, gives it the next serial, publishes it with
        one exchange, retires the old one and frees the retired ones the audio thread has
        passed. A throwing `fill` publishes nothing. Never on the audio thread. */
    void rebuild (const std::function<void (ModulationRoutingSnapshot&)>& fill);

    /** The published snapshot, null before the first. Audio thread: load once per block. */
    const ModulationRoutingSnapshot* current() const noexcept { return published.load(); }

    // The accesses of the pointer, the counter and the inside flag are sequentially
    // consistent: with weaker orders a builder could read the counter past a block, or the
    // flag clear before a block, that still loaded the old pointer.

    /** The audio thread calls this once per block, before its first read of the routing. */
    void enterBlock() noexcept { insideBlock.store (true); }
    /** The audio thread calls this once per block, after its last read of the routing. */
    void finishBlock() noexcept { blockCounter.fetch_add (1); }
    /** The audio thread calls this at the end of every block entered, however it ends. */
    void leaveBlock() noexcept { insideBlock.store (false); }

    uint64_t getBlockCounter() const noexcept { return blockCounter.load(); }

    /** Snapshots replaced but not yet freed. */
    int getNumRetired() const;

private:
    struct Retired
    {
        const ModulationRoutingSnapshot* snapshot;
        uint64_t epoch;
    };

    mutable std::mutex builderLock; // guards retired and nextSerial
    std::vector<Retired> retired;
    uint64_t nextSerial = 1;
    std::atomic<const ModulationRoutingSnapshot*> published { nullptr };
    std::atomic<uint64_t> blockCounter { 0 };
    std::atomic<bool> insideBlock { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    ModulationRoutingPublisher (const ModulationRoutingPublisher&) = delete;
    ModulationRoutingPublisher& operator= (const ModulationRoutingPublisher&) = delete;
};
