#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

/** The last state of every widget that is not a parameter's, kept by state key for the life of
    the process so that rebuilt widget trees come back as they were. Shared by every editor of
    the process; each call takes the one lock. */
class WidgetStateMemory
{
public:
    static WidgetStateMemory& instance();

    float readFloat (const juce::String& key, float fallback) const;
    void writeFloat (const juce::String& key, float value);
    bool readBool (const juce::String& key, bool fallback) const;
    void writeBool (const juce::String& key, bool value);
    int readInt (const juce::String& key, int fallback) const;
    void writeInt (const juce::String& key, int value);
    juce::String readString (const juce::String& key, const juce::String& fallback) const;
    void writeString (const juce::String& key, const juce::String& value);

    /** The context's own id, else the node's "id", else its "template", else the type word. */
    static juce::String makeStateKey (const juce::String& ownId, const juce::var& node, const juce::String& typeWord);

private:
    WidgetStateMemory() = default;

    template <typename Map, typename Value>
    Value read (const Map& map, const juce::String& key, Value fallback) const
    {
        const juce::ScopedLock sl (lock);
        const auto found = map.find (key.toStdString());
        return found != map.end() ? found->second : fallback;
    }

    template <typename Map, typename Value>
    void write (Map& map, const juce::String& key, Value value)
    {
        const juce::ScopedLock sl (lock);
        map[key.toStdString()] = value;
    }

    juce::CriticalSection lock;
    std::unordered_map<std::string, float> floats;
    std::unordered_map<std::string, bool> bools;
    std::unordered_map<std::string, int> ints;
    std::unordered_map<std::string, juce::String> strings;
};
