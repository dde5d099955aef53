#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How a widget or shape grows along one axis. */
enum class GrowthPolicy : int
{
    never = 0,
    sometimes = 1,
    always = 2
};

/** The lower-cased text "sometimes" gives 1, "always" 2, anything else 0 (never). */
int parseGrowthPolicy (const juce::String& text);

/** The value's text, trimmed: when it ends in "%", the number before it; otherwise unset. */
std::optional<float> parsePercentage (const juce::var& value);
