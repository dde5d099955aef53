#pragma once

#include "persistence/VortaneDefinitions.h"
#include "processor/core/ModulationTapTable.h"

/** The immutable modulation routing the audio thread reads: a copy of the nine units, their
    taps filed by modulation index, and per unit the taps of other units aimed at its rate
    (one list for a unit running in beats, one for seconds). Built on the message thread and
    published whole; never changed once published. */
struct ModulationRoutingSnapshot
{
    struct RateLinks
    {
        int32_t count = 0;
        ModulationTapEntry entries[ModulationTapTable::maxEntries] {};
    };

    VortaneDefinitions units;
    ModulationTapTable taps;
    RateLinks beatsRateLinks[VortaneDefinitions::numUnits];
    RateLinks secondsRateLinks[VortaneDefinitions::numUnits];
};
