/*
 * Pins down how modulation destinations are numbered, looked up, named and put in a menu. One
 * index runs through the tests in several forms: index N has the key "dest:N" (empty for 0), sits
 * at position N + 1 in the combo names and gets id N + 2 in the menu. The helpers copy a
 * juce::PopupMenu into plain values that can be indexed, and supply a localiser whose output shows
 * which words passed through it.
 */
#include "params/ModulationDestinationKeys.h"
#include "support/TestSupport.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct MenuItemCopy
{
    int itemId;
    juce::String text;
    bool separator, ticked;
};

std::vector<MenuItemCopy> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemCopy> out;
    // The iterator is not asked to recurse, so a submenu counts as one item and its own entries
    // are left out. The size check of 3 + 14 depends on that.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isSeparator, item.isTicked });
    }
    return out;
}

// Returns the first submenu with this title, or null. The menu still owns the result and must
// outlive the pointer.
const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Wraps the fallback in brackets and ignores the key, so the bracketed parts of a name are those
// that went through the localiser.
TextLocaliser bracketing()
{
    return [] (const juce::String& key, const juce::String& fallback) { return "[" + fallback + "]"; };
}
} // namespace

TEST (ModulationDestinationCatalogue, HoldsEveryEntryOnceWithTheCountsOfItsGroups)
{
    const auto& catalogue = getModulationDestinationCatalogue();
    ASSERT_EQ (catalogue.size(), 184u);

    int listed = 0, hidden = 0;
    std::set<int> indices;
    for (const auto& e : catalogue)
    {
        EXPECT_TRUE (indices.insert (e.index).second) << e.index;
        EXPECT_EQ (e.key, e.index == 0 ? std::string() : "dest:" + std::to_string (e.index));
        EXPECT_EQ (e.listed, ! e.hidden);
        (e.hidden ? hidden : listed)++;
    }
    EXPECT_EQ (listed, 160);
    EXPECT_EQ (hidden, 24);

    EXPECT_EQ (getModulationDestinationByIndex (2)->mode, 1);
    EXPECT_EQ (getModulationDestinationByIndex (6)->mode, 1);
    EXPECT_EQ (getModulationDestinationByIndex (400)->mode, 1); // L5 Level (VCA)
    EXPECT_EQ (getModulationDestinationByIndex (400)->layer, 5);
    EXPECT_EQ (getModulationDestinationByIndex (552)->axis, 2); // L8 pan Z
    EXPECT_EQ (getModulationDestinationByIndex (552)->layer, 8);
}

TEST (ModulationDestinationCatalogue, EveryListedEntryNamesAParameterAndNoPlaceholderDoes)
{
    for (const auto& e : getModulationDestinationCatalogue())
    {
        // Index 0 is listed yet stands for no parameter, hence the extra test on the index. A
        // hidden entry has to give an empty id.
        const auto id = parameterIdFromModulationDestinationKey (e.key);
        EXPECT_EQ (id.isNotEmpty(), e.listed && e.index > 0) << e.index << " " << id;
    }

    // The numbering is not regular within a group: index 64 is the filter frequency of delay A, so
    // its fifth send is at 65 and not at 60 + 4.
    const std::pair<int, const char*> targets[] = {
        { 2, "voice_level" },         { 10, "coarse_tune_1" },       { 64, "delay_a_filter_freq" },
        { 65, "delay_a_layer_5_send" }, { 128, "vortane_9_speed" },  { 134, "ch_pan_z_1_0" },
        { 266, "delay_ch_pan_z_a_0" }, { 405, "filter_resonance_5" },
    };
    for (const auto& [index, id] : targets)
        EXPECT_EQ (parameterIdFromModulationDestinationKey (getModulationDestinationByIndex (index)->key),
                   juce::String (id)) << index;
}

TEST (ModulationDestinationCatalogue, LooksUpByIndex)
{
    for (int missing : { -1, 583, 15, 396, 397, 398, 553, 582, 267 })
        EXPECT_EQ (getModulationDestinationByIndex (missing), nullptr) << missing;

    // Index 18 has an entry although it is hidden, so the lookup returns it. A caller that wants
    // selectable destinations must test the flags itself.
    const auto* placeholder = getModulationDestinationByIndex (18);
    ASSERT_NE (placeholder, nullptr);
    EXPECT_TRUE (placeholder->hidden);
    EXPECT_FALSE (placeholder->listed);

    for (int present : { 0, 7, 8, 60, 64, 119, 128, 131, 132, 134, 363, 365, 399, 552 })
    {
        const auto* e = getModulationDestinationByIndex (present);
        ASSERT_NE (e, nullptr) << present;
        EXPECT_EQ (e->index, present);
    }
}

