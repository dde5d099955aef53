#include "automation/StandaloneSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace instancetoolssessiontest
{
TEST (InstanceToolsSession, LearnSaveClearLoadThePickerAndAReportWhileTheMessageThreadSleeps)
{
    standalonesession::StandaloneSession program;
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();

    const auto volume = [&] { return (double) program.request ("get_parameter", { { "id", "master_volume" } })["value"]; };

    ASSERT_TRUE ((bool) program.request ("midi_learn_start", { { "param_id", "master_volume" } })["success"]);
    ASSERT_TRUE ((bool) program.request ("send_midi_cc", { { "cc", 7 }, { "value", 100 } })["success"]);
    EXPECT_EQ ((int) program.request ("midi_learn_get_assignment", { { "param_id", "master_volume" } })["cc"], 7);

    // The learned controller's value reaches the parameter through the next update.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::abs (volume() - 100.0 / 127.0) > 1.0e-5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_NEAR (volume(), 100.0 / 127.0, 1.0e-5);

    ASSERT_TRUE ((bool) program.request ("set_parameter", { { "id", "master_volume" }, { "value", 0.3 } })["success"]);
    const auto saved = program.request ("midi_learn_save_all", { { "file", "learned" } });
    EXPECT_EQ (saved["file"].toString(), program.workingFolder().getChildFile ("learned.midimap").getFullPathName());
    EXPECT_EQ ((int) saved["num_mappings"], 1);

    program.request ("midi_learn_clear_all");
    EXPECT_FALSE ((bool) program.request ("midi_learn_get_assignment", { { "param_id", "master_volume" } })["assigned"]);

    EXPECT_EQ ((int) program.request ("midi_learn_load_all", { { "file", "learned.midimap" } })["num_mappings"], 1);
    EXPECT_EQ ((int) program.request ("midi_learn_get_assignment", { { "param_id", "master_volume" } })["cc"], 7);
    EXPECT_NEAR (volume(), 0.3, 1.0e-6);

    // The standalone program's picker lives in its Audio/MIDI settings dialog.
    EXPECT_EQ (juce::JSON::toString (program.request ("get_output_format_picker")["picker"], true), R"({"open": false})");
    EXPECT_EQ (program.request ("show_audio_settings")["message"].toString(), "Audio settings requested");
    auto picker = program.request ("get_output_format_picker")["picker"];
    for (int i = 0; i < 300 && ! (bool) picker["open"]; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        picker = program.request ("get_output_format_picker")["picker"];
    }
    EXPECT_TRUE ((bool) picker["open"]) << juce::JSON::toString (picker);
    EXPECT_TRUE (picker["items"].isArray());

    // A wait longer than the pipe's patience: its client gets the time-out reply, and the
    // instance report is answered at once although the message thread still sleeps.
    auto waiting = std::async (std::launch::async, [&] { return program.request ("wait", { { "milliseconds", 30000 } }, 20000); });
    const auto waitReply = waiting.get();
    EXPECT_FALSE ((bool) waitReply["success"]);
    EXPECT_TRUE (waitReply["error"].toString().startsWith ("Timed out")) << program.lastError;

    // The message thread sleeps some 20 s more: a reply within the 5 s limit came from the pipe thread.
    const auto info = program.request ("get_instance_info", {}, 5000);
    EXPECT_TRUE ((bool) info["success"]) << program.lastError;
    EXPECT_TRUE (info["process_id"].isString());
    EXPECT_EQ (info["wrapper_type"].toString(), "Standalone");
}
} // namespace instancetoolssessiontest
