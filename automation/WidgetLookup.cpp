/*
 * Turns ids and tab names from pipe requests into live components by walking the editor's
 * component tree. Widget lookup goes from the cheapest source to the widest: the wire registry,
 * then the subtrees of wired widgets, then the whole tree. Two walkers carry the tab searches:
 * searchBelow stops at the first hit among real children, while visitForTabSets also enters tab
 * pages that are not currently children. The layout helpers share one name table and decide
 * whether a width control has any use in a given speaker layout.
 */
#include "automation/WidgetLookup.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/TabbedContainerWidget.h"
#include "ui/widgets/Widget.h"

namespace widgetlookup
{
namespace
{
    // Tests the component itself before its children, so the root can be a hit, unlike in
    // searchBelow. When two widgets match, the one met first in child order wins.
    Widget* findInWholeTree (juce::Component& component, const juce::String& id)
    {
        if (auto* widget = dynamic_cast<Widget*> (&component))
            if (widget->getQualifiedId() == id || widget->getWireName() == id)
                return widget;

        for (auto* child : component.getChildren())
            if (auto* found = findInWholeTree (*child, id))
                return found;

        return nullptr;
    }

    /** Depth first from the root's children: the first child the test returns non-null for. */
    template <typename Result, typename IsHit>
    Result* searchBelow (juce::Component& root, IsHit&& isHit)
    {
        // The test is passed on by reference through the recursion, so a lambda that captures
        // state keeps one state for the whole walk. A test that returns null for every component
        // turns the search into a full visit, which collectTabContainers relies on.
        for (auto* child : root.getChildren())
        {
            if (auto* hit = isHit (*child))
                return hit;
            if (auto* found = searchBelow<Result> (*child, isHit))
                return found;
        }
        return nullptr;
    }

    // Adds a set before the sets nested in its pages. With an outer set whose page "A" holds an
    // inner set, out receives { outer, null, "" } and then { inner, outer, "A" }.
    void visitForTabSets (juce::Component& component, juce::TabbedComponent* enclosing,
                          const juce::String& enclosingTabName, std::vector<JuceTabSet>& out)
    {
        auto* tabs = dynamic_cast<juce::TabbedComponent*> (&component);
        if (tabs == nullptr)
        {
            // A component that is no tab set hands the enclosing set and tab name down unchanged,
            // so a nested set still knows its page however many plain components lie between.
            for (auto* child : component.getChildren())
                visitForTabSets (*child, enclosing, enclosingTabName, out);
            return;
        }

        out.push_back ({ tabs, enclosing, enclosingTabName });

        // Only the current tab's content is a child; the others are reached through the set,
        // and the tab bar is left out.
        const auto names = tabs->getTabNames();
        // A tab without a content component is skipped; its index still counts, so names[i] stays
        // matched to its page.
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            if (auto* content = tabs->getTabContentComponent (i))
                visitForTabSets (*content, tabs, names[i], out);
    }

    struct ToolLayoutName
    {
        const char* name;
        sablor::ChannelLayoutType type;
    };

    // The one source for both parsing and listing: a row added here is accepted by
    // layoutTypeFromToolName and shows up in getToolLayoutNames at the same position.
    constexpr ToolLayoutName toolLayoutNames[] = {
        { "stereo", sablor::ChannelLayoutType::stereo },
        { "quad", sablor::ChannelLayoutType::quad },
        { "5.1", sablor::ChannelLayoutType::surround51 },
        { "7.1", sablor::ChannelLayoutType::surround71 },
        { "5.1.2", sablor::ChannelLayoutType::surround512 },
        { "7.1.4", sablor::ChannelLayoutType::surround714 },
    };
}

//==============================================================================
Widget* findWidget (juce::Component& root, const WidgetWireRegistry& registry, const juce::String& id)
{
    // A wire name wins over any qualified id of the same text, because the later searches run only
    // when the registry has no entry.
    if (auto* wired = registry.find (id))
        return wired;

    // Needed for widgets in pages outside the tree, which the walk from the root cannot reach. The
    // registry's order of names decides between two wired subtrees that both hold the id.
    for (const auto& name : registry.getNames())
        if (auto* wired = registry.find (name))
            if (auto* found = findWidgetByQualifiedId (wired, id))
                return found;

    return findInWholeTree (root, id);
}

Widget* findWidget (CommandInterface& commands, const juce::String& id)
{
    return findWidget (commands.editor, commands.wireRegistry, id);
}

juce::String widgetNotFoundError (const juce::String& id)
{
    return "Widget not found: " + id;
}

Widget* findRequestedWidget (CommandInterface& commands, const juce::var& request, const ReplyCallback& reply,
                             juce::String* requestedId)
{
    const auto id = requestvalues::readText (request, "widget_id");
    // Written before any check, so the caller has the id as requested even when null comes back.
    if (requestedId != nullptr)
        *requestedId = id;

    // Has to stop here: findInWholeTree compares wire names for equality, so an empty id could
    // match the first widget that has no wire name.
    if (id.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, missingWidgetIdError));
        return nullptr;
    }

    auto* widget = findWidget (commands, id);
    if (widget == nullptr)
        reply (CommandInterface::makeResponse (false, widgetNotFoundError (id)));
    return widget;
}

