#pragma once

#include "ui/resources/PropertyResolver.h"

#include <juce_core/juce_core.h>

/** How shape builders read the keys of a node. */
namespace shapekeys
{
inline bool has (const juce::var& node, const char* key)
{
    auto* object = node.getDynamicObject();
    return object != nullptr && object->hasProperty (key);
}

inline bool isBinding (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    return object != nullptr && object->hasProperty ("bind");
}

/** The resolver's number of the value's text; the fallback when absent. */
inline float number (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback)
{
    return has (node, key) ? resolver.resolveFloat (node[key].toString()) : fallback;
}

/** As number, but a binding object leaves the fallback. */
inline float bindableNumber (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback)
{
    return has (node, key) && ! isBinding (node[key]) ? number (resolver, node, key, fallback) : fallback;
}

inline juce::Colour colour (PropertyResolver& resolver, const juce::var& node, const char* key, juce::Colour fallback)
{
    return has (node, key) ? resolver.resolveColour (node[key].toString()) : fallback;
}

/** An angle that may be bound: true in `bound` for an object with "bind"; any object reads 0. */
inline float angle (PropertyResolver& resolver, const juce::var& node, const char* key, bool& bound)
{
    bound = false;
    if (! has (node, key))
        return 0.0f;
    const auto& value = node[key];
    if (value.isObject())
    {
        bound = isBinding (value);
        return 0.0f;
    }
    return resolver.resolveFloat (value.toString());
}

/** A plain number of a state block entry. */
inline float plainNumber (const juce::var& value)
{
    return value.isString() ? value.toString().getFloatValue() : (float) (double) value;
}

inline constexpr float degreesToRadians = 0.017453292f;
} // namespace shapekeys
