#pragma once

#include "ui/resources/BindableProperty.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/widgets/ShapeKeyReaders.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cmath>

/** Readers shared by the value controls (slider, dial). */
namespace widgetvalues
{
using shapekeys::number;

/** "true", "1" or "yes" after resolving and lower-casing; a state-bound value is false. */
inline bool flag (PropertyResolver& resolver, const juce::var& node, const char* key)
{
    const auto property = readBindableProperty (resolver, node, key);
    if (property.isBound() || property.value.isVoid())
        return false;
    const auto text = property.asResolvedText().toLowerCase();
    return text == "true" || text == "1" || text == "yes";
}

/** A range whose skew puts the midpoint at the middle of the travel when it lies strictly
    inside; otherwise linear. */
inline juce::NormalisableRange<float> makeRange (float minimum, float maximum, float interval, float midpoint)
{
    juce::NormalisableRange<float> range (minimum, maximum, interval);
    if (midpoint > 0.0f && minimum < midpoint && midpoint < maximum)
        range.skew = std::log (0.5f) / std::log ((midpoint - minimum) / (maximum - minimum));
    return range;
}

inline juce::NormalisableRange<float> readRange (PropertyResolver& resolver, const juce::var& node)
{
    return makeRange (number (resolver, node, "min_value", 0.0f), number (resolver, node, "max_value", 1.0f),
                      number (resolver, node, "interval", 0.0f), number (resolver, node, "skew_midpoint", 0.0f));
}

inline float clampAndSnap (const juce::NormalisableRange<float>& range, float plainValue)
{
    auto v = range.getRange().clipValue (plainValue);
    if (range.interval > 0.0f)
        v = range.snapToLegalValue (v);
    return v;
}

inline bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}
} // namespace widgetvalues
