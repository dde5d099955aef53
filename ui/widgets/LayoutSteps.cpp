/*
 * Turns component sizes into adjusted sizes along one axis of a layout, working on LayoutItem
 * copies so that nothing on screen moves during the sums. A pass builds its items with
 * makeLayoutItems, then hands room left over to distributeSpareSpace or room lacking to
 * shrinkToFit. Growth goes through growGroup, which keeps the remaining space in one counter
 * passed by reference. distributeAmongMarked does a similar sharing on plain sizes, without
 * limits.
 */
#include "ui/widgets/LayoutSteps.h"

#include "ui/widgets/SizeGroupManager.h"
#include "ui/widgets/Widget.h"

namespace
{
std::optional<int> maximumAlong (const WidgetSizeConstraints& c, bool horizontal)
{
    return horizontal ? c.maxWidth : c.maxHeight;
}

/** Grows the group in rounds; a round that caps nobody is the last. */
void growGroup (std::vector<LayoutItem*>& group, int& spare, bool horizontal, int cross)
{
    std::vector<bool> capped (group.size(), false);
    for (;;)
    {
        int sum = 0, n = 0;
        for (size_t i = 0; i < group.size(); ++i)
            if (! capped[i])
            {
                sum += group[i]->main (horizontal);
                ++n;
            }
        if (n == 0 || spare < 1)
            return;

        const auto share = (spare + sum) / n;
        // Integer division loses pixels, so the first uncapped items get one more each: 101 over
        // two empty items gives 51 and 50.
        auto remainder = (spare + sum) % n;
        bool cappedThisRound = false;

        for (size_t i = 0; i < group.size(); ++i)
        {
            if (capped[i])
                continue;
            auto target = share + (remainder > 0 ? 1 : 0);
            if (remainder > 0)
                --remainder;

            const auto& c = group[i]->widget->getConstraints();
            if (const auto maximum = maximumAlong (c, horizontal); maximum && *maximum < target)
            {
                target = *maximum;
                capped[i] = cappedThisRound = true;
            }
            if (cross > 0 && c.aspectRatio && *c.aspectRatio > 0.0f)
            {
                // The cross size fixes the largest main size the ratio allows: with ratio 1.5, a
                // height of 40 limits the width to 60, and a width of 60 limits the height to 40.
                const auto limit = horizontal ? juce::roundToInt ((float) cross * *c.aspectRatio)
                                              : juce::roundToInt ((float) cross / *c.aspectRatio);
                if (limit < target)
                {
                    target = limit;
                    capped[i] = cappedThisRound = true;
                }
            }

            auto& size = group[i]->main (horizontal);
            // An item larger than its target comes down to it, and the negative difference gives
            // space back to the counter.
            spare -= target - size;
            size = target;
        }

        if (! cappedThisRound)
            return;
    }
}
} // namespace

// The pointers must not be null, since each one is dereferenced here.
std::vector<LayoutItem> makeLayoutItems (const std::vector<juce::Component*>& components)
{
    std::vector<LayoutItem> items;
    items.reserve (components.size());
    for (auto* component : components)
        items.push_back ({ component, dynamic_cast<Widget*> (component), component->isVisible(), component->getWidth(),
                           component->getHeight() });
    return items;
}

juce::Rectangle<int> getLayoutSize (Widget& widget)
{
    const auto& c = widget.getConstraints();
    auto width = c.preferredWidth ? *c.preferredWidth : widget.getCachedIntrinsicSize().getWidth();
    auto height = c.preferredHeight ? *c.preferredHeight : widget.getCachedIntrinsicSize().getHeight();
    if (auto* groups = widget.getSizeGroups())
    {
        // A group size of zero or less leaves the widget's own width in place.
        if (c.widthGroup)
            if (const auto w = groups->getGroupWidth (*c.widthGroup); w > 0)
                width = w;
        if (c.heightGroup)
            if (const auto h = groups->getGroupHeight (*c.heightGroup); h > 0)
                height = h;
    }
    return { 0, 0, width, height };
}

void distributeSpareSpace (std::vector<LayoutItem>& items, int spare, bool horizontal, int cross)
{
    if (spare <= 0)
        return;

    std::vector<LayoutItem*> always, sometimes;
    for (auto& item : items)
    {
        if (! item.visible || item.widget == nullptr)
            continue;
        const auto& c = item.widget->getConstraints();
        const auto growth = horizontal ? c.hGrowth : c.vGrowth;
        if (growth == GrowthPolicy::always)
            always.push_back (&item);
        else if (growth == GrowthPolicy::sometimes)
            sometimes.push_back (&item);
    }

    // The first call lowers spare by what it used, so the second group gets space only when
    // maximums or ratios stopped the first, or when the first is empty.
    growGroup (always, spare, horizontal, cross);
    if (spare >= 1)
        growGroup (sometimes, spare, horizontal, cross);
}

void shrinkToFit (std::vector<LayoutItem>& items, int overflow, bool horizontal)
{
    if (overflow <= 0 || items.empty())
        return;

    int sum = 0;
    for (auto& item : items)
        sum += item.main (horizontal);
    // Guards the division by the sum below.
    if (sum == 0)
        return;

    for (auto& item : items)
    {
        auto& size = item.main (horizontal);
        // Sizes 100 and 300 with an overflow of 40 lose 10 and 30. Rounding and the floors can
        // make the total cut differ from the overflow.
        const auto cut = juce::roundToInt ((float) size / (float) sum * (float) overflow);
        int floor = 1;
        if (item.widget != nullptr)
        {
            const auto& c = item.widget->getConstraints();
            floor = (horizontal ? c.minWidth : c.minHeight).value_or (0);
        }
        // A size already under its floor is raised to it.
        size = std::max (size - cut, floor);
    }
}

int distributeAmongMarked (std::vector<int>& sizes, const std::vector<bool>& marks, int amount)
{
    int marked = 0;
    for (size_t i = 0; i < sizes.size() && i < marks.size(); ++i)
        marked += marks[i] ? 1 : 0;
    if (marked == 0 || amount <= 0)
        return amount;

    // An amount of 10 over three marks becomes 4, 3 and 3. Entries beyond the shorter of the two
    // vectors are left alone.
    auto remainder = amount % marked;
    for (size_t i = 0; i < sizes.size() && i < marks.size(); ++i)
    {
        if (! marks[i])
            continue;
        sizes[i] += amount / marked + (remainder > 0 ? 1 : 0);
        if (remainder > 0)
            --remainder;
    }
    return 0;
}
