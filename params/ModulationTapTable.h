#pragma once

#include "params/ParameterIds.h"

#include <cstdint>

/** One tap filed under a modulation index: Vortane unit 0..8 and the tap's position in it. */
struct ModulationTapEntry
{
    int32_t unit = 0;
    int32_t tap = 0;
};

/** The taps of all units filed by modulation index, in one flat array. Filled on the message
    thread while a routing is built; read-only once published. No allocation. */
struct ModulationTapTable
{
    static constexpr int maxEntries = 576;

    struct Bucket
    {
        int32_t start = 0;
        int32_t count = 0;
    };

    Bucket buckets[parameterids::numModulationIndices] {};
    ModulationTapEntry entries[maxEntries] {};
    int32_t total = 0;

    void reset() noexcept;

    /** Appends to bucket `index`, keeping each bucket's entries contiguous and in the order
        added. False and no change for an index outside 0..523 or a full table. */
    bool addTap (int index, ModulationTapEntry entry) noexcept;
};
