/*
 * Opens the real editor in a fresh home and calls the automation handlers directly, without a
 * socket client. Requests go in as JSON, and the replies are compared with the live component
 * tree, the widget registry and the parameter bindings. Much of it turns on which tab is shown: a
 * widget on another tab can still be looked up, but it has no place in the tree and is not
 * reported as visible. Tab and dot selections therefore have to precede the checks that depend on
 * them.
 */
#include "automation/BindingTools.h"
#include "automation/CommandInterface.h"
#include "automation/TabTools.h"
#include "automation/WidgetLookup.h"
#include "automation/WidgetTools.h"
#include "ui/surround/SharedSurroundTabComponent.h"

#include "automation/PipeTestSupport.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace editorwidgettoolstest
{
// Suits handlers that reply before they return: the callback writes to locals of this function,
// and the count of 1 catches a missing reply as well as a second one.
template <typename Handler>
juce::var call (CommandInterface& commands, Handler handler, const juce::String& requestJson)
{
    juce::var result;
    int replies = 0;
    handler (commands, juce::JSON::parse (requestJson), [&] (const juce::var& value) { result = value; ++replies; });
    EXPECT_EQ (replies, 1) << requestJson;
    return result;
}

TEST (EditorWidgetTools, TheRealEditorsTabsWiredWidgetsAndBindings)
{
    // Locals are destroyed in reverse order, so the scoped folder outlives the processor and the
    // editor created after it.
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    ASSERT_NE (editor->getCommandInterface(), nullptr);
    auto& commands = *editor->getCommandInterface();
    auto& mainTabs = *editor->getMainTabs();

    const auto listed = call (commands, tabtools::handleListTabs, "{}");
    const auto& main = listed["containers"][0];
    EXPECT_EQ (main["level"].toString(), "main");
    EXPECT_EQ (main["tabs"].size(), 6);
    EXPECT_EQ (main["tabs"][5]["name"].toString(), "Settings");
    // Nested tab components exist too, so the search has to meet the main tabs first.
    EXPECT_EQ (widgetlookup::findFirstTabbedComponent (*editor), &mainTabs);

    // The Settings tab is not shown: its content is outside the tree, and only the registry
    // reaches its widgets, by wire name or by qualified id.
    ASSERT_TRUE (call (commands, tabtools::handleSetTab, R"({"index": 0})")["success"]);
    auto* dial = widgetlookup::findWidget (commands, "pref_master_vol_dial");
    ASSERT_NE (dial, nullptr);
    EXPECT_FALSE (editor->isParentOf (dial));
    EXPECT_EQ (widgetlookup::findWidget (commands, dial->getQualifiedId()), dial);
    // This collection starts from the editor, so it misses the dial while its tab is not shown;
    // the same parameter lists the dial further down, after Settings is selected.
    EXPECT_EQ (bindingtools::collectParamBindings (*editor).count ("master_volume"), 0u);

    const auto state = call (commands, widgettools::handleGetWidgetState, R"({"widget_id": "pref_master_vol_dial"})");
    EXPECT_EQ (juce::JSON::toString (state["bound_param_ids"], true), R"(["master_volume"])");
    // The dial's value is not set here, so just the limits of its 270 degree sweep are checked.
    EXPECT_GE ((double) state["current_angle"], -135.0);
    EXPECT_LE ((double) state["current_angle"], 135.0);

    // The name matches regardless of case, and the reply gives the tab's own spelling.
    const auto selected = call (commands, tabtools::handleSelectTabByName, R"({"name": "SETTINGS"})");
    EXPECT_EQ (selected["tab_name"].toString(), "Settings");
    EXPECT_TRUE (editor->isParentOf (dial));
    const auto bindings = call (commands, bindingtools::handleGetParamBindings, R"({"param_id": "master_volume"})");
    EXPECT_TRUE (bindings["bindings"].getArray()->contains (dial->getQualifiedId())) << juce::JSON::toString (bindings);

    const auto tree = call (commands, widgettools::handleDumpComponentTree, R"({"widget_id": "pref_master_vol_dial", "max_depth": 0})");
    // The prefix stops inside the visible bracket, so whatever follows "true" is left open.
    EXPECT_TRUE (tree["tree"].toString().startsWith ("- " + dial->getQualifiedId() + " [wire=pref_master_vol_dial] [visible=true"))
        << tree["tree"].toString();
}

// What the state tools report is what the user meets: a toggle is bound like any control, and
// a widget on a tab not shown is not visible.
TEST (EditorWidgetTools, TogglesAreBoundAndWidgetsOfHiddenPagesAreNotVisible)
{
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ProcessorInFreshHome fixture;
    fixture.processor.prepareToPlay (48000.0, 256); // the panner's dots come with the engine
    auto editor = fixture.openEditor();
    auto& commands = *editor->getCommandInterface();
    // Requires success first, because an unknown wire name would otherwise read as false and pass
    // for a hidden widget.
    const auto visible = [&] (const char* wire)
    {
        const auto state = call (commands, widgettools::handleGetWidgetState, juce::String (R"({"widget_id": ")") + wire + "\"}");
        EXPECT_TRUE ((bool) state["success"]) << wire;
        return (bool) state["visible"];
    };

    ASSERT_TRUE (call (commands, tabtools::handleSelectTabByName, R"({"name": "Editor"})")["success"]);
    auto* toggle = widgetlookup::findWidget (commands, "ss_layer_editor_send_a_post_filter_toggle");
    ASSERT_NE (toggle, nullptr);
    const auto bindings = call (commands, bindingtools::handleGetParamBindings,
                                R"({"param_id": "selected_layer_delay_a_post_filter"})");
    EXPECT_EQ (bindings["primary"].toString(), toggle->getQualifiedId()) << juce::JSON::toString (bindings);
    // Without a param_id, "bindings" is an object keyed by parameter id; with one, as in the test
    // above, it is an array of widget ids.
    const auto all = call (commands, bindingtools::handleGetParamBindings, "{}");
    EXPECT_TRUE (all["bindings"].hasProperty ("selected_delay_sync")) << "the delay editor's sync toggle";
    const auto state = call (commands, widgettools::handleGetWidgetState,
                             R"({"widget_id": "ss_layer_editor_send_a_post_filter_toggle"})");
    EXPECT_EQ (juce::JSON::toString (state["bound_param_ids"], true), R"(["selected_layer_delay_a_post_filter"])");

    // The delay editor stands where the layer editor was: the layer editor's controls are hidden.
    EXPECT_TRUE (visible ("ss_layer_editor_coarse_dial"));
    EXPECT_FALSE (visible ("ss_delay_time_dial"));
    editor->getSurroundTab()->selectSurroundDot (true, 1);
    // Fatal on purpose: the visibility checks below mean nothing unless the delay is really
    // selected.
    ASSERT_EQ (editor->getSurroundTab()->getSelectedDelay(), 1);
    EXPECT_FALSE (visible ("ss_layer_editor_coarse_dial"));
    EXPECT_TRUE (visible ("ss_delay_time_dial"));

    // The Settings tab is not shown.
    EXPECT_FALSE (visible ("pref_master_vol_dial"));
    ASSERT_TRUE (call (commands, tabtools::handleSelectTabByName, R"({"name": "Settings"})")["success"]);
    EXPECT_TRUE (visible ("pref_master_vol_dial"));
    // The delay is still selected, but its dial now counts as hidden because the whole tab has
    // left the screen.
    EXPECT_FALSE (visible ("ss_delay_time_dial"));
}
} // namespace editorwidgettoolstest
