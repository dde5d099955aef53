#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Widget;

/** One laid-out component with the size a layout pass is working on; the pass applies the
    sizes to the components only when it places them. */
struct LayoutItem
{
    juce::Component* component = nullptr;
    /** The same component when it is a widget, else null. */
    Widget* widget = nullptr;
    bool visible = true;
    int width = 0, height = 0;

    int& main (bool horizontal) noexcept { return horizontal ? width : height; }
    int& cross (bool horizontal) noexcept { return horizontal ? height : width; }
};

/** The items of the components at their current sizes. */
std::vector<LayoutItem> makeLayoutItems (const std::vector<juce::Component*>& components);

/** A widget's size for measuring: its preferred size (else its cached intrinsic size), with a
    positive group size in place of either axis. */
juce::Rectangle<int> getLayoutSize (Widget& widget);

/** Grows the visible always-growing widgets, then (with what is left) the sometimes-growing
    ones, towards equal main sizes within their maximums. A positive cross size also caps
    widgets with an aspect ratio. */
void distributeSpareSpace (std::vector<LayoutItem>& items, int spare, bool horizontal, int cross);

/** Takes the overflow off every item's main size in proportion to it, down to its minimum
    (a component that is not a widget keeps at least 1). */
void shrinkToFit (std::vector<LayoutItem>& items, int overflow, bool horizontal);

/** Shares the amount among the marked entries (the first ones get the remainder, one each);
    returns 0 when it did, the whole amount when nothing is marked or the amount is not positive. */
int distributeAmongMarked (std::vector<int>& sizes, const std::vector<bool>& marks, int amount);
