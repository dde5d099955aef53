/*
 * Translates tap destination keys into modulation indices and files unit and tap pairs under them.
 * A key is tried as one of five voice names, then as a "dest:" number, then as a parameter id, and
 * the first form that applies decides. Number decoding and the pan lookup share the slot functions
 * but each hold the block ranges, so a change to a range must be made in both. Building the table
 * empties it first and then feeds it each unit's taps.
 */
#include "persistence/VoiceTapDecoding.h"

#include "params/ParameterIds.h"

namespace
{
// First modulation index of each voice destination; each covers layers 1 to 8.
constexpr int levelBase = 0, tuneBase = 8, cutoffBase = 16, resonanceBase = 24, fineTuneBase = 452;

void addForEveryLayer (ModulationTapTable& table, int base, ModulationTapEntry entry) noexcept
{
    // One key becomes eight entries at consecutive indices: base 452 fills 452 to 459.
    for (int layer = 0; layer < 8; ++layer)
        table.addTap (base + layer, entry);
}

int voiceDestinationBase (const std::string& key) noexcept
{
    if (key == "voice_level") return levelBase;
    if (key == "voice_tune") return tuneBase;
    if (key == "voice_fine_tune") return fineTuneBase;
    if (key == "voice_filter_cutoff") return cutoffBase;
    if (key == "voice_filter_resonance") return resonanceBase;
    return -1;
}

/** Slot k of layer block L (layer L + 1). */
int layerSlotIndex (int layer, int k) noexcept
{
    // Slots 0 and 1 share an index, as do 4 and 5. A block is 13 slots wide, and slots 10 to 12
    // have no index. Layer 2 with slot 7 gives 34.
    switch (k)
    {
        case 0: case 1: return levelBase + layer;
        case 2: return tuneBase + layer;
        case 3: return fineTuneBase + layer;
        case 4: case 5: return cutoffBase + layer;
        case 6: return resonanceBase + layer;
        case 7: return 32 + layer;
        case 8: return 40 + layer;
        case 9: return 48 + layer;
        default: return -1;
    }
}

/** Slot k of delay block d; the eight send slots take layers 1 to 8 in slot order. */
int delaySlotIndex (int d, int k) noexcept
{
    static constexpr int sendSlots[] = { 0, 1, 2, 3, 5, 12, 13, 14 };

    // The position in the list, not the slot number, selects the layer: delay 1 with slot 5 is
    // found at s = 4 and gives 484 + 8 + 4 = 496.
    for (int s = 0; s < 8; ++s)
        if (sendSlots[s] == k)
            return 484 + 8 * d + s;

    // These indices run by delay within each group of four. Slots 6 and 7 are in neither list and
    // give -1.
    switch (k)
    {
        case 4: return 516 + d;
        case 8: return 520 + d;
        case 9: return 460 + d;
        case 10: return 464 + d;
        case 11: return 468 + d;
        default: return -1;
    }
}

void addDestinationNumber (ModulationTapTable& table, long n, ModulationTapEntry entry) noexcept
{
    // Numbers 1 to 7 follow the same pattern as layer slots 0 to 6, but reach all eight layers at
    // once.
    switch (n)
    {
        case 1: case 2: addForEveryLayer (table, levelBase, entry); return;
        case 3: addForEveryLayer (table, tuneBase, entry); return;
        case 4: addForEveryLayer (table, fineTuneBase, entry); return;
        case 5: case 6: addForEveryLayer (table, cutoffBase, entry); return;
        case 7: addForEveryLayer (table, resonanceBase, entry); return;
        default: break;
    }

    int index = -1;

    // Layers 1 to 4 and 5 to 8 sit in two separate ranges of 4 * 13 numbers, and the four delays
    // in 4 * 15. So 30 is layer block 1, slot 9, index 49; 425 is layer block 6, slot 0, index 6;
    // 69 is delay 0, slot 9, index 460. The last three ranges are plain shifts, to 56..187,
    // 320..451 and 188..319, which do not overlap. Numbers in the gaps, such as 120 to 131, keep
    // index -1.
    if (n >= 8 && n <= 59)
        index = layerSlotIndex ((int) (n - 8) / 13, (int) (n - 8) % 13);
    else if (n >= 399 && n <= 450)
        index = layerSlotIndex (4 + (int) (n - 399) / 13, (int) (n - 399) % 13);
    else if (n >= 60 && n <= 119)
        index = delaySlotIndex ((int) (n - 60) / 15, (int) (n - 60) % 15);
    else if (n >= 132 && n <= 263)
        index = (int) n - 76;
    else if (n >= 264 && n <= 395)
        index = (int) n + 56;
    else if (n >= 451 && n <= 582)
        index = (int) n - 263;

    if (index >= 0)
        table.addTap (index, entry);
}

/** The number after "dest:" when only digits follow it, else -1. */
long destinationDigits (const std::string& key) noexcept
{
    static constexpr size_t prefixLength = 5;

    if (key.compare (0, prefixLength, "dest:") != 0 || key.size() == prefixLength)
        return -1;

    // The number stops growing at 9999999 at the latest, which fits a 32-bit long, while the
    // remaining characters are still checked for being digits.
    long n = 0;
    for (size_t i = prefixLength; i < key.size(); ++i)
    {
        const auto c = key[i];
        if (c < '0' || c > '9')
            return -1;

        // Anything this long is past every listed number.
        if (n < 1000000)
            n = n * 10 + (c - '0');
    }

    return n;
}
} // namespace

