#pragma once

#include "automation/CommandPipeServer.h"
#include "engine/ChannelLayouts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

class CommandInterface;
class CorvaneAudioProcessor;
class TabbedContainerWidget;
class Widget;
class WidgetWireRegistry;

/** How the pipe tools find widgets and tab sets in a live editor. Every search walks the tree
    as it is at the moment of the call; nothing is cached. Message thread only. */
namespace widgetlookup
{
    //==============================================================================
    /** The widget an id names, or null: the registry's wire name first, then a qualified id
        inside a wired widget's subtree (which may hang outside the tree, e.g. in a main tab
        not shown), then a qualified id or wire name anywhere under the root. */
    Widget* findWidget (juce::Component& root, const WidgetWireRegistry& registry, const juce::String& id);
    /** The same, from the interface's editor and its registry. */
    Widget* findWidget (CommandInterface& commands, const juce::String& id);

    /** The shared replies of every widget tool. */
    inline constexpr const char* missingWidgetIdError = "Missing widget_id";
    juce::String widgetNotFoundError (const juce::String& id);

    /** Reads "widget_id" and finds its widget. On failure it answers the shared error reply
        ("Missing widget_id" or "Widget not found: <id>") and returns null; the caller then
        returns without replying. */
    Widget* findRequestedWidget (CommandInterface& commands, const juce::var& request, const ReplyCallback& reply,
                                 juce::String* requestedId = nullptr);

    //==============================================================================
    /** The six layout names the tools take ("stereo", "quad", "5.1", "7.1", "5.1.2", "7.1.4"),
        exact text; anything else, the empty text included, gives nothing. */
    std::optional<sablor::ChannelLayoutInfo> layoutTypeFromToolName (const juce::String& name);
    /** The names above, in that order. */
    juce::StringArray getToolLayoutNames();

    /** Neither the component nor an ancestor is disabled. */
    bool isEffectivelyEnabled (const juce::Component& component);

    /** Whether the layout leaves the widget without use: ids holding "width_y" need more than
        two channels, ids holding "width_z" height speakers. Without a layout, the processor's
        current layout and its main output bus width. */
    bool isLayoutDisabledForWidget (const juce::String& widgetId, const CorvaneAudioProcessor& processor,
                                    const std::optional<sablor::ChannelLayoutInfo>& layout);

    //==============================================================================
    /** The first component of type T at or below the component, depth first in child order. */
    template <typename T>
    T* findFirstOfType (juce::Component& component)
    {
        if (auto* found = dynamic_cast<T*> (&component))
            return found;
        for (auto* child : component.getChildren())
            if (auto* found = findFirstOfType<T> (*child))
                return found;
        return nullptr;
    }

    //==============================================================================
    // Tab searches: depth first from the root's children (the root itself is never a hit),
    // a component before its children, children in child order; the first hit wins.

    juce::TabbedComponent* findFirstTabbedComponent (juce::Component& root);
    /** A JUCE tab set holding a tab of that name, ignoring case. */
    juce::TabbedComponent* findTabbedComponentWithTab (juce::Component& root, const juce::String& tabName);
    /** A toolkit tab container holding a tab of that id, ignoring case. */
    TabbedContainerWidget* findTabContainerWithTab (juce::Component& root, const juce::String& tabId);

    /** The index of the first tab of that name (ignoring case), or -1. */
    int findTabIndex (juce::TabbedComponent& tabs, const juce::String& tabName);
    int findTabIndex (const TabbedContainerWidget& tabs, const juce::String& tabId);

    struct JuceTabSet
    {
        juce::TabbedComponent* tabs = nullptr;
        /** The set in whose tab content it was found, or null. */
        juce::TabbedComponent* enclosing = nullptr;
        juce::String enclosingTabName;
    };

    /** Every JUCE tab set, descending into the content of each tab (also tabs not shown,
        whose content is outside the tree) but not into the tab bar. */
    void collectJuceTabSets (juce::Component& root, juce::TabbedComponent* enclosing,
                             const juce::String& enclosingTabName, std::vector<JuceTabSet>& out);
    std::vector<JuceTabSet> collectJuceTabSets (juce::Component& root);

    /** Every toolkit tab container under the root, in walk order. */
    std::vector<TabbedContainerWidget*> collectTabContainers (juce::Component& root);
}
