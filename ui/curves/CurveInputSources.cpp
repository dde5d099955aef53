/*
 * Translates between positions in the input-source combo and source type codes, and builds the
 * localised texts shown at those positions. The controller part has gaps, so both lookups and the
 * list builder walk controllers 2 to 119 through one shared filter and count those that pass;
 * changing the filter shifts all three together. Display names start from the type code instead,
 * so they also cover controllers that the list leaves out.
 */
#include "ui/curves/CurveInputSources.h"

#include "ui/editor/EditorUtilities.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"

namespace
{
constexpr int firstControllerPosition = 9;
constexpr int lastNamedSource = CurveInputSourceType::note;

bool isListedController (int n) noexcept { return n >= 2 && n < 120 && n != 32 && ! (n >= 64 && n <= 69); }

/** Position of a listed controller number, counted as the list is built. */
int controllerPosition (int n) noexcept
{
    // Controller 2 gives 9 and 31 gives 38; 32 is skipped, so 33 gives 39. After the gap at 64 to
    // 69 position and number coincide: 70 gives 70 and 119 gives 119.
    int position = firstControllerPosition;
    for (int c = 2; c < 120; ++c)
    {
        if (! isListedController (c))
            continue;
        if (c == n)
            return position;
        ++position;
    }
    return -1;
}

// Indexed directly by source type, so the order must follow the codes from none up to
// lastNamedSource.
const char* const sourceKeys[] = {
    "$locales.control_curve.none",
    "$locales.control_curve.modwheel",
    "$locales.control_curve.velocity_note_on",
    "$locales.control_curve.channel_aftertouch",
    "$locales.control_curve.poly_aftertouch",
    "$locales.control_curve.pitchbend",
    "$locales.control_curve.velocity_note_off",
    "$locales.control_curve.note",
};

juce::StringArray buildItems (PropertyResolver* resolver, const char* promptKey, const char* promptText)
{
    const auto localise = makeResolverLocaliser (resolver);

    juce::StringArray items;
    // One prompt, 8 named sources and 111 controllers: the 118 numbers from 2 to 119 less the 7
    // filtered out.
    items.ensureStorageAllocated (numInputSourceItems);
    items.add (localise (promptKey, promptText));

    for (int type = 0; type <= lastNamedSource; ++type)
        items.add (localise (sourceKeys[type], midiControllerSourceName (type)));

    const auto prefix = localise ("$locales.control_curve.cc_prefix", "CC");
    for (int n = 2; n < 120; ++n)
        if (isListedController (n))
            items.add (prefix + " " + juce::String (n));

    return items;
}
} // namespace

int menuIndexToInputSourceType (int position)
{
    if (position <= 1)
        return CurveInputSourceType::none;
    // The prompt pushes the named sources down by one, so position 2 is type 1 and position 8 is
    // type 7.
    if (position < firstControllerPosition)
        return position - 1;

    int counter = firstControllerPosition;
    for (int n = 2; n < 120; ++n)
    {
        if (! isListedController (n))
            continue;
        if (counter == position)
            return CurveInputSourceType::firstController + n;
        ++counter;
    }

    return CurveInputSourceType::none;
}

int inputSourceTypeToMenuIndex (int type)
{
    if (type >= 1 && type <= lastNamedSource)
        return type + 1;

    if (CurveInputSourceType::isController (type))
    {
        // An unlisted controller such as 64 comes back as -1 and falls through to position 1.
        const int position = controllerPosition (type - CurveInputSourceType::firstController);
        if (position > 0)
            return position;
    }

    return 1;
}

juce::String inputSourceDisplayName (PropertyResolver* resolver, int type)
{
    if (resolver == nullptr)
        return midiControllerSourceName (type);

    const auto localise = makeResolverLocaliser (resolver);

    // The lower bound matters too, as the type is used as an array index.
    if (type >= 0 && type <= lastNamedSource)
        return localise (sourceKeys[type], midiControllerSourceName (type));

    if (CurveInputSourceType::isController (type))
        return localise ("$locales.control_curve.cc_prefix", "CC") + " "
               + juce::String (type - CurveInputSourceType::firstController);

    return "Unknown";
}

juce::StringArray buildInputSourceItems (PropertyResolver* resolver)
{
    return buildItems (resolver, "$locales.control_curve.input_mod_select_prompt", "<input mod>");
}

juce::StringArray buildExtraInputItems (PropertyResolver* resolver)
{
    return buildItems (resolver, "$locales.control_curve.extra_mod_select_prompt", "<extra mod>");
}

std::shared_ptr<CurveChoiceCache> CurveChoiceCache::build (PropertyResolver* resolver)
{
    auto cache = std::make_shared<CurveChoiceCache>();
    cache->inputSourceItems = buildInputSourceItems (resolver);
    cache->extraInputItems = buildExtraInputItems (resolver);
    // The texts are resolved here and stored, so another theme or language needs a newly built
    // cache.
    cache->destinationItems = buildModulationDestinationNames (makeResolverLocaliser (resolver));
    return cache;
}
