#pragma once

#include "ui/widgets/BoxLayout.h"
#include "ui/widgets/Widget.h"

#include <optional>

/** "box": stacks its child widgets along one axis, derives its minimum and maximum from
    them, passes layout invalidation upward and paints a skin of shadows, fill, recess and
    stroke behind them. Message thread only. */
class BoxLayoutWidget : public Widget
{
public:
    struct BoxShadow
    {
        float offsetX = 0.0f, offsetY = 0.0f, blur = 1.0f;
        juce::Colour colour { 0xff000000 };
    };

    struct RecessStyle
    {
        float expand = 0.0f, offsetX = 0.0f, offsetY = 0.0f, radius = 0.0f;
        bool radiusAuto = false;
        float fillDarken = 0.15f;
        juce::Colour shadowDark, shadowLight, border;
    };

    BoxLayoutWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                     const WidgetCreationContext& context);
    ~BoxLayoutWidget() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::String getDebugDescription() const override;
    juce::Rectangle<int> getIntrinsicSize() override;
    juce::Rectangle<int> getPreferredSize() override;
    void childEnabledChanged (Widget& child, bool enabled) override;
    void setWidgetEnabled (bool enabled) override;
    void buildChildren (const juce::var& list) override;
    bool isLayoutWidget() const override { return true; }

    /** Marks the cached sizes stale here and in the enclosing layouts; the next resize recomputes. */
    void invalidateLayout() override;

    /** Visible children at their minimums (or cached intrinsic sizes), with gaps and padding. */
    juce::Rectangle<int> getContentMinimumSize();

    /** Sums or largest of the children's maximums; an axis is unset unless every child has one. */
    std::pair<std::optional<int>, std::optional<int>> getChildMaximumSize();

    void updateMinimumSize();

    const BoxLayout& getLayout() const noexcept { return layout; }
    const std::vector<std::unique_ptr<Widget>>& getBoxChildren() const noexcept { return children; }
    bool areAllChildrenDisabled() const noexcept { return allChildrenDisabled; }
    const std::optional<RecessStyle>& getRecess() const noexcept { return recess; }
    juce::Colour getRecessFill() const noexcept { return recessFill; }
    const std::vector<BoxShadow>& getShadows() const noexcept { return shadows; }

private:
    int paddingWidth() const { return juce::roundToInt (layout.padding.left + layout.padding.right); }
    int paddingHeight() const { return juce::roundToInt (layout.padding.top + layout.padding.bottom); }
    juce::Colour tinted (juce::Colour colour) const;

    const TemplateRegistry* templates;
    juce::var node;
    BoxLayout layout;
    std::vector<std::unique_ptr<Widget>> children;
    bool allChildrenDisabled = false;
    juce::Colour strokeColour;
    float strokeWidth = 0.0f;
    juce::Colour fillColour;
    std::vector<BoxShadow> shadows;
    float cornerRadius = 0.0f;
    std::optional<RecessStyle> recess;
    juce::Colour recessFill;
    bool inPreferredSize = false, inIntrinsicSize = false, inResized = false;
    bool minimumDirty = true;
    bool contentMinimumValid = false;
    juce::Rectangle<int> contentMinimum;
    bool childMaximumValid = false;
    std::pair<std::optional<int>, std::optional<int>> childMaximum;

    JUCE_DECLARE_NON_COPYABLE (BoxLayoutWidget)
};