void addVoiceTap (ModulationTapTable& table, const std::string& key, int unit, int tap)
{
    if (key.empty())
        return;

    const ModulationTapEntry entry { unit, tap };

    if (const auto base = voiceDestinationBase (key); base >= 0)
    {
        addForEveryLayer (table, base, entry);
        return;
    }

    // A malformed "dest:" key ends here too; it is not retried as a parameter id.
    if (key.compare (0, 5, "dest:") == 0)
    {
        if (const auto n = destinationDigits (key); n >= 0)
            addDestinationNumber (table, n, entry);
        return;
    }

    if (const auto index = voiceParameterIndexFromId (key); index >= 0)
        table.addTap (index, entry);
}

int sourcePanIndexFromDestinationKey (const std::string& key)
{
    const auto n = destinationDigits (key);
    int index = -1;

    if (n >= 8 && n <= 59)
        index = layerSlotIndex ((int) (n - 8) / 13, (int) (n - 8) % 13);
    else if (n >= 399 && n <= 450)
        index = layerSlotIndex (4 + (int) (n - 399) / 13, (int) (n - 399) % 13);
    else if (n >= 60 && n <= 119)
        index = delaySlotIndex ((int) (n - 60) / 15, (int) (n - 60) % 15);

    // The slot functions also return levels, filters and sends, so this filter keeps only layer
    // slots 7 to 9 and delay slots 9 to 11. "dest:69" gives 460 and passes; "dest:8" gives 0 and
    // is refused.
    return (index >= 32 && index <= 55) || (index >= 460 && index <= 471) ? index : -1;
}

int voiceParameterIndexFromId (const std::string& destination)
{
    if (destination == "master_panner_x" || destination == "master_panner_y" || destination == "master_panner_z")
        return -1;

    return parameterIndexFromId (juce::String (destination));
}

void buildVoiceTapTable (ModulationTapTable& table, const VortaneDefinitions& units)
{
    // Without the reset, entries from an earlier build would stay beside the new ones. As entries
    // past the capacity are dropped, the filing order decides which remain.
    table.reset();

    for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
    {
        const auto& taps = units[u].getTaps();

        for (int t = 0; t < (int) taps.size(); ++t)
            addVoiceTap (table, taps[(size_t) t].destinationHandle, u, t);
    }
}