TEST (ModulationDestinationCatalogue, LooksUpByKeyAndMode)
{
    const auto* none = findModulationDestination ("", 1);
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->index, 0);

    EXPECT_EQ (findModulationDestination (destinationkeys::selectDestinationKey, 0), nullptr);

    const auto* vca = findModulationDestination ("dest:2", 1);
    ASSERT_NE (vca, nullptr);
    EXPECT_EQ (vca->index, 2);
    EXPECT_EQ (getModulationDestinationLabel (*vca, {}), "Level (VCA)");
    // Key and mode have to match together: "dest:2" exists with mode 1, so asking for it with mode
    // 0 gives null.
    EXPECT_EQ (findModulationDestination ("dest:2", 0), nullptr);
    EXPECT_EQ (findModulationDestination ("dest:15", 0), nullptr);
    EXPECT_EQ (findModulationDestination ("master_volume", 0), nullptr);
}

TEST (ModulationDestinationCatalogue, GivesShortNamesForReadouts)
{
    // An empty name is expected for None, a hidden entry, an unknown key, and a key asked with the
    // wrong mode, such as "dest:6" here, since the loop passes mode 0.
    const std::pair<const char*, const char*> cases[] = {
        { "dest:60", "DA L1 Send" },       { "dest:134", "L1 Pan 1-Z" },    { "dest:18", "" },
        { "", "" },                        { "dest:1", "Voice Level" },     { "dest:6", "" }, // mode 1 entry
        { "dest:120", "C1 Vortane Speed" }, { "dest:128", "C9 Vortane Speed" }, { "dest:405", "L5 Res" },
        { "dest:119", "DD L8 Send" },    { "dest:266", "DA Pan 1-Z" },     { "dest:130", "Tint Sat" },
        { "dest:97", "DC Fdbk" },          { "no such key", "" },
    };
    for (const auto& [key, name] : cases)
        EXPECT_EQ (getModulationDestinationDisplayName (key, 0), juce::String (name)) << key;

    EXPECT_EQ (getModulationDestinationDisplayName ("dest:6", 1), "Voice Cut (VCA)");
    EXPECT_EQ (getModulationDestinationDisplayName (destinationkeys::selectDestinationKey, 0), "<select destination>");

    // Menus say "M", read-outs "C".
    EXPECT_EQ (getModulationDestinationLabel (*getModulationDestinationByIndex (122), {}), "M3 Vortane Speed");
    EXPECT_EQ (getModulationDestinationShortName (*getModulationDestinationByIndex (122)), "C3 Vortane Speed");
}

TEST (ModulationDestinationCatalogue, BuildsTheComboNames)
{
    const auto names = buildModulationDestinationNames ({});
    ASSERT_EQ (names.size(), numModulationDestinationNames);
    // The prompt takes position 0, which shifts the entries up by one: index 2 is names[3].
    EXPECT_EQ (names[0], "<select destination>");
    EXPECT_EQ (names[1], "None");
    EXPECT_EQ (names[3], "Voice: Level (VCA)");
    // A position whose index has no entry (15) and one whose entry is hidden (18) both read "---".
    // Filling them keeps later positions in step with their indices.
    EXPECT_EQ (names[16], "---");
    EXPECT_EQ (names[19], "---");
    EXPECT_EQ (names[397], "---");
    EXPECT_EQ (names[200], "Channel 3: Pan Y"); // index 199
    EXPECT_EQ (names[75 + 5 + 1], "Delay B: L5 Send");
    EXPECT_EQ (names[130 + 1], "Meta: Tint Saturation");

    // These two differ from the index by one, unlike the menu ids below, which differ by two. An
    // id of -4 gives -1 rather than -5, so callers have a single value to test for.
    EXPECT_EQ (destinationIndexToItemId (60), 61);
    EXPECT_EQ (itemIdToDestinationIndex (61), 60);
    EXPECT_EQ (itemIdToDestinationIndex (0), -1);
    EXPECT_EQ (itemIdToDestinationIndex (-4), -1);
}

