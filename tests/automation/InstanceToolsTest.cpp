/*
 * Checks the reports on a plug-in instance, its buses and its output layout, and the requests that
 * change that layout or open dialogs. Reports enter through the pipe thread's entry point, while
 * the other tools are called as handlers on the fixture. Two tests cover concurrency: reports read
 * during layout changes, and a report answered while the message thread sleeps. The dialog tests
 * swap the shared settings opener and put it back afterwards. A final test builds its own
 * processor, marked as standalone, around a bare component.
 */
#include "automation/InstanceTools.h"
#include "automation/ToolTestSupport.h"
#include "automation/pipe-client/PipeClient.h"
#include "common/platform/ProcessPresence.h"
#include "engine/ChannelLayouts.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "support/MessagePump.h"
#include "processor/OutputBusLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace instancetoolstest
{
class InstanceToolsTest : public tooltestsupport::ToolFixture
{
protected:
    // The 500 is the pipe's patience in milliseconds; the test with the sleeping message thread
    // relies on it being shorter than its wait of 1500.
    InstanceToolsTest() : ToolFixture (500) {}

    // Calls the pipe thread's entry point from the test's own thread and expects the reply before
    // it returns. Without a reply the result stays void, and the checks on its fields fail. The
    // command is pasted into the JSON unescaped, so pass plain names.
    juce::var onPipeThread (const juce::String& command)
    {
        juce::var result;
        ci->executeOnPipeThread ("{\"command\": \"" + command + "\"}", [&] (const juce::var& value) { result = value; });
        return result;
    }

    // Replaces the first output bus and keeps the other buses as they are; the result tells
    // whether the processor took the layout.
    bool setMainOutput (const juce::AudioChannelSet& set)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = set;
        return processor.setBusesLayout (layout);
    }
};

