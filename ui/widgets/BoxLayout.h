#pragma once

#include "ui/resources/LayoutAlignment.h"
#include "ui/resources/PaddingReader.h"
#include "ui/widgets/LayoutSteps.h"

/** Stacks components along one axis inside a padded area. Widgets take part with their
    constraints, other components with their current size; hidden items are skipped. Sets
    bounds only (nothing is clipped). */
struct BoxLayout
{
    bool vertical = true;
    float spacing = 0.0f;
    std::vector<juce::Component*> items;
    Padding padding;
    LayoutAlignment hAlign = LayoutAlignment::automatic, vAlign = LayoutAlignment::automatic;

    /** The content size without padding, at (0, 0). */
    juce::Rectangle<int> measure() const;

    void performLayout (juce::Rectangle<int> area);

    /** The directional passes over the items' current sizes. */
    void layoutHorizontal (juce::Rectangle<int> inner);
    void layoutVertical (juce::Rectangle<int> inner);

private:
    void layoutAlong (juce::Rectangle<int> inner, std::vector<LayoutItem>& sized, bool horizontal);
};
