/*
 * Builds a fixed catalogue of modulation destinations on first use and answers lookups and text
 * requests from it. Each entry has a numeric index, from which its key is made, and a group, type
 * and label kind that choose its wording. Lookups by index go through a pointer table over the
 * catalogue, while lookups by key and mode scan it in order. The flat name list and the popup menu
 * both put the select prompt at position 0, so the destination with index i sits at position i + 1
 * in either.
 */
#include "ui/vortane/ModulationDestinationCatalogue.h"

#include "params/ModulationDestinationKeys.h"
#include "ui/resources/PropertyResolver.h"

#include <array>

namespace
{
using Group = ModulationDestinationGroup;

const char* const selectPromptKey = "$locales.vortane.dest_select_prompt";
const char* const selectPromptText = "<select destination>";

juce::String localised (const TextLocaliser& localiser, const char* key, const char* fallback)
{
    // An unset localiser tests false, so a caller may pass {} to get the built-in English text.
    return localiser ? localiser (key, fallback) : juce::String (fallback);
}

// Each layer owns 13 numbers. Layers 1 to 4 start at 8, 21, 34 and 47, layers 5 to 8 at 399, 412,
// 425 and 438, beyond the delay pan blocks. Keys are made from these numbers, so changing a
// constant gives the destinations other keys.
int layerBlockStart (int layer) noexcept { return layer <= 4 ? 13 * layer - 5 : 13 * layer + 334; }
// Gives 132, 165, 198 and 231 for layers 1 to 4, then 451, 484, 517 and 550 for layers 5 to 8.
// Blocks are 33 apart but only the first three numbers of each get an entry.
int layerPanStart (int layer) noexcept { return layer <= 4 ? 33 * layer + 99 : 33 * layer + 286; }
// Delays count from 0, unlike layers: the blocks start at 60, 75, 90 and 105, between the end of
// layer 4's block at 59 and the first meta entry at 120.
int delayBlockStart (int delay) noexcept { return 60 + 15 * delay; }
int delayPanStart (int delay) noexcept { return 264 + 33 * delay; }

juce::String delayLetter (int delay) { return juce::String::charToString ((juce::juce_wchar) ('A' + delay)); }
juce::String axisLetter (int axis) { return juce::String::charToString ((juce::juce_wchar) ('X' + axis)); }

struct LabelText
{
    const char* key;
    const char* fallback;
};

/** Menu labels of the localised label kinds 0..7 and 12..15, 17..19. */
const LabelText* plainLabel (int labelKind)
{
    static const LabelText labels[] = {
        { "$locales.vortane.dest_none", "None" },
        { "$locales.vortane.dest_level", "Level" },
        { "$locales.vortane.dest_level_vca", "Level (VCA)" },
        { "$locales.vortane.dest_tune", "Tune" },
        { "$locales.vortane.dest_fine_tune", "Fine Tune" },
        { "$locales.vortane.dest_cutoff", "Cutoff" },
        { "$locales.vortane.dest_cutoff_vca", "Cutoff (VCA)" },
        { "$locales.vortane.dest_resonance", "Resonance" },
    };
    static const LabelText delayLabels[] = {
        { "$locales.vortane.dest_filter_freq", "Filter Freq" },
        { "$locales.vortane.dest_time", "Time" },
        { "$locales.vortane.dest_feedback", "Feedback" },
        { "$locales.vortane.dest_output_level", "Output" },
    };
    static const LabelText tintLabels[] = {
        { "$locales.vortane.dest_tint_hue", "Tint Hue" },
        { "$locales.vortane.dest_tint_saturation", "Tint Saturation" },
        { "$locales.vortane.dest_tint_brightness", "Tint Brightness" },
    };

    // The bounds in these tests must match the array lengths. Other kinds give null, which tells
    // getModulationDestinationLabel to compose the text itself.
    if (labelKind >= 0 && labelKind <= 7)
        return &labels[labelKind];
    if (labelKind >= 12 && labelKind <= 15)
        return &delayLabels[labelKind - 12];
    if (labelKind >= 17 && labelKind <= 19)
        return &tintLabels[labelKind - 17];
    return nullptr;
}

// Appends the X, Y and Z entries at consecutive indices from first. Layer pans pass delay -1 and
// delay pans pass layer 0.
void addPanEntries (std::vector<ModulationDestination>& out, int type, Group group, int labelKind, int first,
                    int layer, int delay)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        ModulationDestination e (type, 0, group, labelKind, first + axis);
        e.layer = layer;
        e.delay = delay;
        e.channel = 0;
        e.axis = axis;
        out.push_back (e);
    }
}

