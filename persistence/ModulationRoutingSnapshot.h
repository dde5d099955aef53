#pragma once

#include "persistence/VortaneDefinitions.h"
#include "params/ModulationTapTable.h"

#include <cstdint>

/** The taps of other units aimed at each unit's rate, grouped by target unit. Groups are
    contiguous and in target order; inside a group the entry added last comes first. */
struct VortaneLinkTable
{
    static constexpr int maxEntries = 72;

    ModulationTapEntry entries[maxEntries] {};
    int32_t start[VortaneDefinitions::numUnits] {};
    int32_t count[VortaneDefinitions::numUnits] {};
    int32_t total = 0;

    void clear() noexcept;

    /** Files {source unit, tap} under target 0..8; false and no change for another target or
        a full table. */
    bool add (int target, ModulationTapEntry entry) noexcept;
};

/** The immutable modulation routing the audio thread reads: a copy of the nine units, their
    taps filed by modulation index, and per unit the taps of other units aimed at its beats
    or speed and at its time or speed. Built off the audio thread and published whole; never
    changed once published. */
struct ModulationRoutingSnapshot
{
    VortaneDefinitions units;
    int32_t totalTapCount = 0;
    ModulationTapTable taps;
    VortaneLinkTable beatsLinks;
    VortaneLinkTable timeLinks;
    /** The taps as the voices file them (voice destinations spread over the layers), decoded
        here so that a voice only copies the table and never parses a key. */
    ModulationTapTable voiceTaps;
    /** Rises with every snapshot a processor publishes, so a reader can tell a new snapshot
        from an old one even when the new one reuses a freed one's address. */
    uint64_t serial = 0;
};

/** Unit 0..8 named by "vortane_" + number + suffix, else -1. */
int parseVortaneIndex (const std::string& id, const std::string& suffix);

/** Files every tap of the units under its parameter's index, leaving out the 40 parameters
    the voices modulate themselves. Allocation-free apart from the key decoding. */
void buildParameterTapTable (ModulationTapTable& table, const VortaneDefinitions& units);

/** Files the taps aimed at another unit's beats, speed or time. */
void buildVortaneLinks (VortaneLinkTable& beatsLinks, VortaneLinkTable& timeLinks, const VortaneDefinitions& units);

/** Copies the units and fills every table from them; the serial is the caller's. */
void fillModulationRoutingSnapshot (ModulationRoutingSnapshot& snapshot, const VortaneDefinitions& units);

/** A block of one value per unit and tap slot. */
using TapValueBlock = float[VortaneDefinitions::numUnits][VortaneData::maxTaps];

/** Every slot 0.5, the value of a tap that modulates nothing. */
void initNeutralTapValues (TapValueBlock& values) noexcept;

/** Row unit, column tap; 0.5 outside the block. */
float getTapValue (const TapValueBlock& values, int unit, int tap) noexcept;
