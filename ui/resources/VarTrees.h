#pragma once

#include <juce_core/juce_core.h>

// Copying and merging of resource trees (texts, lists and mappings as the YAML loader builds
// them). Any thread; the trees handed in are only read.

/** A copy that shares no list or mapping with the source; other values are returned as they
    are. Keys keep their order. */
juce::var deepCopyVar (const juce::var& value);

/** The overlay merged over the base. Two mappings merge key by key, recursively (the base's
    keys first, in order, then the overlay's new keys); in every other case the result is a
    copy of the overlay, so a list or text replaces the base value whole and a void overlay
    blanks it. The result shares nothing with either input. */
juce::var deepMergeVars (const juce::var& base, const juce::var& overlay);

namespace vartrees
{
/** True for a mapping that holds the key. */
inline bool has (const juce::var& node, const char* key)
{
    auto* object = node.getDynamicObject();
    return object != nullptr && object->hasProperty (key);
}
} // namespace vartrees

/** The identifier for a property name; an empty name gives the null identifier instead of
    tripping the framework's assertion. */
juce::Identifier propertyIdentifier (const juce::String& name);
