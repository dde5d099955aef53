/*
 * Calls the tab handlers directly with JSON requests and compares each reply, or its error text,
 * with an exact expectation. Two kinds of tabs take part: the JUCE set mainTabs with nestedTabs
 * inside it, and TabbedContainerWidget containers that are reached by an id such as shown_tabs.
 * Both come from the fixture, and the current index is read back after a call to see what it
 * really changed. Steps within a test build on one another, because the selected tabs carry over
 * from one call to the next.
 */
#include "automation/TabTools.h"

#include "automation/WidgetToolFixture.h"

#include <gtest/gtest.h>

namespace tabtoolstest
{
class TabTools : public widgettoolfixture::WidgetToolFixture
{
protected:
    // The cast to a reference throws std::bad_cast when the component is of another type, so a
    // wrong fixture fails the test at once.
    TabbedContainerWidget& shown() { return dynamic_cast<TabbedContainerWidget&> (*shownToolkitTabs); }
};

TEST_F (TabTools, SetTabAndNestedTabCheckInOrderAndKeepTheParentSwitch)
{
    using namespace tabtools;
    // Tab 2 is made current first so that the default shows: a request without an index selects
    // tab 0.
    mainTabs.setCurrentTabIndex (2);
    auto reply = call (handleSetTab, "{}");
    EXPECT_EQ (keys (reply), "success,index,tab_name,num_tabs");
    EXPECT_EQ (reply["tab_name"].toString(), "Alpha");
    EXPECT_EQ ((int) reply["num_tabs"], 4);
    EXPECT_EQ (mainTabs.getCurrentTabIndex(), 0);
    // Four tabs allow the indices 0 to 3, so -1 and 4 are the nearest values outside each end.
    EXPECT_EQ (error (call (handleSetTab, R"({"index": -1})")), "Tab index out of range: -1");
    EXPECT_EQ (error (call (handleSetTab, R"({"index": 4})")), "Tab index out of range: 4");
    EXPECT_EQ (call (handleSetTab, R"({"index": 3})")["tab_name"].toString(), "BETA");

    // The parent index is checked before anything moves, so tab 3 from the call before stays
    // current.
    EXPECT_EQ (error (call (handleSetNestedTab, R"({"parent_tab": 9})")), "Parent tab index out of range: 9");
    EXPECT_EQ (mainTabs.getCurrentTabIndex(), 3);
    // A valid parent is switched to before its content is searched, which is why tab 2 is current
    // after the error.
    EXPECT_EQ (error (call (handleSetNestedTab, R"({"parent_tab": 2})")), "Nested tabbed component not found");
    EXPECT_EQ (mainTabs.getCurrentTabIndex(), 2);
    // The nested set has two tabs, so 2 is the first index past its end and the nested selection
    // stays at 0.
    EXPECT_EQ (error (call (handleSetNestedTab, R"({"parent_tab": 1, "nested_index": 2})")), "Nested tab index out of range: 2");
    EXPECT_EQ (mainTabs.getCurrentTabIndex(), 1); // the parent switch stays
    EXPECT_EQ (nestedTabs.getCurrentTabIndex(), 0);

    reply = call (handleSetNestedTab, R"({"parent_tab": 1, "nested_index": 1})");
    EXPECT_EQ (keys (reply), "success,parent_tab,nested_index,tab_name,num_tabs");
    EXPECT_EQ (reply["tab_name"].toString(), "Other");
    EXPECT_EQ ((int) reply["num_tabs"], 2);
    EXPECT_EQ (nestedTabs.getCurrentTabIndex(), 1);

    // A null content component makes a tab that exists but holds nothing. It lands at index 4,
    // passes the range check and so reaches the separate error for missing content.
    mainTabs.addTab ("Empty", juce::Colours::black, nullptr, false);
    EXPECT_EQ (error (call (handleSetNestedTab, R"({"parent_tab": 4})")), "Parent tab content not found");

    // Removing the child does not delete it. The handlers search below the editor, so both now
    // fail at their first step.
    editor->removeChildComponent (&mainTabs);
    EXPECT_EQ (error (call (handleSetTab, "{}")), "Main tabbed component not found");
    EXPECT_EQ (error (call (handleSetNestedTab, "{}")), "Main tabbed component not found");
}

TEST_F (TabTools, SelectTabChecksInOrderAndPrefersTheIndex)
{
    using tabtools::handleSelectTab;
    // Counts the runs of the callback, to prove that refused requests select nothing.
    int changes = 0;
    shown().onTabChanged = [&] (int) { ++changes; };

    struct Case { const char* request; const char* error; };
    // An empty tab_name counts as missing. The index -2 is refused although a valid name comes
    // with it, so a bad index does not fall back to the name.
    const Case failures[] = {
        { R"({"tab_name": "one"})", "Missing container_id" },
        { R"({"container_id": "shown_tabs", "tab_name": ""})", "Missing tab_name" },
        { R"({"container_id": "nope", "tab_name": "one"})", "Container not found: nope" },
        { R"({"container_id": "clash.on", "tab_name": "one"})", "Widget is not a tabbed container: clash.on" },
        { R"({"container_id": "shown_tabs", "tab_index": 3})", "Tab index out of range: 3" },
        { R"({"container_id": "shown_tabs", "tab_index": -2, "tab_name": "one"})", "Tab index out of range: -2" },
        { R"({"container_id": "shown_tabs", "tab_name": "delta"})", "Tab not found: delta in container: shown_tabs" },
    };
    for (const auto& f : failures)
        EXPECT_EQ (error (call (handleSelectTab, f.request)), f.error) << f.request;
    EXPECT_EQ (changes, 0);

    // Names match in any letter case, and the reply gives the tab's own spelling.
    auto reply = call (handleSelectTab, R"({"container_id": "shown_tabs", "tab_name": "GAMMA"})");
    EXPECT_EQ (keys (reply), "success,container_id,tab_name,tab_index,num_tabs");
    EXPECT_EQ (reply["tab_name"].toString(), "Gamma");
    EXPECT_EQ ((int) reply["tab_index"], 2);
    EXPECT_EQ ((int) reply["num_tabs"], 3);
    EXPECT_EQ (shown().getCurrentTab(), 2);

    // With both given the index decides: 1 selects Beta, where the name would have led to 2.
    reply = call (handleSelectTab, R"({"container_id": "shown_tabs", "tab_name": "gamma", "tab_index": 1})");
    EXPECT_EQ (reply["tab_name"].toString(), "Beta");
    // A null index still counts as given and reads as 0, so no name is asked for.
    reply = call (handleSelectTab, R"({"container_id": "shown_tabs", "tab_index": null})");
    EXPECT_EQ ((int) reply["tab_index"], 0);
    EXPECT_EQ (shown().getCurrentTab(), 0);
    // The selections went to 2, 1 and 0, each a real change, hence three callbacks.
    EXPECT_EQ (changes, 3);
}

TEST_F (TabTools, SelectTabByNamePrefersJuceSetsAndSkipsHiddenTabs)
{
    using tabtools::handleSelectTabByName;
    EXPECT_EQ (error (call (handleSelectTabByName, "{}")), "Missing name parameter");

    // Both kinds have a "Beta": the JUCE set wins, first matching tab.
    auto reply = call (handleSelectTabByName, R"({"name": "beta"})");
    EXPECT_EQ (keys (reply), "success,tab_name,tab_index,num_tabs");
    EXPECT_EQ (reply["tab_name"].toString(), "Beta");
    EXPECT_EQ ((int) reply["tab_index"], 1);
    // Four is the size of the JUCE set; the toolkit container has three tabs and keeps its first.
    EXPECT_EQ ((int) reply["num_tabs"], 4);
    EXPECT_EQ (mainTabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (shown().getCurrentTab(), 0);

    // No JUCE tab has this name, so the search goes on to the toolkit containers.
    reply = call (handleSelectTabByName, R"({"name": "GAMMA"})");
    EXPECT_EQ (reply["tab_name"].toString(), "Gamma");
    EXPECT_EQ ((int) reply["num_tabs"], 3);
    EXPECT_EQ (shown().getCurrentTab(), 2);

    // Beta is shown now: its nested set and container are reachable, and a container in a
    // hidden toolkit tab always is.
    EXPECT_EQ (call (handleSelectTabByName, R"({"name": "other"})")["tab_name"].toString(), "Other");
    EXPECT_EQ (call (handleSelectTabByName, R"({"name": "first"})")["tab_name"].toString(), "first");
    EXPECT_EQ (call (handleSelectTabByName, R"({"name": "under"})")["tab_name"].toString(), "under");

    // Leaving Beta hides the nested set and the container that were found a moment ago.
    mainTabs.setCurrentTabIndex (0);
    EXPECT_EQ (error (call (handleSelectTabByName, R"({"name": "other"})")), "No tab found with name: other");
    EXPECT_EQ (error (call (handleSelectTabByName, R"({"name": "first"})")), "No tab found with name: first");
}

TEST_F (TabTools, ListTabsNamesNestedSetsAndReachableContainers)
{
    // Alpha is current here. The nested JUCE set is listed all the same, while the container with
    // the tab "first" is absent.
    const auto reply = call (tabtools::handleListTabs, "{}");
    EXPECT_EQ (keys (reply), "success,containers");
    const auto expected = juce::JSON::parse (R"([
  {"type": "juce", "level": "main", "current_index": 0, "tabs": [
    {"index": 0, "name": "Alpha"}, {"index": 1, "name": "Beta", "has_nested": true},
    {"index": 2, "name": "Beta", "has_nested": true}, {"index": 3, "name": "BETA"}]},
  {"type": "juce", "level": "nested", "parent": "Beta", "current_index": 0, "tabs": [
    {"index": 0, "name": "Inner"}, {"index": 1, "name": "Other"}]},
  {"type": "brisolde", "container_id": "shown_tabs", "current_index": 0, "tabs": [
    {"index": 0, "id": "One"}, {"index": 1, "id": "Beta"}, {"index": 2, "id": "Gamma"}]},
  {"type": "brisolde", "container_id": "shown_tabs.content_Beta", "current_index": 0, "tabs": [
    {"index": 0, "id": "under"}]}
])");
    // Both sides pass through the same formatter, so the layout of the literal is free, but the
    // order of containers, tabs and properties counts.
    EXPECT_EQ (juce::JSON::toString (reply["containers"], true), juce::JSON::toString (expected, true));

    WidgetToolFixture::editor->removeAllChildren();
    EXPECT_EQ (juce::JSON::toString (call (tabtools::handleListTabs, "{}"), true), R"({"success": true, "containers": []})");
}
} // namespace tabtoolstest
