#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class PropertyResolver;

/** Gives the text to show for a locale key, or the English fallback. An empty localiser
    means the fallback. */
using TextLocaliser = std::function<juce::String (const juce::String& key, const juce::String& fallback)>;

/** A localiser over a resolver: the resolved text when it is not empty and differs from the
    key, else the fallback (also without a resolver). Holds the raw pointer, so it is for use
    while the resolver is current. */
TextLocaliser makeResolverLocaliser (PropertyResolver* resolver);

/** Sub-menu and name-prefix group of a destination; 2 is unused. */
enum class ModulationDestinationGroup : int
{
    none = 0,
    voice = 1,
    channel1 = 3, // channel n is channel1 + n - 1, up to 10
    delayA = 11,  // delay d (0..3) is delayA + d, up to 14
    meta = 15
};

/** One entry of the fixed destination catalogue. */
struct ModulationDestination
{
    int type = 0;
    std::string key;   // "dest:<index>", empty for index 0
    int mode = 0;      // 1 multiplies, 0 adds a bipolar offset
    ModulationDestinationGroup group = ModulationDestinationGroup::none;
    int labelKind = 0;
    int index = 0;     // 0..582
    int layer = 0;     // 1..8 for layer-bound entries
    int delay = -1;    // 0..3 for the delay groups
    int channel = -1;  // output channel of a pan entry, from 0
    int unit = 0;      // Vortane unit 1..9 of a speed entry
    int axis = -1;     // 0 X, 1 Y, 2 Z for pan entries
    bool hidden = false; // retired placeholder, "---" in name lists
    bool listed = true;  // shown in menus

    ModulationDestination (int type, int mode, ModulationDestinationGroup group, int labelKind, int index);
};

/** What a destination combo yields: a destination key and a tap mode. */
struct DestinationChoice
{
    std::string destination;
    int mode = 0;
};

constexpr int maxModulationDestinationIndex = 582;
/** Prompt, then one row per index 0..582. */
constexpr int numModulationDestinationNames = maxModulationDestinationIndex + 2;

/** The catalogue in its fixed order, built on first use; read-only afterwards, any thread. */
const std::vector<ModulationDestination>& getModulationDestinationCatalogue();
std::vector<ModulationDestination> buildModulationDestinationCatalogue();

/** Null for indices outside 0..582 and for indices without an entry. */
const ModulationDestination* getModulationDestinationByIndex (int index);

/** The entry of a stored key and mode: index 0 for the empty key (any mode), null for the
    prompt and for a key whose entry has another mode. */
const ModulationDestination* findModulationDestination (const std::string& key, int mode);

juce::String getModulationDestinationLabel (const ModulationDestination& entry, const TextLocaliser& localiser);
juce::String getModulationDestinationFullName (const ModulationDestination& entry, const TextLocaliser& localiser);
/** Compact English name for read-outs. */
juce::String getModulationDestinationShortName (const ModulationDestination& entry);

juce::String getModulationDestinationGroupName (ModulationDestinationGroup group, const TextLocaliser& localiser);
/** As the group name, except that the delay groups keep their English names. */
juce::String getModulationDestinationGroupPrefix (const ModulationDestination& entry, const TextLocaliser& localiser);

/** The 584 rows of a destination combo: the prompt, then every index ("---" for none or a
    hidden entry). */
juce::StringArray buildModulationDestinationNames (const TextLocaliser& localiser);

/** The destination pop-up menu; item ids are list position + 1, the current position is
    ticked. */
juce::PopupMenu buildModulationDestinationMenu (int currentPosition, const TextLocaliser& localiser);

/** Short name of a stored destination; "<select destination>" for the prompt key. */
juce::String getModulationDestinationDisplayName (const std::string& key, int mode);

DestinationChoice makeSelectDestinationChoice();

/** List position of a destination index, and back (-1 for ids of 0 or below). */
inline int destinationIndexToItemId (int index) noexcept { return index + 1; }
inline int itemIdToDestinationIndex (int itemId) noexcept { return itemId <= 0 ? -1 : itemId - 1; }
