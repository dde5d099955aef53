/*
 * Packs all taps into one flat array where each bucket is a contiguous run, placed in the order
 * the buckets first receive a tap, not by index.
 */
#include "params/ModulationTapTable.h"

void ModulationTapTable::reset() noexcept
{
    for (auto& b : buckets)
        b = {};

    for (auto& e : entries)
        e = {};

    total = 0;
}

bool ModulationTapTable::addTap (int index, ModulationTapEntry entry) noexcept
{
    if (index < 0 || index >= parameterids::numModulationIndices || total >= maxEntries)
        return false;

    auto& bucket = buckets[index];

    if (bucket.count == 0)
    {
        bucket.start = total;
    }
    else
    {
        const auto p = bucket.start + bucket.count;

        if (p < total)
        {
            // Copies from the back so that no entry is overwritten before it has moved: with p = 2
            // and total = 5, entries 4, 3, 2 go to 5, 4, 3.
            for (auto i = total; i > p; --i)
                entries[i] = entries[i - 1];

            // Runs starting at or after the gap have moved with their entries. Empty buckets are
            // skipped, since their start is set by their first tap.
            for (int b = 0; b < parameterids::numModulationIndices; ++b)
                if (b != index && buckets[b].count > 0 && buckets[b].start >= p)
                    ++buckets[b].start;
        }
    }

    entries[bucket.start + bucket.count] = entry;
    ++bucket.count;
    ++total;
    return true;
}
