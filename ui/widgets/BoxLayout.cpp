/*
 * Measures and places a row or column of components. A full layout copies the items into a working
 * list, sizes the widgets from their constraints, spreads spare space or shrinks them to fit, and
 * then hands the list to the placing pass, which settles cross sizes and positions. Sizes change
 * only in that list until the placing pass sets the bounds at its end. The horizontal flag picks
 * the main axis throughout, so one body of code serves both directions.
 */
#include "ui/widgets/BoxLayout.h"

#include "ui/widgets/SizeGroupManager.h"
#include "ui/widgets/Widget.h"

namespace
{
int countVisible (const std::vector<LayoutItem>& items)
{
    int n = 0;
    for (const auto& item : items)
        n += item.visible ? 1 : 0;
    return n;
}

int sumVisibleMain (std::vector<LayoutItem>& items, bool horizontal)
{
    int sum = 0;
    for (auto& item : items)
        if (item.visible)
            sum += item.main (horizontal);
    return sum;
}

bool grows (GrowthPolicy policy) { return policy != GrowthPolicy::never; }
} // namespace

juce::Rectangle<int> BoxLayout::measure() const
{
    int along = 0, across = 0, visible = 0;
    for (auto* component : items)
    {
        if (! component->isVisible())
            continue;
        auto size = component->getLocalBounds();
        if (auto* widget = dynamic_cast<Widget*> (component))
            size = getLayoutSize (*widget);
        along += vertical ? size.getHeight() : size.getWidth();
        across = std::max (across, vertical ? size.getWidth() : size.getHeight());
        ++visible;
    }
    // Without this return, no visible item would count as minus one gap below.
    if (visible == 0)
        return {};

    // Heights 20 and 30 with a spacing of 4.6 give 50 + 5 = 55.
    along += (visible - 1) * juce::roundToInt (spacing);
    return vertical ? juce::Rectangle<int> (0, 0, across, along) : juce::Rectangle<int> (0, 0, along, across);
}

void BoxLayout::performLayout (juce::Rectangle<int> area)
{
    const auto horizontal = ! vertical;
    auto sized = makeLayoutItems (items);

    for (auto& item : sized)
    {
        if (! item.visible || item.widget == nullptr)
            continue;
        auto& widget = *item.widget;
        const auto& c = widget.getConstraints();
        item.width = c.preferredWidth ? *c.preferredWidth : widget.getCachedIntrinsicSize().getWidth();
        item.height = c.preferredHeight ? *c.preferredHeight : widget.getCachedIntrinsicSize().getHeight();

        const auto mainMinimum = horizontal ? c.minWidth : c.minHeight;
        const auto crossMinimum = horizontal ? c.minHeight : c.minWidth;
        // Only a growth of "never" that was given explicitly keeps the cross size below its
        // minimum; a default one does not.
        const auto crossFixed = horizontal ? (c.vGrowthGiven && c.vGrowth == GrowthPolicy::never)
                                           : (c.hGrowthGiven && c.hGrowth == GrowthPolicy::never);
        if (mainMinimum)
            item.main (horizontal) = std::max (item.main (horizontal), *mainMinimum);
        if (crossMinimum && ! crossFixed)
            item.cross (horizontal) = std::max (item.cross (horizontal), *crossMinimum);

        // This comes after the minimums because a group size above 0 replaces the size reached so
        // far, even a larger one.
        if (auto* groups = widget.getSizeGroups())
        {
            if (c.widthGroup)
                if (const auto w = groups->getGroupWidth (*c.widthGroup); w > 0)
                    item.width = w;
            if (c.heightGroup)
                if (const auto h = groups->getGroupHeight (*c.heightGroup); h > 0)
                    item.height = h;
        }
    }

    const auto inner = padding.applyTo (area);
    const auto visible = countVisible (sized);
    // This step alone truncates the spacing; measuring and placing round it.
    const auto free = (horizontal ? inner.getWidth() : inner.getHeight()) - std::max (0, visible - 1) * (int) spacing
                      - sumVisibleMain (sized, horizontal);

    // An inner length of 100 with two items of 30 and a spacing of 10 leaves 30 to spread; with
    // two items of 60 it leaves -30, so 30 must be taken away.
    if (free > 0)
        distributeSpareSpace (sized, free, horizontal, horizontal ? inner.getHeight() : inner.getWidth());
    else if (free < 0)
        shrinkToFit (sized, -free, horizontal);

    layoutAlong (inner, sized, horizontal);
}

void BoxLayout::layoutHorizontal (juce::Rectangle<int> inner)
{
    auto sized = makeLayoutItems (items);
    layoutAlong (inner, sized, true);
}

void BoxLayout::layoutVertical (juce::Rectangle<int> inner)
{
    auto sized = makeLayoutItems (items);
    layoutAlong (inner, sized, false);
}

