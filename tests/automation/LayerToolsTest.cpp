/*
 * Sends layer commands to a command interface in the same process and checks both the reply and
 * the processor state behind it. Requests and replies number the layers 1 to 8 while the processor
 * counts from 0 to 7, so layer 2 in a request is index 1 in a processor call. Replies are compared
 * down to the order of their keys and the wording of their errors, so a change to either breaks
 * these tests. GoogleTest builds a new fixture for each test, so recorded content, the copy mark
 * and the play setting don't carry over from one test to the next.
 */
#include "automation/CommandInterface.h"
#include "automation/LayerTools.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"
#include "automation/ToolRequests.h"
#include "support/LayerSignal.h"
#include "support/TestSupport.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace layertoolstest
{
// Switches the process-wide working folder for one scope and puts the old one back on exit, also
// when a failed assertion leaves the scope early.
struct ScopedWorkingFolder
{
    explicit ScopedWorkingFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }

    // Member initialisers run before the constructor body, so this holds the old folder by the
    // time the body changes it.
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};

/** The layer tools over a processor prepared at 44100 Hz, with a bare editor component. */
class LayerTools : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the command interface already exists when
    // the processor is prepared.
    LayerTools() { processor.prepareToPlay (44100.0, 512); }

    // Leaving out the second argument stands for a request without fields, which several tools
    // treat differently from a field holding null.
    juce::var run (const juce::String& command, juce::DynamicObject* keys = nullptr)
    {
        return toolrequests::dispatch (*ci, command, keys);
    }

    static juce::DynamicObject* keys (const toolrequests::Keys& entries) { return toolrequests::makeObject (entries); }

    static juce::String error (const juce::var& reply) { return reply["error"].toString(); }

    static juce::StringArray keyOrder (const juce::var& reply) { return toolrequests::keyOrder (reply); }

    // Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. An unknown id fails the test but returns from this helper only, so the
    // caller goes on.
    void setParameter (const juce::String& id, float plain)
    {
        auto* parameter = processor.getParameters().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** A mono 16-bit WAV of a 440 Hz sine. */
    juce::File writeSineWav (const juce::String& name, double seconds = 0.5)
    {
        const auto file = folder.get().getChildFile (name);
        // A JUCE file stream opens an existing file at its end, so an old file of this name would
        // otherwise be appended to.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        // ASSERT_NE needs a function returning void, and this one returns a file. The check
        // therefore records the failure and the early return below avoids the null writer; the
        // stream is still owned here then and gets freed.
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        // From here the writer deletes the stream, so the local pointer must give it up.
        stream.release();
        // The default 0.5 seconds gives 22050 samples; a fraction of a sample is cut off.
        juce::AudioBuffer<float> sine (1, (int) (44100.0 * seconds));
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));
        writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples());
        // The writer is destroyed on return and completes the header then, so the caller gets a
        // file that can be read at once.
        return file;
    }

    // Declaration order matters from here on. The user data and socket folders are set up before
    // the processor and the command interface are built, and destruction runs backwards, so the
    // command interface goes before the editor, processor, model and registry it was given.
    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    testsupport::TempFolder folder;
    CorvaneAudioProcessor processor;
    juce::Component editor;
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    std::unique_ptr<CommandInterface> ci = std::make_unique<CommandInterface> (editor, processor, model, dataFolder, registry);
};

