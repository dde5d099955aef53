#pragma once

#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/Widget.h"

#include <functional>
#include <optional>

/** The tab container ("tabs"): a bar of latching tab buttons built from a button template,
    above an area showing exactly one tab's content. The selected tab is remembered per widget
    id across rebuilds. Message thread only. */
class TabbedContainerWidget : public Widget
{
public:
    struct Tab
    {
        juce::String id, label;
        std::unique_ptr<Widget> content;
    };

    TabbedContainerWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                           const WidgetCreationContext& context);
    ~TabbedContainerWidget() override;

    std::function<void (int)> onTabChanged;

    /** Out-of-range indices are ignored; the current index is selected (and told) again. */
    void setCurrentTab (int index);
    int getCurrentTab() const noexcept { return currentTab; }
    /** The tab's id; empty when out of range. */
    juce::String getTabName (int index) const;
    int getNumTabs() const noexcept { return (int) tabs.size(); }
    juce::String getTabLabel (int index) const;
    Widget* getTabContent (int index) const;
    const std::vector<std::unique_ptr<ButtonWidget>>& getTabButtons() const noexcept { return buttons; }
    int getTabBarHeight() const noexcept { return tabBarHeight; }

    void resized() override;
    juce::Rectangle<int> getIntrinsicSize() override;

private:
    void tabButtonLatched (int index, bool latched);
    void updateButtonLatches();
    void updateContentVisibility();
    void deriveMinimumFromParts();

    std::vector<Tab> tabs;
    std::vector<std::unique_ptr<ButtonWidget>> buttons;
    int currentTab = 0;
    int tabBarHeight = 40;
    juce::String buttonTemplate { "tab_button" };
    juce::String stateKey;
    juce::var node;
};
