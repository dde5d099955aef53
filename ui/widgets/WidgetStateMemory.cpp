/*
 * Keeps widget values by string key in one process-wide object, with a separate table for each
 * value type, so a key written as a float is not found by readBool. A read that finds nothing
 * returns the caller's fallback and stores nothing.
 */
#include "ui/widgets/WidgetStateMemory.h"

WidgetStateMemory& WidgetStateMemory::instance()
{
    static WidgetStateMemory memory;
    return memory;
}

float WidgetStateMemory::readFloat (const juce::String& key, float fallback) const { return read (floats, key, fallback); }
void WidgetStateMemory::writeFloat (const juce::String& key, float value) { write (floats, key, value); }
bool WidgetStateMemory::readBool (const juce::String& key, bool fallback) const { return read (bools, key, fallback); }
void WidgetStateMemory::writeBool (const juce::String& key, bool value) { write (bools, key, value); }
int WidgetStateMemory::readInt (const juce::String& key, int fallback) const { return read (ints, key, fallback); }
void WidgetStateMemory::writeInt (const juce::String& key, int value) { write (ints, key, value); }

juce::String WidgetStateMemory::readString (const juce::String& key, const juce::String& fallback) const
{
    return read (strings, key, fallback);
}

void WidgetStateMemory::writeString (const juce::String& key, const juce::String& value) { write (strings, key, value); }

juce::String WidgetStateMemory::makeStateKey (const juce::String& ownId, const juce::var& node,
                                              const juce::String& typeWord)
{
    if (ownId.isNotEmpty())
        return ownId;
    // With "id" gain and "template" dial the key is gain; without the id it is dial. Widgets that
    // end up with the same key share one remembered value per type.
    for (auto* key : { "id", "template" })
    {
        const auto text = node.getProperty (key, {}).toString();
        if (text.isNotEmpty())
            return text;
    }
    return typeWord;
}
