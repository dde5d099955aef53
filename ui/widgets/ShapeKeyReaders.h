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

/** "prf_<axis>" wins over the bindable "<axis>"; exactly 0 becomes the fallback. */
inline float readExtent (PropertyResolver& resolver, const juce::var& node, const char* preferredKey, const char* key,
                         float fallback)
{
    const auto extent = has (node, preferredKey) ? number (resolver, node, preferredKey, fallback)
                                                 : bindableNumber (resolver, node, key, fallback);
    return extent == 0.0f ? fallback : extent;
}

/** The box of a rectangular kind: "x" (a binding reads 0), "y" and the extents of readExtent,
    whose fallbacks are the sizes the values hold. */
template <typename Values>
void readBox (PropertyResolver& resolver, const juce::var& node, Values& v)
{
    v.x = bindableNumber (resolver, node, "x", 0.0f);
    v.y = number (resolver, node, "y", 0.0f);
    v.width = readExtent (resolver, node, "prf_width", "width", v.width);
    v.height = readExtent (resolver, node, "prf_height", "height", v.height);
}

/** The box of a round kind: with any size key, "x", "y", "width" and "height" ("prf_" sizes win,
    40 without); else with "cx", "cy" or "radius" (20 without), the square around that circle;
    else the values' box as it is. */
template <typename Values>
void readRoundBox (PropertyResolver& resolver, const juce::var& node, Values& v)
{
    if (has (node, "width") || has (node, "height") || has (node, "prf_width") || has (node, "prf_height"))
    {
        v.x = bindableNumber (resolver, node, "x", 0.0f);
        v.y = bindableNumber (resolver, node, "y", 0.0f);
        v.width = has (node, "prf_width") ? number (resolver, node, "prf_width", 40.0f)
                                          : bindableNumber (resolver, node, "width", 40.0f);
        v.height = has (node, "prf_height") ? number (resolver, node, "prf_height", 40.0f)
                                            : bindableNumber (resolver, node, "height", 40.0f);
    }
    else if (has (node, "cx") || has (node, "cy") || has (node, "radius"))
    {
        const auto cx = bindableNumber (resolver, node, "cx", 0.0f);
        const auto cy = bindableNumber (resolver, node, "cy", 0.0f);
        const auto radius = number (resolver, node, "radius", 20.0f);
        v.x = cx - radius;
        v.y = cy - radius;
        v.width = v.height = 2.0f * radius;
    }
}

/** "stroke" (clear without) and "stroke_width" (0 without). */
template <typename Values>
void readStroke (PropertyResolver& resolver, const juce::var& node, Values& v)
{
    v.stroke = colour (resolver, node, "stroke", {});
    v.strokeWidth = number (resolver, node, "stroke_width", 0.0f);
}

/** A plain number of a state block entry. */
inline float plainNumber (const juce::var& value)
{
    return value.isString() ? value.toString().getFloatValue() : (float) (double) value;
}

inline constexpr float degreesToRadians = 0.017453292f;
} // namespace shapekeys
