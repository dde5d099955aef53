/*
 * Drives the block-rendering commands through a CommandInterface built on a real processor whose
 * processBlock is wrapped to log what it is handed. A test sends a request, then compares the JSON
 * reply with that log, so a render that reports success but feeds wrong sizes or samples is
 * caught. The log grows across all renders of one test, which is why tests clear it or look only
 * at its last entry. Tests that depend on a host block size call prepareAsHost first; otherwise
 * the render command has to prepare the processor itself.
 */
#include "automation/CommandInterface.h"
#include "automation/RenderTools.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"
#include "automation/ToolRequests.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace rendertoolstest
{
/** Records what each block call received. */
class CountingProcessor : public CorvaneAudioProcessor
{
public:
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        sizes.push_back (buffer.getNumSamples());
        channels.push_back (buffer.getNumChannels());
        midiEvents += midi.getNumEvents();
        // Channel 0 is copied before the base call, because JUCE processes the buffer in place and
        // it would hold output afterwards.
        firstInputs.emplace_back (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        // Once one call arrives while the processor is not suspended, this stays false for the
        // rest of the test.
        suspendedDuringCall = suspendedDuringCall && isSuspended();
        CorvaneAudioProcessor::processBlock (buffer, midi);
    }

    std::vector<int> sizes, channels;
    std::vector<std::vector<float>> firstInputs;
    int midiEvents = 0;
    // Starts true so the running AND works; it is therefore also true when no block was processed,
    // and means something only beside a check of sizes.
    bool suspendedDuringCall = true;
};

class RenderTools : public ::testing::Test
{
protected:
    // A null keys pointer sends the command without keys, as the peaks request does.
    juce::var run (juce::DynamicObject* keys, const juce::String& command = "render_audio_blocks")
    {
        return toolrequests::dispatch (*ci, command, keys);
    }

    static juce::DynamicObject* keys (const toolrequests::Keys& entries) { return toolrequests::makeObject (entries); }

    static juce::var list (std::initializer_list<double> values)
    {
        juce::Array<juce::var> samples;
        for (auto v : values)
            samples.add (v);
        return samples;
    }

    static juce::StringArray keyOrder (const juce::var& reply) { return toolrequests::keyOrder (reply); }

    void prepareAsHost (int blockSize)
    {
        // JUCE's getSampleRate and getBlockSize report what this call stores; prepareToPlay only
        // receives the values as arguments.
        processor.setRateAndBufferSizeDetails (44100.0, blockSize);
        processor.prepareToPlay (44100.0, blockSize);
    }

    // Members are built in this order and destroyed in reverse: the scoped folders exist before
    // the processor and outlast it, and ci goes first, before the objects it was constructed with.
    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    CountingProcessor processor;
    juce::Component editor;
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    std::unique_ptr<CommandInterface> ci = std::make_unique<CommandInterface> (editor, processor, model, dataFolder, registry);
};

TEST_F (RenderTools, RequestLimitsAreTestedInOrder)
{
    const juce::String blocksError = "Invalid blocks (must be 1-10000)", sizeError = "Invalid block_size (must be 1-8192)",
                       captureError = "Invalid capture_output_samples", inputError = "input_samples must be an array";
    struct Case
    {
        toolrequests::Keys keys;
        juce::String error; // empty: accepted
    };
    // Rows with two bad keys pin down the order of the checks: blocks, then block_size, then the
    // capture count, then input_samples. A capture may be as long as the render but no longer: 2
    // blocks of 64 give 128 samples, so 128 passes and 129 is refused. A void input_samples still
    // counts as given, and is refused for not being an array.
    const Case cases[] = {
        { {}, blocksError },
        { { { "blocks", 0 } }, blocksError },
        { { { "blocks", 10001 }, { "block_size", 9000 } }, blocksError },
        { { { "blocks", 1 }, { "block_size", 8193 }, { "input_samples", "x" } }, sizeError },
        { { { "blocks", 2 }, { "block_size", 64 }, { "capture_output_samples", 128 } }, {} },
        { { { "blocks", 2 }, { "block_size", 64 }, { "capture_output_samples", 129 } }, captureError },
        { { { "blocks", 2 }, { "block_size", 64 }, { "capture_output_samples", -1 }, { "input_samples", 1 } }, captureError },
        // Past the cap every sample of a reply would no longer fit one frame.
        { { { "blocks", 40 }, { "block_size", 8192 }, { "capture_output_samples", rendertools::maximumCapturedSamples + 1 } },
          captureError },
        { { { "blocks", 1 }, { "input_samples", "x" } }, inputError },
        { { { "blocks", 1 }, { "input_samples", juce::var() } }, inputError },
    };

    for (const auto& c : cases)
    {
        const auto reply = run (keys (c.keys));
        EXPECT_EQ ((bool) reply["success"], c.error.isEmpty()) << c.error;
        EXPECT_EQ (reply["error"].toString(), c.error);
    }
    // The accepted row asks for 2 blocks, one call each. A refused request that rendered before
    // failing would raise this count.
    EXPECT_EQ (processor.sizes.size(), 2u) << "only the accepted render processed";
}

TEST_F (RenderTools, AnUnpreparedProcessorRendersFullBlocksAsAHostWould)
{
    ASSERT_FALSE (processor.isPrepared());
    // Zero, a negative and a missing block_size all mean the default instead of an error. Only the
    // first pass meets an unprepared processor; the later two find it as the first render left it.
    for (const auto& size : { juce::var (0), juce::var (-5), juce::var() })
    {
        processor.sizes.clear();
        auto* request = keys ({ { "blocks", 2 }, { "input_samples", juce::Array<juce::var>() } });
        if (! size.isVoid())
            request->setProperty ("block_size", size);
        const auto reply = run (request);
        EXPECT_TRUE ((bool) reply["success"]);
        // An empty array counts as input and is padded to a whole block, so the length of the echo
        // shows the block size in effect.
        EXPECT_EQ (reply["input_samples"].size(), 512);
        EXPECT_EQ (processor.sizes, std::vector<int> ({ 512, 512 }));
    }
    EXPECT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.getBlockSize(), 512);
    EXPECT_DOUBLE_EQ (processor.getSampleRate(), 44100.0);
    // Rendering happens while processing is suspended, which in JUCE tells the host side to keep
    // out of processBlock, and the suspension must be lifted once the reply is made.
    EXPECT_TRUE (processor.suspendedDuringCall);
    EXPECT_FALSE (processor.isSuspended());
    EXPECT_EQ (processor.midiEvents, 0);
}

