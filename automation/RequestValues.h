#pragma once

#include <juce_core/juce_core.h>

/** How every tool reads its request keys: the framework's own conversions of the JSON value,
    so an absent key reads as 0, false or empty text. */
namespace requestvalues
{
    /** Integers as they are, numbers truncated toward zero, true/false as 1/0, text by its
        leading decimal integer; absent, null, objects and arrays give 0. */
    int readInt (const juce::var& request, const juce::Identifier& key);
    double readNumber (const juce::var& request, const juce::Identifier& key);
    /** Numbers when not zero; text when its leading integer is not zero or it reads "true"
        or "yes" in any case; absent and null are false. */
    bool readFlag (const juce::var& request, const juce::Identifier& key);
    juce::String readText (const juce::var& request, const juce::Identifier& key);
    /** Whether the request holds the key at all, JSON null included. */
    bool hasKey (const juce::var& request, const juce::Identifier& key);
}
