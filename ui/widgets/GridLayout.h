#pragma once

#include "ui/resources/PaddingReader.h"
#include "ui/widgets/LayoutSteps.h"

/** Places components row by row in a fixed number of columns. Rows take their tallest item;
    columns their widest, shrunk to fit and widened by the growing columns. Every item is
    placed, hidden or not. */
struct GridLayout
{
    int columns = 1;
    float rowSpacing = 0.0f, columnSpacing = 0.0f;
    std::vector<juce::Component*> items;
    Padding padding;

    /** The content size without padding, at (0, 0). */
    juce::Rectangle<int> measure() const;

    void performLayout (juce::Rectangle<int> area);

    std::vector<int> computeColumnWidths (int available) const;
    std::vector<int> computeRowHeights() const;
    void distributeExtraWidth (std::vector<int>& widths, int extra) const;

private:
    int columnCount() const noexcept { return std::max (1, columns); }
};