TEST_F (InstanceToolsTest, ChannelSetObjects)
{
    using Set = juce::AudioChannelSet;
    // The default-constructed set stands for a disabled bus: it has no speakers and is reported as
    // discrete as well. Plain channels are named by number, so three of them give "1", "2" and
    // "3".
    const struct
    {
        Set set;
        const char* expected;
    } cases[] = {
        { Set::stereo(), R"({"channels": 2, "description": "Stereo", "is_discrete": false, "is_disabled": false, "speakers": ["L", "R"]})" },
        { Set(), R"({"channels": 0, "description": "Disabled", "is_discrete": true, "is_disabled": true, "speakers": []})" },
        { Set::discreteChannels (3), R"({"channels": 3, "description": "Discrete #3", "is_discrete": true, "is_disabled": false, "speakers": ["1", "2", "3"]})" },
        { sablor::createChannelSet5point0point4(),
          R"({"channels": 9, "description": "5.0.4 Surround", "is_discrete": false, "is_disabled": false, "speakers": ["L", "R", "C", "Ls", "Rs", "Tfl", "Tfr", "Trl", "Trr"]})" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (json (instancetools::describeChannelSet (c.set)), juce::String (c.expected));

    EXPECT_EQ (instancetools::channelSetDescription (sablor::createChannelSet5point0point2()), "5.0.2 Surround");
    EXPECT_EQ (instancetools::channelSetDescription (Set::create5point1()), "5.1 Surround");
}

TEST_F (InstanceToolsTest, PipeThreadReportsOfAStereoInstance)
{
    const auto negotiation = onPipeThread ("get_bus_negotiation");
    EXPECT_EQ (json (negotiation["main_output"]),
               R"({"channels": 2, "description": "Stereo", "is_discrete": false, "is_disabled": false, "speakers": ["L", "R"]})");
    EXPECT_EQ (json (negotiation["main_input"]), json (instancetools::describeChannelSet (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE ((bool) negotiation["maps_to_known_layout"]);
    EXPECT_EQ ((int) negotiation["engine_layout_channels"], 2);
    // Clients see "success" as the first property, so the order of the reply is checked and not
    // just its content.
    EXPECT_EQ (negotiation.getDynamicObject()->getProperties().getName (0).toString(), "success");

    const auto info = onPipeThread ("get_instance_info");
    EXPECT_EQ (info["pipe_name"].toString(), ci->getPipeName());
    // The comparison below would also pass for a number turned into text, so the type is checked
    // separately.
    EXPECT_TRUE (info["process_id"].isString());
    EXPECT_EQ (info["process_id"].toString(), juce::String (getCurrentProcessId()));
    EXPECT_EQ ((int) info["output_channels"], 2);
    EXPECT_EQ (info["output_layout"].toString(), "Stereo");
    EXPECT_EQ ((int) info["input_channels"], 2);

    const auto state = onPipeThread ("get_output_layout_state");
    EXPECT_EQ ((int) state["channel_count"], 2);
    EXPECT_TRUE ((bool) state["is_named_layout"]);
    EXPECT_FALSE ((bool) state["is_ambiguous"]);
    EXPECT_FALSE ((bool) state["would_prompt"]);
    // The expected count comes from the layout table itself, so adding a stereo-width layout there
    // does not break the test.
    EXPECT_EQ ((int) state["layouts_at_this_width"], sablor::countChannelLayoutsOfWidth (2));
}

TEST_F (InstanceToolsTest, PlainChannelsOfAnAmbiguousWidthWouldPrompt)
{
    ASSERT_TRUE (setMainOutput (juce::AudioChannelSet::discreteChannels (8)));

    auto state = onPipeThread ("get_output_layout_state");
    EXPECT_EQ ((int) state["channel_count"], 8);
    EXPECT_EQ (state["set_description"].toString(), "Discrete #8");
    EXPECT_TRUE ((bool) state["is_discrete"]);
    EXPECT_FALSE ((bool) state["is_named_layout"]);
    // Setting the bus directly to plain channels does not count as the host naming a layout;
    // together with the ambiguous width, that is why the user would be asked.
    EXPECT_FALSE ((bool) state["host_specified"]);
    EXPECT_TRUE ((bool) state["is_ambiguous"]);
    EXPECT_TRUE ((bool) state["would_prompt"]);

    // Once the user answered for this width, the prompt stays away.
    processor.getOutputBusLayout().setUserOutputLayoutBusWidth (8);
    state = onPipeThread ("get_output_layout_state");
    EXPECT_EQ ((int) state["resolved_for_count"], 8);
    EXPECT_FALSE ((bool) state["would_prompt"]);
}

TEST_F (InstanceToolsTest, RequestOutputLayout)
{
    // The accepted range is 1 to 12. The rows take the value just outside each end, and a missing
    // key gets the same refusal.
    for (const auto* text : { R"({"channels": 0})", R"({"channels": 13})", "{}" })
        EXPECT_EQ (json (call (instancetools::requestOutputLayout, text)), R"({"success": false, "error": "channels must be 1..12"})") << text;

    // The bus already carries the set asked for.
    auto reply = call (instancetools::requestOutputLayout, R"({"channels": 2})");
    // Adjacent literals join into one JSON text. Asking for the current set still counts as
    // honoured, with 2 channels before and after.
    EXPECT_EQ (json (reply), R"({"success": true, "requested_channels": 2, "requested_description": "Stereo", "plugin_accepts": true, )"
                             R"("set_layout_returned": true, "before_channels": 2, "before_description": "Stereo", "after_channels": 2, )"
                             R"("after_description": "Stereo", "host_honoured": true})");

    reply = call (instancetools::requestOutputLayout, R"({"channels": 6})");
    EXPECT_EQ ((int) reply["requested_channels"], 6);
    EXPECT_EQ (reply["requested_description"].toString(), "5.1 Surround");
    EXPECT_TRUE ((bool) reply["plugin_accepts"]);
    EXPECT_TRUE ((bool) reply["set_layout_returned"]);
    EXPECT_EQ ((int) reply["after_channels"], 6);
    EXPECT_TRUE ((bool) reply["host_honoured"]);
    // The processor must not be left suspended once the layout has changed.
    EXPECT_FALSE (processor.isSuspended());

    // The pipe thread sees the change at once, and the named set the request recorded.
    const auto negotiation = onPipeThread ("get_bus_negotiation");
    EXPECT_EQ ((int) negotiation["main_output"]["channels"], 6);
    // Unlike the direct bus change in the test above, a request through the tool marks the output
    // as specified by the host.
    EXPECT_TRUE ((bool) negotiation["host_specified_output"]);

    reply = call (instancetools::requestOutputLayout, R"({"channels": 9})");
    EXPECT_EQ (reply["requested_description"].toString(), "5.0.4 Surround");
    // The 6 comes from the previous request, so the order of these two requests matters.
    EXPECT_EQ (reply["before_channels"], juce::var (6));
}

TEST_F (InstanceToolsTest, SnapshotReadsWhileTheLayoutChanges)
{
    std::atomic<bool> done { false };
    std::thread changer ([&]
    {
        // The three sets differ in both width and name, so a report that mixed two of them, such
        // as 6 channels called "Stereo", matches none of the allowed pairs.
        const juce::AudioChannelSet sets[] = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(),
                                               juce::AudioChannelSet::discreteChannels (8) };
        for (int i = 0; i < 300; ++i)
            setMainOutput (sets[i % 3]);
        done = true;
    });

    int reads = 0;
    // Reads go on until the changer is done, and at least ten times even if it finishes first.
    while (! done || reads < 10)
    {
        const auto negotiation = onPipeThread ("get_bus_negotiation");
        const auto& output = negotiation["main_output"];
        const auto channels = (int) output["channels"];
        const auto description = output["description"].toString();

        ASSERT_TRUE ((channels == 2 && description == "Stereo") || (channels == 6 && description == "5.1 Surround")
                     || (channels == 8 && description == "Discrete #8"))
            << channels << " " << description;
        EXPECT_EQ (output["speakers"].size(), channels);

        const auto info = onPipeThread ("get_instance_info");
        // The layout may change between the two requests, so this width is checked by itself and
        // not against the one read above.
        EXPECT_TRUE ((int) info["output_channels"] == 2 || (int) info["output_channels"] == 6 || (int) info["output_channels"] == 8);
        ++reads;
    }

    changer.join();
}

TEST_F (InstanceToolsTest, PipeThreadAnswersWhileTheMessageThreadWaits)
{
    // Copied to a string here and captured by value, so the client thread never touches the
    // command interface.
    const auto path = ci->getPipeName().toStdString();

    // The message thread (this one) sleeps 1500 ms in the wait; the pipe gives up on it after
    // 500 ms and the next report is answered while it still sleeps (from the message thread it
    // would be the time-out reply).
    auto client = std::async (std::launch::async, [path]
    {
        // The client waits up to 5000 ms, longer than both the pipe's 500 and the sleep of 1500,
        // so the time-out seen is the pipe's reply and not the client giving up. The second
        // request is sent once the first has returned, about 1000 ms before the sleep ends.
        const auto waitResult = pipeclient::request (path, R"({"command": "wait", "milliseconds": 1500})", 5000);
        const auto infoResult = pipeclient::request (path, R"({"command": "get_instance_info"})", 5000);
        return std::make_pair (waitResult, infoResult);
    });

    // This thread has to pump messages, since the wait command runs on it; blocking in get() at
    // once would keep the command from starting. The zero-length wait merely polls the future.
    testsupport::pumpMessagesUntil ([&] { return client.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 8000);
    const auto [waitResult, infoResult] = client.get();

    // The exit code says that a reply arrived, even though the reply itself reports an error.
    ASSERT_EQ (waitResult.code, pipeclient::exitReply) << waitResult.error;
    EXPECT_EQ (pipetestsupport::parseJson (waitResult.reply)["error"].toString().substring (0, 9), "Timed out");
    ASSERT_EQ (infoResult.code, pipeclient::exitReply) << infoResult.error;
    EXPECT_TRUE ((bool) pipetestsupport::parseJson (infoResult.reply)["success"]);
}

TEST_F (InstanceToolsTest, StandaloneOnlyToolsInAnotherWrapper)
{
    EXPECT_EQ (json (call (instancetools::getOutputFormatPicker)),
               R"({"success": false, "error": "No output format picker in this build"})");

    bool opened = false;
    auto& opener = CorvaneAudioProcessorEditor::audioMidiSettingsOpener();
    // This takes a copy, as auto drops the reference; the shared opener can then be replaced and
    // restored.
    const auto saved = opener;
    opener = [&] { opened = true; };
    EXPECT_EQ (json (call (instancetools::showAudioSettings)), R"({"success": true, "message": "Audio settings requested"})");
    opener = saved;
    // In this wrapper the request is acknowledged but the opener is not called, unlike in the
    // standalone test below.
    EXPECT_FALSE (opened);

    EXPECT_FALSE ((bool) call (instancetools::openOutputFormatDialog)["success"]);
}

// The program without a window (headless with --automation) has no settings dialog to open.
TEST (InstanceToolsInTheProgram, AudioSettingsAnswerWhetherADialogCanOpen)
{
    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    // The type applies to the processor constructed next. It is set back right after, so that
    // processors created later in this test process are not taken for standalone ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    CorvaneAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    juce::Component editor;
    PresetBrowserModel model;
    std::string folder;
    WidgetWireRegistry registry;
    // Declared after everything it is given, so it is destroyed first. A bare component takes the
    // place of the editor.
    CommandInterface ci (editor, processor, model, folder, registry);
    const auto request = [&]
    {
        juce::var result;
        instancetools::showAudioSettings (ci, {}, [&] (const juce::var& value) { result = value; });
        return juce::JSON::toString (result, true);
    };

    auto& opener = CorvaneAudioProcessorEditor::audioMidiSettingsOpener();
    const auto saved = opener;
    // An empty opener is how a program without a settings dialog looks to the tool, which must
    // then answer with an error.
    opener = nullptr;
    EXPECT_EQ (request(), R"({"success": false, "error": "No Audio/MIDI settings dialog in this program"})");

    int opened = 0;
    opener = [&] { ++opened; };
    EXPECT_EQ (request(), R"({"success": true, "message": "Audio settings requested"})");
    opener = saved;
    // The count is read after a single request: the opener ran exactly once, and before the
    // handler returned.
    EXPECT_EQ (opened, 1);
}
} // namespace instancetoolstest
