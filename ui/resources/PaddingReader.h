#pragma once

#include <juce_graphics/juce_graphics.h>

class PropertyResolver;

/** Inner spacing in pixels, never negative. */
struct Padding
{
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    /** The area inset by the rounded sides (halves to even); never a negative size. */
    juce::Rectangle<int> applyTo (juce::Rectangle<int> area) const;
};

/** The node's "padding": one value for all sides, a pair [vertical, horizontal], or an object
    of "left", "right", "top", "bottom". Any other list length gives no padding. */
Padding parsePadding (const juce::var& node, PropertyResolver& resolver);
