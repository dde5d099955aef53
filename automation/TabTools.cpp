/*
 * Switches tabs and lists them for tool requests, over two kinds of tab holder: JUCE's
 * TabbedComponent and the toolkit's TabbedContainerWidget. Each handler reads its keys, looks the
 * holder up afresh in the editor, checks the index or name, switches, and reports the tab now
 * chosen with the number of tabs. JUCE sets are switched through selectJuceTab and toolkit
 * containers through setCurrentTab. The requests are checked before a switch, except that the
 * nested handler has to switch the parent first.
 */
#include "automation/TabTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "automation/WidgetLookup.h"
#include "ui/widgets/TabbedContainerWidget.h"

namespace tabtools
{
namespace
{
    /** As a click on the tab: the content is shown at once and the set's callbacks run. */
    void selectJuceTab (juce::TabbedComponent& tabs, int index)
    {
        // JUCE does nothing when the index is already current, so callers need not test for that.
        tabs.getTabbedButtonBar().setCurrentTabIndex (index, true);
    }

    // Used for both kinds of holder in handleSelectTabByName, so the reply has the same fields
    // whichever kind held the tab.
    juce::var switchedReply (const juce::String& tabName, int index, int numTabs)
    {
        auto* result = new juce::DynamicObject();
        result->setProperty ("success", true);
        result->setProperty ("tab_name", tabName);
        result->setProperty ("tab_index", index);
        result->setProperty ("num_tabs", numTabs);
        return juce::var (result);
    }

