#include "processor/ModulationRoutingPublisher.h"

ModulationRoutingPublisher::~ModulationRoutingPublisher()
{
    delete published.exchange (nullptr);

    for (const auto& r : retired)
        delete r.snapshot;
}

void ModulationRoutingPublisher::rebuild (const std::function<void (ModulationRoutingSnapshot&)>& fill)
{
    const std::lock_guard<std::mutex> lock (builderLock);

    auto next = std::make_unique<ModulationRoutingSnapshot>();
    if (fill)
        fill (*next);

    retired.reserve (retired.size() + 1);
    next->serial = nextSerial++;

    if (const auto* old = published.exchange (next.release()))
        retired.push_back ({ old, blockCounter.load() + 1 });

    // Read after the exchange: a block that begins later loads the new snapshot, and one
    // that has ended read the old ones for the last time.
    const bool outsideBlock = ! insideBlock.load();
    const auto passed = blockCounter.load();

    for (size_t i = 0; i < retired.size();)
    {
        if (outsideBlock || retired[i].epoch <= passed)
        {
            delete retired[i].snapshot;
            retired.erase (retired.begin() + (std::ptrdiff_t) i);
        }
        else
        {
            ++i;
        }
    }
}

int ModulationRoutingPublisher::getNumRetired() const
{
    const std::lock_guard<std::mutex> lock (builderLock);
    return (int) retired.size();
}
