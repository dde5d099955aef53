#include "engine/PublishedCurveRouting.h"

#include <thread>

// The reader count and the live index are sequentially consistent: a writer that sees no
// reader after switching the index knows every later reader takes the new copy.

PublishedCurveRouting::Reader::Reader (const PublishedCurveRouting& o) noexcept
    : owner (o), state (o.enterReader())
{
}

PublishedCurveRouting::Reader::~Reader()
{
    owner.readers.fetch_sub (1, std::memory_order_release);
}

const CurveRoutingState& PublishedCurveRouting::enterReader() const noexcept
{
    readers.fetch_add (1);
    return copies[liveIndex.load()];
}

CurveRoutingState& PublishedCurveRouting::prepareSpare() noexcept
{
    // A reader that took the index before the last switch may still hold the spare copy.
    while (readers.load() != 0)
        std::this_thread::yield();

    const auto live = liveIndex.load (std::memory_order_relaxed);
    auto& spare = copies[1 - live];
    spare = copies[live];
    return spare;
}

void PublishedCurveRouting::publishSpare() noexcept
{
    liveIndex.store (1 - liveIndex.load (std::memory_order_relaxed));
}
