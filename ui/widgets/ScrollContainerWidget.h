/*
 * Declares a widget that owns a viewport, the host component shown in it and the child widgets
 * placed on that host. Direction and bar policy are read from the node at construction; resized()
 * later lays the children out by that direction. The accessors hand out references to owned parts,
 * which are valid only as long as the widget lives.
 */
#pragma once

#include "ui/widgets/Widget.h"

/** "scroll_container": stacks its child widgets in a scrollable viewport, vertically,
    horizontally or both ways. Message thread only. */
class ScrollContainerWidget : public Widget
{
public:
    /** The viewport's viewed component; behaviour of its own it has none. */
    class ContentHost : public juce::Component
    {
    };

    enum ScrollDirection
    {
        verticalScroll = 0,
        horizontalScroll = 1,
        bothWays = 2
    };

    enum ScrollBarVisibility
    {
        automaticBars = 0,
        alwaysBars = 1,
        neverBars = 2
    };

    ScrollContainerWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                           const WidgetCreationContext& context);
    ~ScrollContainerWidget() override;

    void resized() override;
    juce::Rectangle<int> getPreferredSize() override;
    void refresh() override;
    void buildChildren (const juce::var& list) override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    ContentHost& getContentHost() noexcept { return *contentHost; }
    const std::vector<std::unique_ptr<Widget>>& getScrollChildren() const noexcept { return children; }
    int getScrollDirection() const noexcept { return scrollDirection; }
    int getScrollBarVisibility() const noexcept { return scrollbarVisibility; }

private:
    /* Not owned: buildChildren() dereferences it on each call, so the registry must outlive such
       calls. */
    const TemplateRegistry* templates;
    /* Kept because getPreferredSize() reads it on each call. Copying a juce::var shares its
       object, so later changes to the node's size keys are seen. */
    juce::var node;
    juce::Viewport viewport { {} };
    std::unique_ptr<ContentHost> contentHost;
    /* Owns the children in node order, which is also their stacking order. */
    std::vector<std::unique_ptr<Widget>> children;
    int scrollDirection = verticalScroll;
    int scrollbarVisibility = automaticBars;

    JUCE_DECLARE_NON_COPYABLE (ScrollContainerWidget)
};
