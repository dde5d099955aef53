#pragma once

#include <juce_core/juce_core.h>

class PropertyResolver;

/** Placement of a layout's items along or across its axis. */
enum class LayoutAlignment : int
{
    automatic = 0,
    start = 1,
    centre = 2,
    end = 3,
    distributed = 4
};

/** The node's "horizontal_alignment" text, lower-cased: "center"/"centred" centre, "left"
    start, "right" end, "distributed"; anything else automatic. */
LayoutAlignment parseHorizontalAlignment (const juce::var& node, PropertyResolver& resolver);

/** The same for "vertical_alignment", with "top" and "bottom". */
LayoutAlignment parseVerticalAlignment (const juce::var& node, PropertyResolver& resolver);

/** "auto", "left", "center", "right", "distributed"; "?" for anything else. */
juce::String horizontalAlignmentName (LayoutAlignment alignment);

/** "auto", "top", "center", "bottom", "distributed"; "?" for anything else. */
juce::String verticalAlignmentName (LayoutAlignment alignment);
