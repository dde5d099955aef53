// The automation socket of a hosted instance, asked from outside as a test script would.

#include "HostedInstrument.h"
#include "automation/PipeTestSupport.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace vst3automationhosttest
{
/** One request on a fresh connection, from another thread while this one runs the loop. */
juce::var ask (const juce::String& path, const std::string& request)
{
    // The client blocks while it waits, so it gets a thread of its own. Path and request are
    // captured by value, so that thread holds no reference to the caller's arguments.
    auto pending = std::async (std::launch::async, [p = path, request]
    {
        pipetestsupport::RawClient client (p);
        std::string reply;
        // The first step that fails cuts the chain short and gives an empty reply. The read gives
        // up after 12 s, inside the 15 s that the other thread pumps.
        if (! client.isConnected() || ! client.send (pipetestsupport::frame (request)) || ! client.readFrame (reply, 12000))
            return std::string();
        return reply;
    });

    // A wait of zero seconds only looks at the future, so messages keep running between looks.
    testsupport::pumpMessagesUntil ([&] { return pending.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 15000);
    return pipetestsupport::parseJson (pending.get());
}

TEST (Vst3Automation, BusReportsAndALayoutRequestOfAHostedInstanceWithItsEditorOpen)
{
    // Both folders are declared before the instance, so they are destroyed after it.
    testsupport::ScopedUserDataFolder home;
    pipetestsupport::ScopedSocketFolder sockets;
    juce::VST3PluginFormat format;
    hostedinstrument::HostedInstrument instrument (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (instrument.ready());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instrument.plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    testsupport::pumpMessagesFor (100);

    const auto path = sockets.pathOf ("corvane");
    const auto negotiation = ask (path, R"({"command": "get_bus_negotiation"})");
    EXPECT_EQ (negotiation["wrapper_type"].toString(), "VST3");
    // The comparison is of text on one line, so the order of the keys counts as well as their
    // values.
    EXPECT_EQ (juce::JSON::toString (negotiation["main_output"], true),
               R"({"channels": 2, "description": "Stereo", "is_discrete": false, "is_disabled": false, "speakers": ["L", "R"]})");
    EXPECT_TRUE ((bool) negotiation["maps_to_known_layout"]);

    // The reply tells what happened, whatever the host made of the request.
    const auto request = ask (path, R"({"command": "request_output_layout", "channels": 6})");
    ASSERT_TRUE ((bool) request["success"]);
    EXPECT_EQ ((int) request["requested_channels"], 6);
    EXPECT_EQ (request["requested_description"].toString(), "5.1 Surround");
    EXPECT_TRUE ((bool) request["plugin_accepts"]);
    EXPECT_EQ ((int) request["before_channels"], 2);
    // Worked out from the reply's own after-state: if the layout stays at 2 channels this is
    // false, and host_honoured must be false too.
    const bool honoured = (int) request["after_channels"] == 6 && request["after_description"] == juce::var ("5.1 Surround");
    EXPECT_EQ ((bool) request["host_honoured"], honoured);

    const auto info = ask (path, R"({"command": "get_instance_info"})");
    EXPECT_EQ ((int) info["output_channels"], (int) request["after_channels"]);

    // Deleted by hand rather than at scope end, so messages still waiting can run while the
    // instance exists.
    editor.reset();
    testsupport::pumpMessagesFor (20);
}
} // namespace vst3automationhosttest