//==============================================================================
std::optional<sablor::ChannelLayoutInfo> layoutTypeFromToolName (const juce::String& name)
{
    // The comparison is case-sensitive, unlike the tab searches below: "quad" is found, "Quad"
    // gives nothing.
    for (const auto& row : toolLayoutNames)
        if (name == row.name)
            return sablor::makeChannelLayoutInfo (row.type);
    return std::nullopt;
}

juce::StringArray getToolLayoutNames()
{
    juce::StringArray names;
    for (const auto& row : toolLayoutNames)
        names.add (row.name);
    return names;
}

bool isEffectivelyEnabled (const juce::Component& component)
{
    // The framework keeps each component's own flag private; isEnabled already folds in
    // every ancestor's.
    return component.isEnabled();
}

bool isLayoutDisabledForWidget (const juce::String& widgetId, const CorvaneAudioProcessor& processor,
                                const std::optional<sablor::ChannelLayoutInfo>& layout)
{
    // Type and channel count are kept apart because without a given layout they come from two
    // sources, the bus layout and the main bus, which need not agree.
    sablor::ChannelLayoutInfo info;
    int channels = 0;

    if (layout.has_value())
    {
        info = *layout;
        channels = layout->numChannels;
    }
    else
    {
        // The audio thread owns the full description; its type is published atomically.
        info = sablor::makeChannelLayoutInfo (processor.getOutputBusLayout().getCurrentLayoutType());
        channels = processor.getMainBusNumOutputChannels();
    }

    // Either sign of a narrow output is enough. With the type at quad but only 2 channels on the
    // main bus, narrow is true and a "width_y" widget counts as disabled.
    const bool narrow = info.layoutType == (int32_t) sablor::ChannelLayoutType::stereo || channels <= 2;
    // Height in the layout type alone does not do: on a bus of 2 channels a "width_z" widget is
    // disabled even if the type has height.
    const bool heightCapable = info.hasHeight && channels > 2;

    return (widgetId.contains ("width_y") && narrow) || (widgetId.contains ("width_z") && ! heightCapable);
}

//==============================================================================
juce::TabbedComponent* findFirstTabbedComponent (juce::Component& root)
{
    return searchBelow<juce::TabbedComponent> (root, [] (juce::Component& c) { return dynamic_cast<juce::TabbedComponent*> (&c); });
}

juce::TabbedComponent* findTabbedComponentWithTab (juce::Component& root, const juce::String& tabName)
{
    // Sees only what is in the tree now, so a set nested in a page of a JUCE tab set that is not
    // shown is missed; collectJuceTabSets reaches those. A set without the wanted tab does not end
    // the search, which goes on into its children.
    return searchBelow<juce::TabbedComponent> (root, [&] (juce::Component& c) -> juce::TabbedComponent*
    {
        auto* tabs = dynamic_cast<juce::TabbedComponent*> (&c);
        return tabs != nullptr && findTabIndex (*tabs, tabName) >= 0 ? tabs : nullptr;
    });
}

TabbedContainerWidget* findTabContainerWithTab (juce::Component& root, const juce::String& tabId)
{
    return searchBelow<TabbedContainerWidget> (root, [&] (juce::Component& c) -> TabbedContainerWidget*
    {
        auto* tabs = dynamic_cast<TabbedContainerWidget*> (&c);
        return tabs != nullptr && findTabIndex (*tabs, tabId) >= 0 ? tabs : nullptr;
    });
}

int findTabIndex (juce::TabbedComponent& tabs, const juce::String& tabName)
{
    const auto names = tabs.getTabNames();
    // With tabs "Main" and "Mod", "mod" gives 1. The first match wins, so a later tab whose name
    // differs only in case cannot be reached by name.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (tabName))
            return i;
    return -1;
}

int findTabIndex (const TabbedContainerWidget& tabs, const juce::String& tabId)
{
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (tabs.getTabName (i).equalsIgnoreCase (tabId))
            return i;
    return -1;
}

void collectJuceTabSets (juce::Component& root, juce::TabbedComponent* enclosing, const juce::String& enclosingTabName,
                         std::vector<JuceTabSet>& out)
{
    // Appends to out without clearing it. A caller that starts inside a tab page passes that
    // page's set and name, so the sets found there are linked to it; the root itself is not
    // tested.
    for (auto* child : root.getChildren())
        visitForTabSets (*child, enclosing, enclosingTabName, out);
}

std::vector<JuceTabSet> collectJuceTabSets (juce::Component& root)
{
    std::vector<JuceTabSet> sets;
    collectJuceTabSets (root, nullptr, {}, sets);
    return sets;
}

std::vector<TabbedContainerWidget*> collectTabContainers (juce::Component& root)
{
    std::vector<TabbedContainerWidget*> containers;
    // The test records each container and then returns null, so the walk never stops early and
    // containers nested in others are collected too. The search result is null by design and is
    // ignored.
    searchBelow<TabbedContainerWidget> (root, [&] (juce::Component& c) -> TabbedContainerWidget*
    {
        if (auto* tabs = dynamic_cast<TabbedContainerWidget*> (&c))
            containers.push_back (tabs);
        return nullptr;
    });
    return containers;
}
}