using IndexTable = std::array<const ModulationDestination*, maxModulationDestinationIndex + 1>;

const IndexTable& indexTable()
{
    // Holds pointers into the static catalogue, which stay valid because that vector is const and
    // never rebuilt. Numbers without an entry stay null.
    static const IndexTable table = []
    {
        IndexTable t {};
        for (const auto& e : getModulationDestinationCatalogue())
            if ((unsigned) e.index <= (unsigned) maxModulationDestinationIndex)
                t[(size_t) e.index] = &e;
        return t;
    }();
    return table;
}
} // namespace

//==============================================================================
TextLocaliser makeResolverLocaliser (PropertyResolver* resolver)
{
    // The resolver is captured as a plain pointer, so it must outlive the returned localiser.
    return [resolver] (const juce::String& key, const juce::String& fallback)
    {
        if (resolver != nullptr)
        {
            const auto text = resolver->resolve (key);
            // A resolver that hands back the key itself counts as having no translation, so the
            // fallback is used instead of showing a raw key.
            if (text.isNotEmpty() && text != key)
                return text;
        }
        return fallback;
    };
}

ModulationDestination::ModulationDestination (int typeToUse, int modeToUse, ModulationDestinationGroup groupToUse,
                                              int labelKindToUse, int indexToUse)
    : type (typeToUse),
      key (destinationKeyFromNumber (indexToUse)),
      mode (modeToUse),
      group (groupToUse),
      labelKind (labelKindToUse),
      index (indexToUse)
{
}

std::vector<ModulationDestination> buildModulationDestinationCatalogue()
{
    std::vector<ModulationDestination> out;
    // 1 none + 7 voice + 8 layers of 13 + 4 delays of 15 + 9 units + 3 tints = 184 entries.
    out.reserve (184);

    out.emplace_back (0, 0, Group::none, 0, 0);

    for (int i = 1; i <= 7; ++i)
        out.emplace_back (i, (i == 2 || i == 6) ? 1 : 0, Group::voice, i, i);

    for (int layer = 1; layer <= 8; ++layer)
    {
        const auto group = (Group) ((int) Group::channel1 + layer - 1);
        const int base = layerBlockStart (layer);

        for (int i = 0; i < 7; ++i)
        {
            ModulationDestination e (11 + i, (i == 1 || i == 5) ? 1 : 0, group, 1 + i, base + i);
            e.layer = layer;
            out.push_back (e);
        }

        // These three numbers per layer (18 to 20 for layer 1) can still be found by index, but
        // show as "---" in the name list and are left out of the menu. Offsets 7 to 9 get no entry
        // at all.
        for (int i = 10; i <= 12; ++i)
        {
            ModulationDestination e (0, 0, group, 0, base + i);
            e.layer = layer;
            e.hidden = true;
            e.listed = false;
            out.push_back (e);
        }

        addPanEntries (out, 33, group, 20, layerPanStart (layer), layer, -1);
    }

    // The eight layer sends are not contiguous within a delay's block; the gaps at 4, 6, 7 and 8
    // belong to the delay's own parameters below. For delay B (base 75), the send of layer 5 is 75
    // + 5 = 80 and the filter is 75 + 4 = 79.
    static constexpr int sendOffsets[8] = { 0, 1, 2, 3, 5, 12, 13, 14 };

    for (int delay = 0; delay < 4; ++delay)
    {
        const auto group = (Group) ((int) Group::delayA + delay);
        const int base = delayBlockStart (delay);

        for (int k = 1; k <= 8; ++k)
        {
            ModulationDestination e (21, 0, group, 11, base + sendOffsets[k - 1]);
            e.layer = k;
            e.delay = delay;
            out.push_back (e);
        }

        static constexpr int delayOffsets[4] = { 4, 6, 7, 8 };
        for (int i = 0; i < 4; ++i)
        {
            ModulationDestination e (22 + i, 0, group, 12 + i, base + delayOffsets[i]);
            e.delay = delay;
            out.push_back (e);
        }

        addPanEntries (out, 34, group, 21, delayPanStart (delay), 0, delay);
    }

    for (int unit = 1; unit <= 9; ++unit)
    {
        ModulationDestination e (29, 0, Group::meta, 16, 119 + unit);
        e.unit = unit;
        out.push_back (e);
    }

    for (int i = 0; i < 3; ++i)
        out.emplace_back (30 + i, 0, Group::meta, 17 + i, 129 + i);

    return out;
}

