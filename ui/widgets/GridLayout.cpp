/*
 * Sizes and places components in rows of a fixed column count: item i sits in column i % cols and
 * row i / cols. performLayout takes the padding off the area, gets the row heights and column
 * widths, hands spare width to distributeExtraWidth and then sets the bounds. Widgets are sized by
 * their constraints, other components by their current size with no minimum. measure stands apart
 * from that path and works from the items' current bounds.
 */
#include "ui/widgets/GridLayout.h"

#include "ui/widgets/Widget.h"

#include <algorithm>

namespace
{
int preferredWidthOf (juce::Component& component)
{
    if (auto* widget = dynamic_cast<Widget*> (&component))
    {
        const auto& c = widget->getConstraints();
        // A preferred width in the constraints wins over the cached intrinsic one.
        return c.preferredWidth ? *c.preferredWidth : widget->getCachedIntrinsicSize().getWidth();
    }
    return component.getWidth();
}

int preferredHeightOf (juce::Component& component)
{
    if (auto* widget = dynamic_cast<Widget*> (&component))
    {
        const auto& c = widget->getConstraints();
        return c.preferredHeight ? *c.preferredHeight : widget->getCachedIntrinsicSize().getHeight();
    }
    return component.getHeight();
}

// Reads one component's own minimum, 0 when it has none; the callers take the maximum over a
// column or row.
template <typename Read>
int largestMinimum (juce::Component& component, Read read)
{
    if (auto* widget = dynamic_cast<Widget*> (&component))
        return read (widget->getConstraints()).value_or (0);
    return 0;
}
} // namespace

juce::Rectangle<int> GridLayout::measure() const
{
    if (items.empty())
        return {};
    const auto cols = columnCount();
    // Rounds up so that a part-filled last row counts: 5 items in 2 columns give (5 + 1) / 2 = 3
    // rows.
    const auto rows = ((int) items.size() + cols - 1) / cols;
    int w = 0, h = 0;
    for (auto* item : items)
    {
        w = std::max (w, item->getWidth());
        h = std::max (h, item->getHeight());
    }
    // Every cell counts as large as the widest and tallest item, unlike performLayout, where each
    // column and row has its own size.
    return { 0, 0, cols * w + (cols - 1) * juce::roundToInt (columnSpacing),
             rows * h + (rows - 1) * juce::roundToInt (rowSpacing) };
}

std::vector<int> GridLayout::computeColumnWidths (int available) const
{
    const auto cols = columnCount();
    std::vector<int> widths ((size_t) cols, 0), minimums ((size_t) cols, 0);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto c = i % (size_t) cols;
        widths[c] = std::max (widths[c], preferredWidthOf (*items[i]));
        minimums[c] = std::max (minimums[c], largestMinimum (*items[i], [] (const auto& k) { return k.minWidth; }));
    }

    int sum = 0;
    for (size_t c = 0; c < widths.size(); ++c)
    {
        // The minimum is applied before summing, so the shrink below starts from widths that
        // already respect it.
        widths[c] = std::max (widths[c], minimums[c]);
        sum += widths[c];
    }

    // Shrinks in proportion but not below a column's minimum. Widths 100 and 50 with minimums 80
    // and 0 in 90 pixels become 60 and 30, then 80 and 30, so the result can stay wider than the
    // space. The sum test avoids dividing by zero when the space is negative.
    if (available < sum && sum > 0)
        for (size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max (minimums[c], juce::roundToInt ((float) widths[c] * (float) available / (float) sum));
    return widths;
}

std::vector<int> GridLayout::computeRowHeights() const
{
    const auto cols = columnCount();
    const auto rows = ((int) items.size() + cols - 1) / cols;
    std::vector<int> heights ((size_t) rows, 0), minimums ((size_t) rows, 0);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto r = i / (size_t) cols;
        heights[r] = std::max (heights[r], preferredHeightOf (*items[i]));
        minimums[r] = std::max (minimums[r], largestMinimum (*items[i], [] (const auto& k) { return k.minHeight; }));
    }
    // Rows are not fitted to the area's height; they can end above its bottom or run past it.
    for (size_t r = 0; r < heights.size(); ++r)
        heights[r] = std::max (heights[r], minimums[r]);
    return heights;
}

void GridLayout::distributeExtraWidth (std::vector<int>& widths, int extra) const
{
    if (extra <= 0)
        return;

    const auto cols = columnCount();
    std::vector<bool> always ((size_t) cols, false), sometimes ((size_t) cols, false);
    for (size_t i = 0; i < items.size(); ++i)
        if (auto* widget = dynamic_cast<Widget*> (items[i]))
        {
            const auto growth = widget->getConstraints().hGrowth;
            // One growing item marks its whole column.
            always[i % (size_t) cols] = always[i % (size_t) cols] || growth == GrowthPolicy::always;
            sometimes[i % (size_t) cols] = sometimes[i % (size_t) cols] || growth == GrowthPolicy::sometimes;
        }

    const auto any = [] (const std::vector<bool>& marks) { return std::find (marks.begin(), marks.end(), true) != marks.end(); };
    // Columns marked "always" take all the extra; "sometimes" columns get it only when there are
    // none, and with neither kind every column shares it.
    if (any (always))
        distributeAmongMarked (widths, always, extra);
    else if (any (sometimes))
        distributeAmongMarked (widths, sometimes, extra);
    else
        distributeAmongMarked (widths, std::vector<bool> (widths.size(), true), extra);
}

void GridLayout::performLayout (juce::Rectangle<int> area)
{
    if (items.empty())
        return;

    const auto cols = columnCount();
    const auto inner = padding.applyTo (area);
    const auto heights = computeRowHeights();
    const auto columnGap = juce::roundToInt (columnSpacing);
    const auto rowGap = juce::roundToInt (rowSpacing);

    // The gaps come off first: 310 pixels with 3 columns and a gap of 5 leave 300 for the columns.
    const auto available = inner.getWidth() - (cols - 1) * columnGap;
    auto widths = computeColumnWidths (available);
    int sum = 0;
    for (auto w : widths)
        sum += w;
    if (available - sum > 0)
        distributeExtraWidth (widths, available - sum);

    std::vector<int> columnX ((size_t) cols), rowY (heights.size());
    for (int c = 0, x = inner.getX(); c < cols; ++c)
    {
        columnX[(size_t) c] = x;
        x += widths[(size_t) c] + columnGap;
    }
    auto y = inner.getY();
    for (size_t r = 0; r < heights.size(); ++r)
    {
        rowY[r] = y;
        y += heights[r] + rowGap;
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto c = i % (size_t) cols, r = i / (size_t) cols;
        // Each item fills its whole cell, whatever its own preferred size.
        items[i]->setBounds (columnX[c], rowY[r], widths[c], heights[r]);
    }
}
