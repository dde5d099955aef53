#include "engine/PublishedCurveRouting.h"

#include <thread>

// The reader counts and the live index are sequentially consistent: a reader that still
// finds its copy live after counting itself is seen by any writer that switches away from
// that copy and then checks its count.

PublishedCurveRouting::Reader::Reader (const PublishedCurveRouting& o) noexcept
    : owner (o), index (o.enterReader()), state (o.copies[index])
{
}

PublishedCurveRouting::Reader::~Reader()
{
    owner.readers[index].fetch_sub (1, std::memory_order_release);
}

int PublishedCurveRouting::enterReader() const noexcept
{
    // Retries only when a change went live between the two loads, which takes a whole copy
    // of the routing on the writer's side.
    for (;;)
    {
        const auto i = liveIndex.load();
        readers[i].fetch_add (1);

        if (liveIndex.load() == i)
            return i;

        readers[i].fetch_sub (1, std::memory_order_release);
    }
}

CurveRoutingState& PublishedCurveRouting::prepareSpare() noexcept
{
    const auto live = liveIndex.load (std::memory_order_relaxed);
    const auto spare = 1 - live;

    // Readers that took the spare copy while it was live may still be inside it.
    while (readers[spare].load() != 0)
        std::this_thread::yield();

    copies[spare] = copies[live];
    return copies[spare];
}

void PublishedCurveRouting::publishSpare() noexcept
{
    liveIndex.store (1 - liveIndex.load (std::memory_order_relaxed));
}