const std::vector<ModulationDestination>& getModulationDestinationCatalogue()
{
    static const std::vector<ModulationDestination> catalogue = buildModulationDestinationCatalogue();
    return catalogue;
}

const ModulationDestination* getModulationDestinationByIndex (int index)
{
    // The unsigned comparison also rejects negative indices. A null result can equally mean an
    // in-range number that has no entry.
    if ((unsigned) index > (unsigned) maxModulationDestinationIndex)
        return nullptr;
    return indexTable()[(size_t) index];
}

const ModulationDestination* findModulationDestination (const std::string& key, int mode)
{
    if (isSelectDestinationKey (key))
        return nullptr;
    // An empty key means the "None" entry, whatever the mode.
    if (key.empty())
        return getModulationDestinationByIndex (0);

    // Key and mode must both match; the first hit in catalogue order wins.
    for (const auto& e : getModulationDestinationCatalogue())
        if (e.key == key && e.mode == mode)
            return &e;

    return nullptr;
}

juce::String getModulationDestinationLabel (const ModulationDestination& entry, const TextLocaliser& localiser)
{
    if (const auto* label = plainLabel (entry.labelKind))
        return localised (localiser, label->key, label->fallback);

    switch (entry.labelKind)
    {
        case 11: return "L" + juce::String (entry.layer) + " " + localised (localiser, "$locales.vortane.dest_layer_send", "Send");
        case 16: return "M" + juce::String (entry.unit) + " Vortane Speed";
        case 20:
        case 21: return "Pan " + axisLetter (entry.axis);
        default: return {};
    }
}

juce::String getModulationDestinationGroupName (ModulationDestinationGroup group, const TextLocaliser& localiser)
{
    const int g = (int) group;

    if (group == Group::voice)
        return localised (localiser, "$locales.vortane.dest_voice", "Voice");
    if (group == Group::meta)
        return localised (localiser, "$locales.vortane.dest_meta", "Meta");

    // Relies on the group enum keeping the eight channels at 3 to 10 and the delays at 11 to 14:
    // group 3 becomes "Channel 1", group 11 "Delay A".
    if (g >= 3 && g <= 10)
    {
        const auto n = juce::String (g - 2);
        return localiser ? localiser ("$locales.vortane.dest_layer" + n, "Channel " + n) : "Channel " + n;
    }

    if (g >= 11 && g <= 14)
    {
        const auto letter = delayLetter (g - 11);
        const auto fallback = "Delay " + letter;
        return localiser ? localiser ("$locales.delays_ui.delay_" + letter.toLowerCase(), fallback) : fallback;
    }

    return {};
}

// Delay prefixes stay in English here, whereas the group name used for submenu titles is
// localised.
juce::String getModulationDestinationGroupPrefix (const ModulationDestination& entry, const TextLocaliser& localiser)
{
    const int g = (int) entry.group;
    if (g >= 11 && g <= 14)
        return "Delay " + delayLetter (g - 11);
    return getModulationDestinationGroupName (entry.group, localiser);
}

juce::String getModulationDestinationFullName (const ModulationDestination& entry, const TextLocaliser& localiser)
{
    const auto label = getModulationDestinationLabel (entry, localiser);
    if (entry.index == 0)
        return label;

    const auto prefix = getModulationDestinationGroupPrefix (entry, localiser);
    return prefix.isEmpty() ? label : prefix + ": " + label;
}

