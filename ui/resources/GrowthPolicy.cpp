/*
 * Maps words and percent texts from resource nodes to typed values, with unknown input giving a
 * default, not an error.
 */
#include "ui/resources/GrowthPolicy.h"

int parseGrowthPolicy (const juce::String& text)
{
    const auto word = text.toLowerCase();
    if (word == "sometimes")
        return (int) GrowthPolicy::sometimes;
    if (word == "always")
        return (int) GrowthPolicy::always;
    return (int) GrowthPolicy::never;
}

std::optional<float> parsePercentage (const juce::var& value)
{
    const auto text = value.toString().trim();
    if (! text.endsWithChar ('%'))
        return std::nullopt;
    // "abc%" gives a set 0, not an unset value.
    return text.dropLastCharacters (1).getFloatValue();
}
