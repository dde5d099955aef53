#pragma once

#include "ui/widgets/GridLayout.h"
#include "ui/widgets/Widget.h"

#include <optional>

/** "grid": places its child widgets row by row in a fixed number of columns. Its minimum and
    maximum come from the children once, at construction. Message thread only. */
class GridLayoutWidget : public Widget
{
public:
    GridLayoutWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                      const WidgetCreationContext& context);
    ~GridLayoutWidget() override;

    void resized() override;
    juce::Rectangle<int> getIntrinsicSize() override;
    juce::Rectangle<int> getPreferredSize() override;
    bool isLayoutWidget() const override { return true; }

    /** Drops the size memo and hands the invalidation to the enclosing layouts. */
    void invalidateLayout() override;

    const GridLayout& getLayout() const noexcept { return layout; }
    const std::vector<std::unique_ptr<Widget>>& getGridChildren() const noexcept { return children; }

private:
    const TemplateRegistry* templates;
    juce::var node;
    bool intrinsicValid = false;
    std::optional<juce::Rectangle<int>> intrinsicSize;
    bool inPreferredSize = false, inIntrinsicSize = false;
    bool minimumValid = false;
    int minimumWidth = 0, minimumHeight = 0;
    bool maximumValid = false;
    std::optional<int> maximumWidth, maximumHeight;
    GridLayout layout;
    std::vector<std::unique_ptr<Widget>> children;

    JUCE_DECLARE_NON_COPYABLE (GridLayoutWidget)
};