TEST_F (RenderTools, BlocksLargerThanTheHostsAreRenderedInChunks)
{
    prepareAsHost (32);
    const auto reply = run (keys ({ { "blocks", 1 }, { "block_size", 64 }, { "input_level", 0.5 } }));
    ASSERT_TRUE ((bool) reply["success"]);
    // A block of 64 exceeds the prepared 32, so it arrives as 32 + 32; the processor is never
    // handed more than it was prepared for.
    EXPECT_EQ (processor.sizes, std::vector<int> ({ 32, 32 }));
    // The buffer has room for all inputs and all outputs side by side, not just for the larger of
    // the two.
    EXPECT_EQ (processor.channels.front(), processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
    EXPECT_EQ ((double) reply["input_level"], 0.5);

    // The levels are those of the last call, and the peaks tool reads the same.
    const auto peaks = run (nullptr, "get_audio_peaks");
    EXPECT_EQ (keyOrder (peaks), juce::StringArray ({ "success", "peak_l", "peak_r", "num_channels", "channel_peaks" }));
    EXPECT_EQ ((double) peaks["peak_l"], (double) reply["peak_l"]);
    EXPECT_EQ ((int) peaks["num_channels"], processor.getOutputLevelCount());
    EXPECT_EQ (peaks["channel_peaks"].size(), processor.getOutputLevelCount());
    EXPECT_EQ ((double) peaks["peak_l"], (double) processor.getOutputLevel (0));

    processor.sizes.clear();
    run (keys ({ { "blocks", 3 }, { "block_size", 20 } }));
    // Blocks below the host size keep their own length: three of 20 stay three calls and are not
    // joined into 60 samples and cut at 32.
    EXPECT_EQ (processor.sizes, std::vector<int> ({ 20, 20, 20 }));
}

TEST_F (RenderTools, InputSamplesArePaddedCutEchoedAndFedToTheMainInput)
{
    prepareAsHost (512);
    const int mainInputs = processor.getBus (true, 0)->getNumberOfChannels();

    auto reply = run (keys ({ { "blocks", 2 }, { "block_size", 4 }, { "input_samples", list ({ 0.25, -0.5 }) } }));
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "peak_l", "peak_r", "num_channels", "channel_peaks",
                                                      "blocks_processed", "input_level", "input_samples",
                                                      "captured_sample_count" }));
    EXPECT_EQ ((int) reply["blocks_processed"], 2);
    EXPECT_EQ (juce::JSON::toString (reply["input_samples"], true), "[0.25, -0.5, 0.0, 0.0]");
    // Without a main input channel, channel 0 of the buffer would not carry the given samples.
    if (mainInputs > 0)
        EXPECT_EQ (processor.firstInputs.back(), std::vector<float> ({ 0.25f, -0.5f, 0.0f, 0.0f }));

    reply = run (keys ({ { "blocks", 1 }, { "block_size", 3 }, { "input_samples", list ({ 0.1, 0.2, 0.3, 0.4, 0.5 }) } }));
    ASSERT_EQ (reply["input_samples"].size(), 3);
    // Samples are echoed after narrowing to float: 0.1 comes back as about 0.1000000015, so
    // comparing with the double 0.1 would fail.
    EXPECT_EQ ((double) reply["input_samples"][0], (double) 0.1f);
    EXPECT_EQ ((double) reply["input_samples"][2], (double) 0.3f);

    // The level comes back as the float used; without input keys it is absent from the echo.
    reply = run (keys ({ { "blocks", 1 }, { "block_size", 8 }, { "input_level", 0.1 } }));
    EXPECT_EQ ((double) reply["input_level"], (double) 0.1f);
    EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("input_samples"));
    // A level fills the whole block with one constant value.
    if (mainInputs > 0)
        EXPECT_EQ (processor.firstInputs.back(), std::vector<float> (8, 0.1f));
}