// Works in an order that matters: cross sizes and aspect ratios first, then the main space still
// free, then positions, since each stage needs the sizes left by the one before.
void BoxLayout::layoutAlong (juce::Rectangle<int> inner, std::vector<LayoutItem>& sized, bool horizontal)
{
    const auto innerMain = horizontal ? inner.getWidth() : inner.getHeight();
    const auto innerCross = horizontal ? inner.getHeight() : inner.getWidth();
    const auto crossAlign = horizontal ? vAlign : hAlign;
    const auto mainAlign = horizontal ? hAlign : vAlign;
    const auto gapSpacing = juce::roundToInt (spacing);

    for (auto& item : sized)
    {
        if (! item.visible)
            continue;
        auto& cross = item.cross (horizontal);

        if (item.widget == nullptr)
        {
            // A component that is not a widget has no growth policy, so the alignment decides
            // whether it is stretched across.
            if (crossAlign == LayoutAlignment::automatic || crossAlign == LayoutAlignment::start)
                cross = innerCross;
            continue;
        }

        const auto& c = item.widget->getConstraints();
        const auto crossGrowth = horizontal ? c.vGrowth : c.hGrowth;
        const auto crossMinimum = horizontal ? c.minHeight : c.minWidth;
        const auto crossMaximum = horizontal ? c.maxHeight : c.maxWidth;
        if (grows (crossGrowth))
            cross = std::max (innerCross, crossMinimum.value_or (0)); // not limited by the maximum
        else if (crossMaximum)
            cross = std::min (cross, *crossMaximum);

        if (c.aspectRatio && *c.aspectRatio > 0.0f)
        {
            const auto r = *c.aspectRatio;
            // In a column, a widget that grows in width but has a fixed height takes its height
            // from the width, even if that makes it taller: 300 wide at ratio 1.5 becomes 200
            // high.
            if (! horizontal && grows (c.hGrowth) && c.vGrowthGiven && c.vGrowth == GrowthPolicy::never)
            {
                item.height = std::max (juce::roundToInt ((float) item.width / r), c.minHeight.value_or (0));
            }
            else
            {
                const auto heightForWidth = juce::roundToInt ((float) item.width / r);
                const auto widthForHeight = juce::roundToInt ((float) item.height * r);
                // Otherwise the item only shrinks to the ratio, unless a minimum stops it. At
                // ratio 1.5, 200 x 100 would need a height of 133, so the width drops to 150; 90 x
                // 100 needs only 60, so the height drops to 60.
                if (heightForWidth >= item.height)
                {
                    if (widthForHeight < item.width)
                        item.width = std::max (widthForHeight, c.minWidth.value_or (0));
                }
                else
                {
                    item.height = std::max (heightForWidth, c.minHeight.value_or (0));
                }
            }
        }
    }

    const auto visible = countVisible (sized);
    const auto gaps = std::max (0, visible - 1);

    // The aspect step may have freed main space. It goes to widgets that always grow; those with
    // an aspect ratio are left out, as a new main size would break the ratio just set.
    if (const auto free = innerMain - gaps * gapSpacing - sumVisibleMain (sized, horizontal); free > 0)
    {
        std::vector<LayoutItem> growing;
        std::vector<size_t> origin;
        for (size_t i = 0; i < sized.size(); ++i)
        {
            const auto& item = sized[i];
            if (! item.visible || item.widget == nullptr)
                continue;
            const auto& c = item.widget->getConstraints();
            if ((horizontal ? c.hGrowth : c.vGrowth) == GrowthPolicy::always && ! c.aspectRatio)
            {
                growing.push_back (item);
                origin.push_back (i);
            }
        }
        distributeSpareSpace (growing, free, horizontal, 0);
        // The growing items are copies, so their new sizes go back to the entries they came from.
        for (size_t k = 0; k < growing.size(); ++k)
            sized[origin[k]] = growing[k];
    }

    const auto total = sumVisibleMain (sized, horizontal);
    const auto rest = innerMain - total - gaps * gapSpacing;
    auto position = horizontal ? inner.getX() : inner.getY();
    auto gap = gapSpacing;

    // Needing two visible items keeps the divisor above 0. An inner length of 100 with three items
    // totalling 70 gives gaps of 30 / 2 = 15 in place of the spacing; an odd pixel stays at the
    // end.
    if (mainAlign == LayoutAlignment::distributed && visible >= 2 && rest > 0)
    {
        gap = (innerMain - total) / (visible - 1);
    }
    else if (rest > 0)
    {
        if (mainAlign == LayoutAlignment::centre)
            position += rest / 2;
        else if (mainAlign == LayoutAlignment::end)
            position += rest;
    }

    const auto crossStart = horizontal ? inner.getY() : inner.getX();
    for (auto& item : sized)
    {
        if (! item.visible)
            continue;

        auto crossPosition = crossStart;
        const auto crossGrows = item.widget != nullptr
                                && grows (horizontal ? item.widget->getConstraints().vGrowth
                                                     : item.widget->getConstraints().hGrowth);
        // A widget that grows across already fills that axis, so alignment has nothing to shift.
        if (! crossGrows)
        {
            if (crossAlign == LayoutAlignment::centre)
                crossPosition += (innerCross - item.cross (horizontal)) / 2;
            else if (crossAlign == LayoutAlignment::end)
                crossPosition += innerCross - item.cross (horizontal);
        }

        if (horizontal)
            item.component->setBounds (position, crossPosition, item.width, item.height);
        else
            item.component->setBounds (crossPosition, position, item.width, item.height);
        position += item.main (horizontal) + gap;
    }
}