    // Tells whether a tab holds a further tab set by scanning the flat list for one that names it
    // as its place. Both the set and the tab name must match, since two sets may each have a tab
    // of the same name.
    bool hasNestedUnder (const std::vector<widgetlookup::JuceTabSet>& sets, const juce::TabbedComponent* tabs,
                         const juce::String& tabName)
    {
        for (const auto& set : sets)
            if (set.enclosing == tabs && set.enclosingTabName == tabName) // exact: case counts here
                return true;
        return false;
    }
}

void handleSetTab (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    // A missing index reads as 0, so such a request selects the first tab.
    const auto index = requestvalues::readInt (request, "index");
    auto* tabs = widgetlookup::findFirstTabbedComponent (commands.editor);
    if (tabs == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Main tabbed component not found"));
        return;
    }
    // Zero is accepted and negative numbers are not; a set with no tabs refuses every index.
    if (! juce::isPositiveAndBelow (index, tabs->getNumTabs()))
    {
        reply (CommandInterface::makeResponse (false, "Tab index out of range: " + juce::String (index)));
        return;
    }

    selectJuceTab (*tabs, index);

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("index", index);
    result->setProperty ("tab_name", tabs->getTabNames()[index]);
    result->setProperty ("num_tabs", tabs->getNumTabs());
    reply (juce::var (result));
}

// Works in two steps, first the outer tab and then the set inside its content. Missing keys read
// as 0, so an empty request aims at the first nested tab of the first parent tab.
void handleSetNestedTab (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    const auto parentIndex = requestvalues::readInt (request, "parent_tab");
    const auto nestedIndex = requestvalues::readInt (request, "nested_index");
    // Returns void, so "return fail (...)" sends the error and leaves the handler in one
    // statement.
    const auto fail = [&] (const juce::String& error) { reply (CommandInterface::makeResponse (false, error)); };

    auto* tabs = widgetlookup::findFirstTabbedComponent (commands.editor);
    if (tabs == nullptr)
        return fail ("Main tabbed component not found");
    if (! juce::isPositiveAndBelow (parentIndex, tabs->getNumTabs()))
        return fail ("Parent tab index out of range: " + juce::String (parentIndex));

    // The parent switch stays, whatever fails below.
    selectJuceTab (*tabs, parentIndex);

    // JUCE allows a tab without a content component, so null is possible even for a valid index.
    auto* content = tabs->getTabContentComponent (parentIndex);
    if (content == nullptr)
        return fail ("Parent tab content not found");

    // The search starts at the parent tab's content; started at the editor, it would meet the
    // outer set first.
    auto* nested = widgetlookup::findFirstTabbedComponent (*content);
    if (nested == nullptr)
        return fail ("Nested tabbed component not found");
    if (! juce::isPositiveAndBelow (nestedIndex, nested->getNumTabs()))
        return fail ("Nested tab index out of range: " + juce::String (nestedIndex));

    selectJuceTab (*nested, nestedIndex);

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("parent_tab", parentIndex);
    result->setProperty ("nested_index", nestedIndex);
    result->setProperty ("tab_name", nested->getTabNames()[nestedIndex]);
    result->setProperty ("num_tabs", nested->getNumTabs());
    reply (juce::var (result));
}

// Chooses a tab in one container, by index or by name. When tab_index is present it wins and
// tab_name is not looked at, even if the index turns out to be out of range.
void handleSelectTab (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    const auto containerId = requestvalues::readText (request, "container_id");
    const auto tabName = requestvalues::readText (request, "tab_name");
    // Presence is tested apart from the value, because a missing index would read as 0 and look
    // like a request for the first tab.
    const bool indexGiven = requestvalues::hasKey (request, "tab_index");
    const auto requestedIndex = indexGiven ? requestvalues::readInt (request, "tab_index") : -1;
    const auto fail = [&] (const juce::String& error) { reply (CommandInterface::makeResponse (false, error)); };

    if (containerId.isEmpty())
        return fail ("Missing container_id");
    if (! indexGiven && tabName.isEmpty())
        return fail ("Missing tab_name");

    auto* widget = widgetlookup::findWidget (commands, containerId);
    if (widget == nullptr)
        return fail ("Container not found: " + containerId);

    // An id can belong to any kind of widget, so the cast is what proves that this one has tabs.
    auto* tabs = dynamic_cast<TabbedContainerWidget*> (widget);
    if (tabs == nullptr)
        return fail ("Widget is not a tabbed container: " + containerId);

    int index = requestedIndex;
    if (indexGiven)
    {
        if (! juce::isPositiveAndBelow (index, tabs->getNumTabs()))
            return fail ("Tab index out of range: " + juce::String (index));
    }
    else
    {
        // A negative result means that no tab of this container matches the name.
        index = widgetlookup::findTabIndex (*tabs, tabName);
        if (index < 0)
            return fail ("Tab not found: " + tabName + " in container: " + containerId);
    }

    tabs->setCurrentTab (index);

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("container_id", containerId);
    // Read back from the container, so the reply names the tab even when the request gave only an
    // index.
    result->setProperty ("tab_name", tabs->getTabName (index));
    result->setProperty ("tab_index", index);
    result->setProperty ("num_tabs", tabs->getNumTabs());
    reply (juce::var (result));
}

// Needs only a tab name and takes the first holder that has it, so when several holders share a
// name the others cannot be reached this way.
void handleSelectTabByName (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    const auto name = requestvalues::readText (request, "name");
    if (name.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing name parameter"));
        return;
    }

    // JUCE tab sets anywhere in the tree come before any toolkit container.
    if (auto* tabs = widgetlookup::findTabbedComponentWithTab (commands.editor, name))
    {
        // The index is used unchecked: the finder has just returned this set for this name, which
        // holds as long as both lookups compare names alike.
        const auto index = widgetlookup::findTabIndex (*tabs, name);
        selectJuceTab (*tabs, index);
        reply (switchedReply (tabs->getTabNames()[index], index, tabs->getNumTabs()));
        return;
    }

    if (auto* container = widgetlookup::findTabContainerWithTab (commands.editor, name))
    {
        const auto index = widgetlookup::findTabIndex (*container, name);
        container->setCurrentTab (index);
        reply (switchedReply (container->getTabName (index), index, container->getNumTabs()));
        return;
    }

    reply (CommandInterface::makeResponse (false, "No tab found with name: " + name));
}

// Builds one flat list, JUCE sets first and toolkit containers after them, with "type" telling
// them apart. Nesting of JUCE sets shows only through "level", "parent" and "has_nested".
void handleListTabs (CommandInterface& commands, const juce::var&, ReplyCallback reply)
{
    juce::Array<juce::var> containers;

    const auto sets = widgetlookup::collectJuceTabSets (commands.editor);
    for (const auto& set : sets)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("type", "juce");
        entry->setProperty ("level", set.enclosing != nullptr ? "nested" : "main");
        // Only a nested set has a "parent", which is the name of the tab around it and not an
        // index.
        if (set.enclosing != nullptr)
            entry->setProperty ("parent", set.enclosingTabName);
        entry->setProperty ("current_index", set.tabs->getCurrentTabIndex());

        juce::Array<juce::var> tabs;
        const auto names = set.tabs->getTabNames();
        for (int i = 0; i < names.size(); ++i)
        {
            auto* tab = new juce::DynamicObject();
            tab->setProperty ("index", i);
            tab->setProperty ("name", names[i]);
            // The key is left out when nothing is nested, so readers must take its absence as
            // false.
            if (hasNestedUnder (sets, set.tabs, names[i]))
                tab->setProperty ("has_nested", true);
            tabs.add (juce::var (tab));
        }
        entry->setProperty ("tabs", tabs);
        containers.add (juce::var (entry));
    }

    for (auto* container : widgetlookup::collectTabContainers (commands.editor))
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("type", "brisolde");
        entry->setProperty ("container_id", container->getQualifiedId());
        entry->setProperty ("current_index", container->getCurrentTab());

        juce::Array<juce::var> tabs;
        for (int i = 0; i < container->getNumTabs(); ++i)
        {
            auto* tab = new juce::DynamicObject();
            tab->setProperty ("index", i);
            // Toolkit tabs give their name under "id", where JUCE tabs use "name".
            tab->setProperty ("id", container->getTabName (i));
            tabs.add (juce::var (tab));
        }
        entry->setProperty ("tabs", tabs);
        containers.add (juce::var (entry));
    }

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("containers", containers);
    reply (juce::var (result));
}
}