// Runs eight ways of writing a layer number through five tools. Three values are accepted and five
// refused, which makes 25 refused requests and three accepted reads.
TEST_F (LayerTools, EveryToolReadsTheLayerNumberTheSameWay)
{
    EXPECT_EQ (invalidLayerMessage(), "Invalid layer (must be 1-8)");
    // Index 1 is layer 2 in requests. This one flag serves as the marker for the reads and for the
    // check that refusals changed nothing.
    processor.setLayerRecording (1, true);

    struct Case
    {
        // Used in failure messages, since the value itself may be null or a bool.
        const char* name;
        juce::var value;
        int layer; // 0: refused
    };
    // Numbers are cut, not rounded, so 2.9 means layer 2. Text is read as a number and true counts
    // as 1, while false and null come out as 0 and are refused like any other number outside 1 to
    // 8.
    const Case cases[] = { { "2.9", 2.9, 2 }, { "\"3\"", "3", 3 },   { "true", true, 1 },        { "0", 0, 0 },
                           { "9", 9, 0 },     { "false", false, 0 }, { "null", juce::var(), 0 }, { "-1", -1, 0 } };

    for (const auto& c : cases)
    {
        for (const auto* command : { "get_layer_recording", "set_layer_recording", "freeze_layer", "copy_layer", "click_new" })
        {
            // The other four tools would change the layer if the number were accepted, so valid
            // values go to the reading tool alone.
            if (c.layer != 0 && juce::String (command) != "get_layer_recording")
                continue;
            const auto reply = run (command, keys ({ { "layer", c.value } }));
            if (c.layer == 0)
            {
                EXPECT_FALSE ((bool) reply["success"]) << command << " " << c.name;
                EXPECT_EQ (error (reply), invalidLayerMessage()) << command << " " << c.name;
            }
            else
            {
                EXPECT_TRUE ((bool) reply["success"]) << c.name;
                EXPECT_EQ ((int) reply["layer"], c.layer) << c.name;
                // Only layer 2 was set recording, so a true here for 2.9 and false for "3" and
                // true shows which layer was really read.
                EXPECT_EQ ((bool) reply["recording"], c.layer == 2) << c.name;
            }
        }
    }

    // For these tools the layer is required, and leaving it out gets the same answer as a number
    // out of range.
    EXPECT_EQ (error (run ("get_layer_recording")), invalidLayerMessage());
    EXPECT_EQ (error (run ("paste_layer")), invalidLayerMessage());
    EXPECT_TRUE (processor.isLayerRecording (1)) << "no refused request acted";

    // An optional layer given as null is a layer given, and invalid.
    EXPECT_EQ (error (run ("get_layer_content", keys ({ { "layer", juce::var() } }))), invalidLayerMessage());
    EXPECT_EQ (error (run ("get_blur_node_sizes", keys ({ { "layer", juce::var() } }))), invalidLayerMessage());
    // Leaving the field out altogether asks for all eight layers.
    EXPECT_EQ (run ("get_layer_content")["layers"].size(), 8);
}

TEST_F (LayerTools, RecordingAndContentReplies)
{
    // juce::var converts the text "yes" to true, so the flag need not be a JSON bool.
    auto reply = run ("set_layer_recording", keys ({ { "layer", 4 }, { "recording", "yes" } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "recording" }));
    EXPECT_TRUE ((bool) reply["recording"]);
    EXPECT_TRUE (processor.isLayerRecording (3));

    // A null flag reads as off, so this stops the recording started above instead of leaving it
    // alone.
    reply = run ("set_layer_recording", keys ({ { "layer", 4 }, { "recording", juce::var() } }));
    EXPECT_FALSE ((bool) reply["recording"]);

    // This helper fills index 0 and no other layer, which the loop below confirms.
    testsupport::recordSineInLayerOne (processor, 512);
    reply = run ("get_layer_content", keys ({ { "layer", 1 } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "has_content", "empty" }));
    EXPECT_TRUE ((bool) reply["has_content"]);
    EXPECT_FALSE ((bool) reply["empty"]);

    const auto all = run ("get_layer_content")["layers"];
    ASSERT_EQ (all.size(), 8);
    // The list holds one entry per layer in rising order, numbered from 1, and "empty" is the
    // opposite of "has_content" in each.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ ((int) all[i]["layer"], i + 1);
        EXPECT_EQ ((bool) all[i]["has_content"], i == 0);
        EXPECT_EQ ((bool) all[i]["empty"], i != 0);
    }
}