// Compact names that are not localised. For example, layer 2 with axis 1 gives "L2 Pan 1-Y", the
// stored channel being zero-based. Type 0 has no case and yields an empty string.
juce::String getModulationDestinationShortName (const ModulationDestination& entry)
{
    const auto n = juce::String (entry.layer);
    const auto x = entry.delay >= 0 ? delayLetter (entry.delay) : juce::String();

    switch (entry.type)
    {
        case 1: return "Voice Level";
        case 2: return "Voice Level (VCA)";
        case 3: return "Voice Tune";
        case 4: return "Voice Fine";
        case 5: return "Voice Cutoff";
        case 6: return "Voice Cut (VCA)";
        case 7: return "Voice Res";
        case 11: return "L" + n + " Level";
        case 12: return "L" + n + " Level (VCA)";
        case 13: return "L" + n + " Tune";
        case 14: return "L" + n + " Fine";
        case 15: return "L" + n + " Cutoff";
        case 16: return "L" + n + " Cut (VCA)";
        case 17: return "L" + n + " Res";
        case 21: return "D" + x + " " + getModulationDestinationLabel (entry, {});
        case 22: return "D" + x + " Filter";
        case 23: return "D" + x + " Time";
        case 24: return "D" + x + " Fdbk";
        case 25: return "D" + x + " Level";
        case 29: return "C" + juce::String (entry.unit) + " Vortane Speed";
        case 30: return "Tint Hue";
        case 31: return "Tint Sat";
        case 32: return "Tint Bright";
        case 33: return "L" + n + " Pan " + juce::String (entry.channel + 1) + "-" + axisLetter (entry.axis);
        case 34: return "D" + x + " Pan " + juce::String (entry.channel + 1) + "-" + axisLetter (entry.axis);
        default: return {};
    }
}

juce::StringArray buildModulationDestinationNames (const TextLocaliser& localiser)
{
    juce::StringArray names;
    names.ensureStorageAllocated (numModulationDestinationNames);
    names.add (localised (localiser, selectPromptKey, selectPromptText));

    for (int index = 0; index <= maxModulationDestinationIndex; ++index)
    {
        const auto* e = getModulationDestinationByIndex (index);
        // Unused and hidden numbers still take a slot, because dropping them would shift the
        // position of every later destination.
        names.add (e == nullptr || e->hidden ? juce::String ("---") : getModulationDestinationFullName (*e, localiser));
    }

    return names;
}

// Item ids are the position plus one, since JUCE reports 0 when a menu is dismissed. Index 8, the
// level of layer 1, has position 9 and id 10.
juce::PopupMenu buildModulationDestinationMenu (int currentPosition, const TextLocaliser& localiser)
{
    juce::PopupMenu menu;
    menu.addItem (1, localised (localiser, selectPromptKey, selectPromptText), true, currentPosition == 0);
    // The dereference depends on the catalogue containing index 0, which the builder adds first.
    menu.addItem (2, getModulationDestinationFullName (*getModulationDestinationByIndex (0), localiser), true,
                  currentPosition == 1);
    menu.addSeparator();

    const auto& catalogue = getModulationDestinationCatalogue();

    for (int g = (int) Group::voice; g <= (int) Group::meta; ++g)
    {
        juce::PopupMenu sub;
        bool any = false, panSeparated = false;

        for (const auto& e : catalogue)
        {
            if ((int) e.group != g || ! e.listed)
                continue;

            // One separator before the first pan entry is enough because the builder appends pans
            // last within each group.
            if ((e.type == 33 || e.type == 34) && ! panSeparated)
            {
                sub.addSeparator();
                panSeparated = true;
            }

            sub.addItem (e.index + 2, getModulationDestinationLabel (e, localiser), true,
                         currentPosition == e.index + 1);
            any = true;
        }

        if (any)
            menu.addSubMenu (getModulationDestinationGroupName ((Group) g, localiser), sub, true);
    }

    return menu;
}

// The select prompt is returned unlocalised, and a key and mode that match no entry give an empty
// string.
juce::String getModulationDestinationDisplayName (const std::string& key, int mode)
{
    if (isSelectDestinationKey (key))
        return selectPromptText;

    const auto* e = findModulationDestination (key, mode);
    return e != nullptr ? getModulationDestinationShortName (*e) : juce::String();
}

DestinationChoice makeSelectDestinationChoice()
{
    return { destinationkeys::selectDestinationKey, 0 };
}
