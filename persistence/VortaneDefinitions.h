#pragma once

#include "persistence/VortaneData.h"

#include <juce_data_structures/juce_data_structures.h>

/** The nine Vortane units, 0 to 8 (ids and the interface number them 1 to 9). Unit 0 starts
    with a short attack and release path; the others start empty. A plain value: copies copy
    every unit. The processor's set is changed on the message thread; the audio thread reads
    only the copy inside the published routing. */
class VortaneDefinitions
{
public:
    static constexpr int numUnits = 9;

    VortaneDefinitions();

    /** The caller keeps the index in 0..8. */
    VortaneData& operator[] (int index) noexcept { return units[index]; }
    const VortaneData& operator[] (int index) const noexcept { return units[index]; }

private:
    VortaneData units[numUnits];
};

/** A "VortaneDefinitions" tree with one "VortaneData" child per unit, each with its "index". */
juce::ValueTree createVortaneDefinitionsTree (const VortaneDefinitions& definitions);

/** The units a tree names replace the defaults; anything else in the tree is ignored, and a
    tree of another type gives the defaults. Never fails. */
VortaneDefinitions restoreVortaneDefinitionsFromTree (const juce::ValueTree& tree);
