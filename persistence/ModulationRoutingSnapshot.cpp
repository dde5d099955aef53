/*
 * Turns the units' taps into lookup tables, so that readers find the taps for a target without
 * decoding keys. The units are copied into the snapshot first and the tables are built from that
 * copy; entries are unit and tap positions, so they are valid for just those units. Each tap's
 * destination key is decoded to a parameter id, which leads to a modulation index or to another
 * unit's rate. Two small functions handle blocks of tap output values.
 */
#include "persistence/ModulationRoutingSnapshot.h"

#include "persistence/VoiceTapDecoding.h"

#include "params/ModulationDestinationKeys.h"
#include "params/ParameterIds.h"

#include <algorithm>
#include <utility>

void VortaneLinkTable::clear() noexcept
{
    *this = {};
}

bool VortaneLinkTable::add (int target, ModulationTapEntry entry) noexcept
{
    if (target < 0 || target >= VortaneDefinitions::numUnits || total >= maxEntries)
        return false;

    // The entry is appended and then swapped down to the start of its group. With a under target 0
    // and b under target 1, adding c to target 0 turns a, b, c into c, a, b.
    auto i = total;
    entries[i] = entry;
    ++total;
    ++count[target];

    // Recomputed after the count has risen, so the groups behind the target already start one
    // place later when the swaps begin.
    start[0] = 0;
    for (int u = 1; u < VortaneDefinitions::numUnits; ++u)
        start[u] = start[u - 1] + count[u - 1];

    for (; i > start[target]; --i)
        std::swap (entries[i], entries[i - 1]);

    return true;
}

int parseVortaneIndex (const std::string& id, const std::string& suffix)
{
    static const std::string prefix = "vortane_";

    // The length test comes first: it keeps prefix and suffix from overlapping and the subtraction
    // below from wrapping round.
    if (id.size() < prefix.size() + suffix.size() || id.compare (0, prefix.size(), prefix) != 0
        || id.compare (id.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;

    auto rest = id.substr (prefix.size());
    // "vortane_3_beats" is cut to "3", which gives unit 2; numbers are 1-based in ids and 0-based
    // in the result.
    if (const auto cut = rest.find (suffix); cut != std::string::npos)
        rest.resize (cut);

    const auto n = readLeadingInteger (rest.c_str());
    return n >= 1 && n <= VortaneDefinitions::numUnits ? (int) n - 1 : -1;
}

namespace
{
/** The 32 per-layer level, tune and filter parameters and the eight fine tunes. */
bool isVoiceModulatedIndex (int p) noexcept
{
    return (p >= 0 && p <= 31) || (p >= 452 && p <= 459);
}

std::string destinationIdOf (const ModulationTap& tap)
{
    return parameterIdFromModulationDestinationKey (tap.destinationHandle).toStdString();
}
} // namespace

void buildParameterTapTable (ModulationTapTable& table, const VortaneDefinitions& units)
{
    table.reset();

    for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
    {
        const auto& taps = units[u].getTaps();

        for (int t = 0; t < (int) taps.size(); ++t)
        {
            const auto& key = taps[(size_t) t].destinationHandle;
            const auto id = parameterIdFromModulationDestinationKey (key);

            // A source's own pan position has an index but no id; block processing applies
            // these taps to the source's channel-0 pan.
            const auto p = id.isNotEmpty() ? parameterIndexFromId (id) : sourcePanIndexFromDestinationKey (key);
            // A negative index means the key led to no target, and the tap is left out of this
            // table.
            if (p >= 0 && ! isVoiceModulatedIndex (p))
                table.addTap (p, { u, t });
        }
    }
}

// Tries the suffixes in turn, so a tap is filed under one of them and at most once per table; 72
// entries therefore cover nine units of eight taps. A tap aimed at its own unit's rate is not
// filed.
void buildVortaneLinks (VortaneLinkTable& beatsLinks, VortaneLinkTable& timeLinks, const VortaneDefinitions& units)
{
    beatsLinks.clear();
    timeLinks.clear();

    for (int j = 0; j < VortaneDefinitions::numUnits; ++j)
    {
        const auto& taps = units[j].getTaps();

        for (int k = 0; k < (int) taps.size(); ++k)
        {
            const auto id = destinationIdOf (taps[(size_t) k]);
            if (id.empty())
                continue;

            const ModulationTapEntry entry { j, k };

            if (const auto b = parseVortaneIndex (id, "_beats"); b != -1)
            {
                if (b != j)
                    beatsLinks.add (b, entry);
                continue;
            }

            if (const auto s = parseVortaneIndex (id, "_speed"); s != -1)
            {
                if (s != j)
                {
                    // A speed link counts for both ways of giving the cycle length: a tap of unit
                    // 0 aimed at "vortane_3_speed" is filed under target 2 in both tables.
                    beatsLinks.add (s, entry);
                    timeLinks.add (s, entry);
                }
                continue;
            }

            if (const auto m = parseVortaneIndex (id, "_time"); m != -1 && m != j)
                timeLinks.add (m, entry);
        }
    }
}

void fillModulationRoutingSnapshot (ModulationRoutingSnapshot& snapshot, const VortaneDefinitions& units)
{
    // Reset first, so that refilling a snapshot does not add to its old total.
    snapshot.totalTapCount = 0;

    for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
    {
        snapshot.units[u] = units[u];
        snapshot.totalTapCount += snapshot.units[u].getNumTaps();
    }

    buildParameterTapTable (snapshot.taps, snapshot.units);
    buildVortaneLinks (snapshot.beatsLinks, snapshot.timeLinks, snapshot.units);
    buildVoiceTapTable (snapshot.voiceTaps, snapshot.units);
}

// applyTapOffset subtracts 0.5 from the output, so a block filled this way shifts nothing until
// real values arrive.
void initNeutralTapValues (TapValueBlock& values) noexcept
{
    for (auto& row : values)
        std::fill (std::begin (row), std::end (row), 0.5f);
}

float getTapValue (const TapValueBlock& values, int unit, int tap) noexcept
{
    if (unit < 0 || unit >= VortaneDefinitions::numUnits || tap < 0 || tap >= VortaneData::maxTaps)
        return 0.5f;

    return values[unit][tap];
}