TEST_F (RenderTools, RecordingLayersAreMarkedOnlyWhenInputWasGiven)
{
    prepareAsHost (512);
    processor.setLayerRecording (1, true);
    ASSERT_TRUE (processor.isLayerRecording (1));

    run (keys ({ { "blocks", 4 } }));
    EXPECT_FALSE (processor.layerHasContent (1));
    run (keys ({ { "blocks", 4 }, { "input_level", 0.0 } }));
    // A level of 0.0 counts as no input at all.
    EXPECT_FALSE (processor.layerHasContent (1));

    run (keys ({ { "blocks", 1 }, { "input_samples", juce::Array<juce::var>() } }));
    // The empty array is padded to silence, yet it marks the layer: for input_samples the presence
    // of the key decides, not the signal.
    EXPECT_TRUE (processor.layerHasContent (1));
    EXPECT_TRUE (processor.getLayer (1)->hasContent (0));
    EXPECT_TRUE (processor.isLayerRecording (1));
    EXPECT_FALSE (processor.layerHasContent (0)) << "a layer not recording stays empty";
}

TEST_F (RenderTools, CaptureTakesTheFirstSamplesOfTheMainOutput)
{
    prepareAsHost (32);
    // The 192 samples are rendered as six chunks of 32, so a capture of 100 takes three whole
    // chunks (96) and 4 samples of the fourth, and must join them across block borders.
    const auto reply = run (keys ({ { "blocks", 3 }, { "block_size", 64 }, { "capture_output_samples", 100 } }));
    ASSERT_TRUE ((bool) reply["success"]) << reply["error"].toString();
    EXPECT_EQ ((int) reply["captured_sample_count"], 100);

    const auto channels = reply["channel_samples"];
    ASSERT_EQ (channels.size(), processor.getTotalNumOutputChannels());
    const int mainOutputs = processor.getBus (false, 0)->getNumberOfChannels();
    // Every output channel has an entry, so positions match channel numbers, but channels beyond
    // the main bus have empty ones.
    for (int c = 0; c < channels.size(); ++c)
        EXPECT_EQ (channels[c].size(), c < mainOutputs ? 100 : 0) << c;

    EXPECT_FALSE (run (keys ({ { "blocks", 1 } })).getDynamicObject()->hasProperty ("channel_samples"));
}
}