// Follows the copy mark through its life: unset, set by a copy, used by two pastes, kept by New on
// another layer and cleared by New on its own.
TEST_F (LayerTools, CopyPasteAndNewShareTheMark)
{
    // A copy source of -1 means that no layer is marked.
    EXPECT_EQ ((int) run ("get_copy_source")["copy_source"], -1);
    EXPECT_EQ (error (run ("paste_layer", keys ({ { "layer", 2 } }))), "No copy source selected");
    // An empty layer can't be marked, so the refused copy must come before the recording below.
    EXPECT_EQ (error (run ("copy_layer", keys ({ { "layer", 1 } }))), "Layer 1 has no content to copy");

    testsupport::recordSineInLayerOne (processor, 512);
    EXPECT_EQ ((int) run ("copy_layer", keys ({ { "layer", 1 } }))["copy_source"], 1);
    // Refusing the paste leaves the mark in place, as the pastes that follow still use layer 1.
    EXPECT_EQ (error (run ("paste_layer", keys ({ { "layer", 1 } }))), "Cannot paste layer onto itself");

    // Two targets in a row show that a paste doesn't use up the mark.
    for (const int target : { 2, 5 })
    {
        const auto reply = run ("paste_layer", keys ({ { "layer", target } }));
        EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "source", "target" }));
        EXPECT_EQ ((int) reply["source"], 1);
        EXPECT_EQ ((int) reply["target"], target);
        EXPECT_TRUE (processor.layerHasContent (target - 1));
    }

    // New on another layer keeps the mark; New on the marked layer clears it.
    auto reply = run ("click_new", keys ({ { "layer", 2 } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer_recording" }));
    EXPECT_FALSE (processor.layerHasContent (1));
    EXPECT_EQ ((int) run ("get_copy_source")["copy_source"], 1);

    run ("click_new", keys ({ { "layer", 1 } }));
    EXPECT_FALSE (processor.layerHasContent (0));
    // With the mark gone, the next paste reports a missing source and doesn't copy an empty layer.
    EXPECT_EQ ((int) run ("get_copy_source")["copy_source"], -1);
    EXPECT_EQ (error (run ("paste_layer", keys ({ { "layer", 3 } }))), "No copy source selected");
}

TEST_F (LayerTools, FreezeAndLatchedRecordOnAnImpactLayerWithContent)
{
    // The mode belongs to layer 1 alone; layer 2 keeps its default and serves as the contrast
    // further down.
    setParameter ("content_mode_1", 1.0f);
    testsupport::recordSineInLayerOne (processor, 512);
    // Moved off its default after the recording, so that a later reset can be seen.
    setParameter ("coarse_tune_1", 5.0f);
    auto* coarse = processor.getParameters().getParameter ("coarse_tune_1");
    // If 5 happened to be the default, the reset check at the end would pass with nothing reset.
    ASSERT_NE (coarse->getValue(), coarse->getDefaultValue());

    // Asking for "freeze" false is asking for record mode. This layer stays frozen, and the reply
    // tells the state it is really in, with the error added as the last key.
    auto reply = run ("freeze_layer", keys ({ { "layer", 1 }, { "freeze", false } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "frozen", "recording", "error" }));
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_TRUE ((bool) reply["frozen"]);
    EXPECT_FALSE ((bool) reply["recording"]);
    EXPECT_EQ (error (reply), "Layer could not enter the requested transport mode");

    // The layer is frozen already, and asking for the state it is in counts as success. The reply
    // then has no error key.
    reply = run ("freeze_layer", keys ({ { "layer", 1 }, { "freeze", true } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "frozen", "recording" }));
    EXPECT_TRUE ((bool) reply["success"]);

    // A Blur layer enters record mode on a missing "freeze".
    reply = run ("freeze_layer", keys ({ { "layer", 2 } }));
    EXPECT_TRUE ((bool) reply["success"]);
    EXPECT_TRUE ((bool) reply["recording"]);
    EXPECT_FALSE ((bool) reply["frozen"]);

    // Success and recording are separate answers: the click is accepted although the layer doesn't
    // record afterwards.
    reply = run ("click_record", keys ({ { "layer", 1 }, { "latched", true } }));
    EXPECT_TRUE ((bool) reply["success"]);
    EXPECT_FALSE ((bool) reply["layer_recording"]);
    EXPECT_FLOAT_EQ (coarse->getValue(), coarse->getDefaultValue());
    // Selected layers are counted from 0 here, so this is layer 1, the one clicked.
    EXPECT_EQ (processor.getLayerBank().getSelectedLayer(), 0);
}

// The fixture wires no buttons, so a click without "latched" finds nothing to press. The latched
// click in the test above gets through under the same fixture.
TEST_F (LayerTools, RecordClickWithoutAWiredButtonIsRefused)
{
    const auto reply = run ("click_record", keys ({ { "layer", 3 } }));
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_EQ (error (reply), "Record button not found for layer 3");
    EXPECT_FALSE (processor.isLayerRecording (2));
}

TEST_F (LayerTools, PlayTogglesFromTheStoredSettingAndLatchesOnRequest)
{
    // A request without "latched" flips the stored setting, so the start value is fixed first: off
    // becomes on, then on becomes off.
    processor.setToolbarPlayEnabled (false);

    auto reply = run ("click_play");
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "latched" }));
    EXPECT_TRUE ((bool) reply["latched"]);
    EXPECT_TRUE (processor.getToolbarPlayEnabled());
    // The stored setting and the state held by the MIDI inputs are separate, and both must follow
    // the click.
    EXPECT_TRUE (processor.getMidiInputs().isToolbarPlayActive());

    EXPECT_FALSE ((bool) run ("click_play")["latched"]);
    EXPECT_FALSE (processor.getToolbarPlayEnabled());
    EXPECT_FALSE (processor.getMidiInputs().isToolbarPlayActive());

    // Sent twice because an explicit true sets the state: the second request must leave play on
    // where a toggle would turn it off.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE ((bool) run ("click_play", keys ({ { "latched", true } }))["latched"]);
        EXPECT_TRUE (processor.getMidiInputs().isToolbarPlayActive());
    }
    // A present null is false, not a toggle.
    EXPECT_FALSE ((bool) run ("click_play", keys ({ { "latched", juce::var() } }))["latched"]);
    EXPECT_FALSE (processor.getToolbarPlayEnabled());
}

