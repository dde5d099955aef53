#pragma once

#include <juce_core/juce_core.h>

/** How every tool reads its request keys: the framework's own conversions of the JSON value,
    so an absent key reads as 0, false or empty text. */
namespace requestvalues
{
    /** Integers as they are, numbers truncated toward zero, true/false as 1/0, text by its
        leading decimal integer; absent, null, objects and arrays give 0. */
    int readInt (const juce::var& request, const juce::Identifier& key);
    /** The same conversion of one value (an array element, say). */
    int toInt (const juce::var& value);
    /** As the framework converts, but text that reads as a non-finite number gives 0. */
    double readNumber (const juce::var& request, const juce::Identifier& key);
    double toNumber (const juce::var& value);
    /** The number in single precision; 0 where it does not fit. */
    float toFloat (const juce::var& value);
    /** Numbers when not zero; text when its leading integer is not zero or it reads "true"
        or "yes" in any case; absent and null are false. */
    bool readFlag (const juce::var& request, const juce::Identifier& key);
    juce::String readText (const juce::var& request, const juce::Identifier& key);
    /** Whether the request holds the key at all, JSON null included. */
    bool hasKey (const juce::var& request, const juce::Identifier& key);
}
