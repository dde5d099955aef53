/*
 * Drives one standalone program from start to quit through named requests and checks the JSON
 * replies. The steps share that program's state, so their order counts: the sine file must exist
 * before it is loaded, the layer needs content before the render and the save, and it is emptied
 * before the saved file is read back. Replies that later steps depend on are asserted, which ends
 * the test at once; the others are expected, so the session still runs on to its quit request.
 */
#include "automation/StandaloneSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace layertoolssessiontest
{
// Half a second of a 440 Hz sine at half scale: 22050 samples at 44100 Hz, mono, 16 bit. The
// assertion inside returns from this helper alone, so a failed writer doesn't stop the calling
// test at this point.
void writeSineWav (const juce::File& file)
{
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the pointer is let go here to avoid
    // a double delete. Before the null check this would leak the stream whenever no writer was
    // made.
    stream.release();
    juce::AudioBuffer<float> sine (1, 22050);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));
    writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples());
}

// Without an audio device: a file loaded into a layer sounds in an offline render, survives a
// layer file round trip, and the Editor tab's selection answers over the socket.
TEST (LayerToolsSession, ALoadedLayerSoundsOfflineAndRoundTripsThroughALayerFile)
{
    // Captures land in the program's working folder.
    standalonesession::StandaloneSession program ({}, { { "FELLMOOR_CAPTURE_DIR", "." } });
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();
    // The writer is destroyed when the helper returns, which completes the WAV header, so the
    // program finds a finished file.
    writeSineWav (program.workingFolder().getChildFile ("tone.wav"));

    auto reply = program.request ("load_wav", { { "file", "tone.wav" }, { "layer", 1 } });
    ASSERT_TRUE (reply["success"]) << program.lastError << juce::JSON::toString (reply);
    ASSERT_TRUE (program.request ("get_layer_content", { { "layer", 1 } })["has_content"]) << program.log();

    // The render needs something playing. If the note request is refused, latched play is tried
    // instead, and one of the two has to succeed.
    reply = program.request ("trigger_note", { { "note", 60 }, { "on", true } });
    if (! reply["success"])
        reply = program.request ("click_play", { { "latched", true } });
    ASSERT_TRUE (reply["success"]);

    // The blocks must add up to at least the captured length: 40 blocks cover 4096 samples once a
    // block holds 103 or more.
    reply = program.request ("render_audio_blocks", { { "blocks", 40 }, { "capture_output_samples", 4096 } });
    ASSERT_TRUE (reply["success"]) << juce::JSON::toString (reply);
    const auto peak = (double) reply["peak_l"];
    // Infinity would pass the greater-than-zero check below, so finiteness is tested separately.
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.0);
    ASSERT_GE (reply["channel_samples"].size(), 1);
    // getArray gives null when the value isn't an array, hence the assertion before the size is
    // read.
    const auto* first = reply["channel_samples"][0].getArray();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->size(), 4096);

    reply = program.request ("save_layer", { { "layer", 1 }, { "path", "a.wav" } });
    EXPECT_TRUE (reply["success"]) << juce::JSON::toString (reply);
    // The request named a.wav, but the layer file is written with its own extension, and the reply
    // carries the full path of the file really written.
    const auto layerFile = program.workingFolder().getChildFile ("a.cvl");
    EXPECT_EQ (reply["path"].toString(), layerFile.getFullPathName());
    EXPECT_TRUE (layerFile.existsAsFile());

    // Emptying the layer first means the content seen after the load can come from the file alone.
    program.request ("click_new", { { "layer", 1 } });
    EXPECT_FALSE (program.request ("get_layer_content", { { "layer", 1 } })["has_content"]);
    reply = program.request ("load_layer", { { "layer", 1 }, { "path", "a.cvl" } });
    EXPECT_TRUE (reply["success"]) << juce::JSON::toString (reply);
    EXPECT_TRUE (program.request ("get_layer_content", { { "layer", 1 } })["has_content"]);

    reply = program.request ("select_shared_surround_target", { { "kind", "delay" }, { "index", 2 } });
    EXPECT_EQ ((int) reply["dot_index"], 9) << juce::JSON::toString (reply);
    // Asking again with a separate request shows that the selection was kept by the program and
    // not just echoed in the first reply.
    EXPECT_EQ ((int) program.request ("get_shared_surround_selection")["selected_delay"], 2);

    // The Editor tab shows delay b's editor.
    EXPECT_TRUE (program.request ("select_tab_by_name", { { "name", "Editor" } })["success"]);
    reply = program.request ("capture_render", { { "filename", "editor-delay-b.png" } });
    EXPECT_TRUE (reply["success"]) << juce::JSON::toString (reply);
    // The picture is looked up at the path the reply gives. The test checks that it exists, not
    // what it shows.
    const juce::File shot (reply["output_path"].toString());
    EXPECT_TRUE (shot.existsAsFile());
    const auto kept = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("editor-delay-b.png");
    shot.copyFileTo (kept);
    std::cout << "saved " << kept.getFullPathName() << std::endl;

    program.request ("quit");
    // An empty optional is unequal to one holding 0, so this passes on nothing but a reported exit
    // code of 0.
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}
} // namespace layertoolssessiontest
