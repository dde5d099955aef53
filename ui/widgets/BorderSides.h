#pragma once

#include <juce_core/juce_core.h>

/** The sides a border draws: top 1, right 2, bottom 4, left 8. */
struct BorderSides
{
    enum : juce::uint8
    {
        top = 1,
        right = 2,
        bottom = 4,
        left = 8,
        all = 15
    };

    juce::uint8 bits = all;

    bool has (juce::uint8 side) const noexcept { return (bits & side) != 0; }
};

/** Words "top", "right", "bottom", "left" in any letter case, separated by spaces (a quoted
    token may hold spaces); other words are ignored. No recognised side means all four. */
BorderSides parseBorderSides (const juce::String& text);
