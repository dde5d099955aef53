#pragma once

#include <juce_graphics/juce_graphics.h>

/** The theme tint: a tint colour pulls every themed colour's hue towards its own, as far as
    its saturation goes, and a signed amount (-1..1) lightens or darkens.

    Results are cached process-wide in 64 entries, reused oldest first. tintColour is for the
    message thread only; invalidateTintCache may be called from any thread. */
juce::Colour tintColour (juce::Colour colour, juce::Colour tint, float amount);

/** Makes every later request compute its colour afresh. O(1). */
void invalidateTintCache();

/** tintColour without the cache. */
juce::Colour computeTintedColour (juce::Colour colour, juce::Colour tint, float amount);

struct Hsl
{
    float hue = 0.0f;
    float saturation = 0.0f;
    float lightness = 0.0f;
};

/** Red, green and blue 0..1 to hue, saturation and lightness 0..1. */
Hsl rgbToHsl (float red, float green, float blue);
