#pragma once

#include <juce_core/juce_core.h>

/** The current theme tint that every shape applies to the colours it paints. */
struct TintSettings
{
    juce::uint32 colour = 0; // ARGB
    float amount = 0.0f;     // -1 to 1
};