TEST_F (LayerTools, NodeSizesExistOnlyForChannelZero)
{
    // No channel is given, which reads as channel 0, and naming a layer narrows the list to that
    // one entry.
    auto reply = run ("get_blur_node_sizes", keys ({ { "layer", 3 } }));
    ASSERT_EQ (reply["layers"].size(), 1);
    const auto entry = reply["layers"][0];
    EXPECT_EQ (keyOrder (entry),
               juce::StringArray ({ "layer", "length_multiplier", "transport_mode", "layer_mode", "start_position", "nodes" }));
    EXPECT_EQ ((int) entry["layer"], 3);
    EXPECT_EQ (entry["layer_mode"].toString(), "blur");
    ASSERT_EQ (entry["nodes"].size(), 8);
    for (int n = 0; n < 8; ++n)
    {
        const auto node = entry["nodes"][n];
        EXPECT_EQ ((int) node["node"], n);
        // Must be above zero, since the ratio below divides by it.
        EXPECT_GT ((int) node["maxAlloc"], 0);
        EXPECT_LE ((int) node["bufSize"], (int) node["maxAlloc"]);
        // The size is made a double before the division. With 300 of 400 that gives 0.75, where
        // whole numbers would give 0.
        EXPECT_DOUBLE_EQ ((double) node["ratio"], (double) (int) node["bufSize"] / (int) node["maxAlloc"]);
    }

    // Without a layer the reply lists all eight, and on another channel each keeps its entry with
    // an empty node list.
    reply = run ("get_blur_node_sizes", keys ({ { "channel", 1 } }));
    ASSERT_EQ (reply["layers"].size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ ((int) reply["layers"][i]["layer"], i + 1);
        // A juce::var that isn't an array also has size 0, so the type is checked separately from
        // the size.
        EXPECT_TRUE (reply["layers"][i]["nodes"].isArray());
        EXPECT_EQ (reply["layers"][i]["nodes"].size(), 0);
    }
}

TEST_F (LayerTools, LoadWavChecksInOrderAndLoadsAnyAudioFile)
{
    // Both fields are bad here and the path is the one reported, so the path is checked before the
    // layer. The next request shows that the layer is checked before the file is looked for.
    EXPECT_EQ (error (run ("load_wav", keys ({ { "file", "" }, { "layer", 0 } }))), "Missing file path");
    EXPECT_EQ (error (run ("load_wav", keys ({ { "file", "nowhere.wav" }, { "layer", 9 } }))), invalidLayerMessage());
    EXPECT_EQ (error (run ("load_wav", keys ({ { "file", "nowhere.wav" }, { "layer", 1 } }))), "File not found: nowhere.wav");
    EXPECT_EQ (error (run ("load_wav", keys ({ { "file", folder.get().getFullPathName() }, { "layer", 1 } }))),
               "File not found: " + folder.get().getFullPathName()) << "a folder is no file";

    // A relative path is taken from the working folder.
    const auto wav = writeSineWav ("tone.wav");
    // Declared outside the block so that the reply outlives the changed working folder, which is
    // restored before the checks.
    juce::var reply;
    {
        const ScopedWorkingFolder inFolder (folder.get());
        reply = run ("load_wav", keys ({ { "file", "tone.wav" }, { "layer", 2 } }));
    }

    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "file", "layer" }));
    EXPECT_TRUE ((bool) reply["success"]);
    // The reply repeats the path as it was sent, not the full path it was resolved to.
    EXPECT_EQ (reply["file"].toString(), "tone.wav");
    EXPECT_TRUE (processor.layerHasContent (1));
    EXPECT_FALSE (processor.layerHasContent (0));

    // A file the import refuses is no success, for either tool, and the layer stays empty.
    const auto notAudio = folder.get().getChildFile ("notes.wav");
    // The name ends in .wav but the content is plain text, so the refusal comes from reading the
    // file, not from its extension.
    ASSERT_TRUE (notAudio.replaceWithText ("not a sound"));
    reply = run ("load_wav", keys ({ { "file", notAudio.getFullPathName() }, { "layer", 1 } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "file", "layer", "error" }));
    EXPECT_FALSE ((bool) reply["success"]);
    // The message gives the bare file name although the full path was sent.
    EXPECT_EQ (error (reply), "Could not read audio file: notes.wav");

    reply = run ("load_layer", keys ({ { "layer", 1 }, { "path", notAudio.getFullPathName() } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "path", "error" }));
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_FALSE (processor.layerHasContent (0));
}