TEST (ModulationDestinationCatalogue, LocalisesEverythingButDelayPrefixesAndFixedLabels)
{
    const auto names = buildModulationDestinationNames (bracketing());
    EXPECT_EQ (names[0], "[<select destination>]");
    EXPECT_EQ (names[1], "[None]");
    EXPECT_EQ (names[3], "[Voice]: [Level (VCA)]");
    // The localiser gets the word after the layer prefix, not the whole label, so the same word
    // serves all layers.
    EXPECT_EQ (names[81], "Delay B: L5 [Send]");
    EXPECT_EQ (names[121], "[Meta]: M1 Vortane Speed");
    EXPECT_EQ (names[133], "[Channel 1]: Pan X");

    EXPECT_EQ (getModulationDestinationGroupName (ModulationDestinationGroup::delayA, bracketing()), "[Delay A]");
    // An empty result, not "[]", shows that a group without a name does not reach the localiser.
    EXPECT_EQ (getModulationDestinationGroupName ((ModulationDestinationGroup) 2, bracketing()), "");
    EXPECT_EQ (getModulationDestinationGroupName ((ModulationDestinationGroup) 16, {}), "");

    // The short names stay English.
    EXPECT_EQ (getModulationDestinationDisplayName ("dest:60", 0), "DA L1 Send");
}

TEST (ModulationDestinationCatalogue, BuildsTheMenuByGroups)
{
    // The first argument is a name position, neither an index nor an item id.
    const auto menu = buildModulationDestinationMenu (135, {});
    const auto top = itemsOf (menu);

    ASSERT_EQ (top.size(), 3u + 14u);
    EXPECT_EQ (top[0].itemId, 1);
    EXPECT_EQ (top[0].text, "<select destination>");
    EXPECT_FALSE (top[0].ticked);
    EXPECT_EQ (top[1].itemId, 2);
    EXPECT_EQ (top[1].text, "None");
    EXPECT_TRUE (top[2].separator);

    juce::StringArray groups;
    for (size_t i = 3; i < top.size(); ++i)
        groups.add (top[i].text);
    EXPECT_EQ (groups.joinIntoString (","), "Voice,Channel 1,Channel 2,Channel 3,Channel 4,Channel 5,Channel 6,"
                                            "Channel 7,Channel 8,Delay A,Delay B,Delay C,Delay D,Meta");

    const auto* channel1 = subMenuNamed (menu, "Channel 1");
    ASSERT_NE (channel1, nullptr);
    const auto items = itemsOf (*channel1);
    ASSERT_EQ (items.size(), 11u);
    // The channel's first entry is index 8, so these seven ids run from 8 + 2 = 10 to 16.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (items[(size_t) i].itemId, 8 + i + 2);
    EXPECT_TRUE (items[7].separator);
    // The pans are numbered apart from the rest of the channel, at indices 132 to 134, and the
    // menu brings them in after the separator.
    EXPECT_EQ (items[8].itemId, 134);
    EXPECT_EQ (items[9].itemId, 135);
    EXPECT_EQ (items[10].itemId, 136);
    EXPECT_EQ (items[9].text, "Pan Y");
    // Position 135 is index 134: the Z pan, item id 136.
    EXPECT_TRUE (items[10].ticked);
    EXPECT_FALSE (items[9].ticked);

    EXPECT_TRUE (itemsOf (buildModulationDestinationMenu (0, {}))[0].ticked);
    EXPECT_TRUE (itemsOf (buildModulationDestinationMenu (1, {}))[1].ticked);

    const auto delayA = itemsOf (*subMenuNamed (menu, "Delay A"));
    ASSERT_EQ (delayA.size(), 16u);
    EXPECT_EQ (delayA[0].text, "L1 Send");
    EXPECT_EQ (delayA[4].itemId, 65 + 2); // L5 send at D + 5
    EXPECT_TRUE (delayA[12].separator);

    EXPECT_EQ (itemsOf (*subMenuNamed (menu, "Meta")).size(), 12u);
}

TEST (ModulationDestinationCatalogue, PromptChoice)
{
    // The prompt carries a reserved key, which keeps "not chosen yet" distinct from None with its
    // empty key.
    const auto choice = makeSelectDestinationChoice();
    EXPECT_TRUE (isSelectDestinationKey (choice.destination));
    EXPECT_EQ (choice.mode, 0);
}
