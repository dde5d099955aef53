/*
 * Checks how binding ids are ordered, which widgets are reported for a parameter, and when the
 * wait-for-idle reply is sent. The handlers are called directly on the fixture's commands, and the
 * widgets are put into its editor, so the replies follow the component tree as it stands at the
 * call. The idle reply comes in a later message, so those tests pump the message loop.
 */
#include "automation/BindingTools.h"

#include "automation/WidgetToolFixture.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace bindingtoolstest
{
class BindingTools : public widgettoolfixture::WidgetToolFixture
{
};

TEST_F (BindingTools, OrderIsDepthThenText)
{
    // Depth is the number of dots: "z" has 0, "x.y" 1 and "a.b.c" 2, so "a.b.c" comes last
    // although its text sorts early. The empty id has depth 0 and sorts before "z", which gives
    // the leading bar; duplicates are kept.
    juce::StringArray ids { "x.y", "z", "b.a", "a.c", "a.b.c", "z", "" };
    bindingtools::orderBindingIds (ids);
    EXPECT_EQ (ids.joinIntoString ("|"), "|z|z|a.c|b.a|x.y|a.b.c");
}

TEST_F (BindingTools, BindingsComeFromTheLiveTreeOnly)
{
    using bindingtools::handleGetParamBindings;
    // The empty parameter id must not show up in any reply, while the id listed twice must name
    // its widget twice.
    widgettoolfixture::ListedBindingsWidget listed (*resolver, templates, "x.y", { "p.gain", "", "p.twice", "p.twice" });
    // Added last, yet it becomes the primary binding of "p.gain", because its id has no dot and
    // the primary is the first in order.
    widgettoolfixture::ListedBindingsWidget shallow (*resolver, templates, "z", { "p.gain" });
    editor->addAndMakeVisible (listed);
    editor->addAndMakeVisible (shallow);

    auto reply = call (handleGetParamBindings, R"({"param_id": "p.gain"})");
    EXPECT_EQ (juce::JSON::toString (reply, true),
               R"({"success": true, "param_id": "p.gain", "bindings": ["z", "clash.gain", "x.y"], "primary": "z"})");
    reply = call (handleGetParamBindings, R"({"param_id": "p.twice"})");
    EXPECT_EQ (juce::JSON::toString (reply["bindings"], true), R"(["x.y", "x.y"])");
    // An unknown parameter is not an error: the list is empty and the primary null.
    reply = call (handleGetParamBindings, R"({"param_id": "p.none"})");
    EXPECT_EQ (juce::JSON::toString (reply, true), R"({"success": true, "param_id": "p.none", "bindings": [], "primary": null})");

    // Widgets of a main tab not shown ("p.hidden" on the Alpha tab) are not counted; a toggle
    // is counted like any bound control.
    mainTabs.setCurrentTabIndex (1);
    reply = call (handleGetParamBindings, "{}");
    EXPECT_EQ (juce::JSON::toString (reply, true),
               R"({"success": true, "bindings": {"p.gain": {"widgets": ["z", "clash.gain", "x.y"], "primary": "z"}, )"
               R"("p.level": {"widgets": ["clash.level"], "primary": "clash.level"}, )"
               R"("p.on": {"widgets": ["clash.on"], "primary": "clash.on"}, )"
               R"("p.twice": {"widgets": ["x.y", "x.y"], "primary": "x.y"}}})");
    mainTabs.setCurrentTabIndex (0);
    // With the first tab shown again, its widget is found.
    EXPECT_EQ (call (handleGetParamBindings, R"({"param_id": "p.hidden"})")["primary"].toString(), "panel.inner.deep");

    editor->removeAllChildren();
    // An empty id is treated like a missing one and asks for the map of all parameters, which is
    // empty without widgets.
    EXPECT_EQ (juce::JSON::toString (call (handleGetParamBindings, R"({"param_id": ""})"), true),
               R"({"success": true, "bindings": {}})");
}

TEST_F (BindingTools, IdleRepliesAfterWhatWasPostedBefore)
{
    bool earlierRan = false;
    juce::MessageManager::callAsync ([&] { earlierRan = true; });

    juce::var reply;
    bool earlierRanFirst = false;
    bindingtools::handleWaitForIdle (*commands, {}, [&] (const juce::var& value)
    {
        reply = value;
        earlierRanFirst = earlierRan;
    });
    EXPECT_TRUE (reply.isVoid()); // not from inside the handler
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! reply.isVoid(); }, 2000));
    EXPECT_TRUE (earlierRanFirst);
    EXPECT_EQ (juce::JSON::toString (reply, true), R"({"success": true, "message": "idle"})");
}

TEST_F (BindingTools, IdleSendsNothingOnceTheEditorIsGone)
{
    int replies = 0;
    bindingtools::handleWaitForIdle (*commands, {}, [&] (const juce::var&) { ++replies; });
    // The reply is still pending when the commands and the editor are destroyed.
    commands.reset();
    editor.reset();

    bool drained = false;
    // Queued after the idle request, so once it has run the request has had its turn. Without it a
    // count of 0 would prove nothing.
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return drained; }, 2000));
    EXPECT_EQ (replies, 0);
}
} // namespace bindingtoolstest