TEST_F (LayerTools, SaveAndLoadLayerFilesByExtension)
{
    // The path is missing too, but the layer is reported first, so it is checked before the path.
    EXPECT_EQ (error (run ("save_layer", keys ({ { "layer", 0 } }))), invalidLayerMessage());
    EXPECT_EQ (error (run ("save_layer", keys ({ { "layer", 1 } }))), "Missing path");
    EXPECT_EQ (error (run ("load_layer", keys ({ { "layer", 1 }, { "path", "" } }))), "Missing path");

    const auto wavPath = folder.get().getChildFile ("a.wav").getFullPathName();
    // Saving an empty layer is refused with a code in "error" and a separate "details" key, and
    // the reply carries no path.
    auto reply = run ("save_layer", keys ({ { "layer", 1 }, { "path", wavPath } }));
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_EQ (error (reply), "EMPTY_LAYER");
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "error", "details" }));

    testsupport::recordSineInLayerOne (processor, 512);
    // The extension asked for is replaced, so a.wav becomes a.cvl and nothing is written under the
    // requested name.
    const auto written = folder.get().getChildFile ("a.cvl");
    reply = run ("save_layer", keys ({ { "layer", 1 }, { "path", wavPath } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "path", "message" }));
    EXPECT_TRUE ((bool) reply["success"]);
    EXPECT_EQ (reply["path"].toString(), written.getFullPathName());
    EXPECT_EQ (reply["message"].toString(), "Layer saved");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_FALSE (folder.get().getChildFile ("a.wav").exists());

    // There is no a.wav on disk; the clash is with a.cvl, so the check looks at the final name.
    // Replacing it takes an explicit "overwrite".
    EXPECT_EQ (error (run ("save_layer", keys ({ { "layer", 1 }, { "path", wavPath } }))), "FILE_EXISTS");
    EXPECT_TRUE ((bool) run ("save_layer", keys ({ { "layer", 1 }, { "path", wavPath }, { "overwrite", true } }))["success"]);

    // A name without an extension gets .cvl added.
    const auto bare = folder.get().getChildFile ("take");
    EXPECT_EQ (run ("save_layer", keys ({ { "layer", 1 }, { "path", bare.getFullPathName() } }))["path"].toString(),
               bare.withFileExtension (".cvl").getFullPathName());

    // Any letter case of the extension reads a layer file.
    const auto upper = folder.get().getChildFile ("b.CVL");
    ASSERT_TRUE (written.copyFileTo (upper));
    // Saved from layer 1 and loaded into layer 3, so a layer file isn't bound to the layer it came
    // from.
    reply = run ("load_layer", keys ({ { "layer", 3 }, { "path", upper.getFullPathName() } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "path" }));
    EXPECT_TRUE ((bool) reply["success"]) << error (reply);
    EXPECT_TRUE (processor.layerHasContent (2));

    const auto missingLayerFile = folder.get().getChildFile ("gone.cvl").getFullPathName();
    // A missing .cvl is reported the layer file way, with a code and details beside the layer and
    // path.
    reply = run ("load_layer", keys ({ { "layer", 4 }, { "path", missingLayerFile } }));
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer", "path", "error", "details" }));
    EXPECT_EQ (error (reply), "FILE_NOT_FOUND");

    // Not a layer file: a missing one is the plain reply with the text as sent.
    const auto missingAudio = folder.get().getChildFile ("takecvl").getFullPathName();
    reply = run ("load_layer", keys ({ { "layer", 4 }, { "path", missingAudio } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "error" }));
    EXPECT_EQ (error (reply), "File not found: " + missingAudio);

    // The same tool also imports ordinary audio, chosen by the extension alone.
    const auto wav = writeSineWav ("c.wav");
    reply = run ("load_layer", keys ({ { "layer", 4 }, { "path", wav.getFullPathName() } }));
    EXPECT_TRUE ((bool) reply["success"]);
    EXPECT_EQ (reply["path"].toString(), wav.getFullPathName());
    EXPECT_TRUE (processor.layerHasContent (3));
}
}
