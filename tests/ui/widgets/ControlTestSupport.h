/*
 * Supplies made-up input for widget tests: mouse events that can be passed straight to a
 * component's handlers, and a modulation source backed by a map.
 */
#pragma once

#include "ui/widgets/IModulationSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace testsupport
{
/** A pointer event on the component with modifiers and a click count. */
inline juce::MouseEvent pointerAt (juce::Component& component, float x, float y,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    // Position and press position are the same point, as are the two times, so an event carries no
    // drag distance. A test drags by sending several events, and the widget has to compare their
    // positions itself.
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (x, y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, p, now, clicks, false);
}

inline juce::ModifierKeys withAlt()
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
}

inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

/** Modulation of chosen ids at chosen values. */
struct FakeModulation : IModulationSource
{
    // Presence in the map decides whether an id is modulated, so a stored 0 still counts as
    // modulation.
    float getModulatedValue (const juce::String& id) const override { return values.count (id) ? values.at (id) : 0.0f; }
    bool hasModulation (const juce::String& id) const override { return values.count (id) > 0; }
    std::map<juce::String, float> values;
};
} // namespace testsupport
