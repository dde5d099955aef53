#pragma once

#include "ui/resources/GrowthPolicy.h"

#include <optional>

/** A widget's sizing data, derived from its node, for the layout engine and the containers. */
struct WidgetSizeConstraints
{
    /** Effective minimum size. */
    std::optional<int> minWidth, minHeight;
    /** "min_width" raised to the label width, and "min_height"; only when the node gives them. */
    std::optional<int> explicitMinWidth, explicitMinHeight;
    /** "min_width" and "min_height" as the node gives them. */
    std::optional<int> nodeMinWidth, nodeMinHeight;
    std::optional<int> preferredWidth, preferredHeight;
    bool preferredWidthGiven = false, preferredHeightGiven = false;
    std::optional<int> maxWidth, maxHeight;
    std::optional<float> aspectRatio;
    std::optional<juce::String> widthGroup, heightGroup;
    GrowthPolicy hGrowth = GrowthPolicy::never, vGrowth = GrowthPolicy::never;
    bool hGrowthGiven = false, vGrowthGiven = false;
};
