#pragma once

#include "engine/CurveConfig.h"

#include <juce_core/juce_core.h>

#include <memory>

class PropertyResolver;

/** Input-source list positions: 0 the prompt, 1..8 the sources 0..7, 9..119 the listed
    controllers (2..119 without 32 and 64..69). */
constexpr int numInputSourceItems = 120;

/** The CurveInputSourceType at a list position; 0 (none) for the prompt and positions
    outside the list. */
int menuIndexToInputSourceType (int position);

/** The list position of a source; 1 ("None") for unknown codes and for controllers that are
    not listed, so that a combo never turns one source into another. */
int inputSourceTypeToMenuIndex (int type);

/** The display name of a source: the named sources 0..7, "CC n" for every controller
    (listed or not), "Unknown" for anything else; localised through the resolver when it
    gives a text. */
juce::String inputSourceDisplayName (PropertyResolver* resolver, int type);

/** The 120 items of the input-source list, and the same with the extra-input prompt;
    localised through the resolver when it gives a text. */
juce::StringArray buildInputSourceItems (PropertyResolver* resolver);
juce::StringArray buildExtraInputItems (PropertyResolver* resolver);

/** The choice lists that every curve panel shows, built once per theme or language and
    shared. */
struct CurveChoiceCache
{
    juce::StringArray inputSourceItems;
    juce::StringArray extraInputItems;
    juce::StringArray destinationItems;

    static std::shared_ptr<CurveChoiceCache> build (PropertyResolver* resolver);
};
