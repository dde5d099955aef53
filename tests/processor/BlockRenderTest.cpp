/*
 * Checks how a block render prepares the layers it is handed and in what order it calls them while
 * rendering. A fake set of layers logs each rendering step by name and answers queries with fixed
 * idle values, while the processor beneath it is real. Preparation is judged by the state left in
 * the slots and input buffers, rendering by comparing the whole log with the expected sequence.
 */
#include "processor/BlockRender.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace blockrendertest
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** Layers that record what the render asks of them once per block. */
struct RecordedLayers final : RenderLayerAccess
{
    // Shared by the step methods below, so its order is the order in which the render called them.
    // Queries leave no entry.
    std::vector<std::string> calls;
    LayerSlot slots[8];
    sablor::RecordInputBuffers inputs[8];
    int fadeResets = 0;
    bool recording[8] {};

    void carryOutLayerClears() noexcept override { calls.push_back ("clears"); }
    void prepareRecordSources (juce::AudioBuffer<float>&, int, int) noexcept override { calls.push_back ("sources"); }
    void captureLayers (juce::AudioBuffer<float>&, int, int) noexcept override { calls.push_back ("capture"); }
    bool isAnyLayerRecording() const noexcept override { return false; }
    void mixRecordingMonitor (juce::AudioBuffer<float>&, int) noexcept override { calls.push_back ("monitor"); }
    bool isMonitorSignal() const noexcept override { return false; }
    int getMonitorLayer() const noexcept override { return -1; }
    LayerSlot& slot (int layer) noexcept override { return slots[layer]; }
    bool isLayerRecording (int layer) const noexcept override { return recording[layer]; }
    sablor::RecordInputBuffers& recordInputs (int layer) noexcept override { return inputs[layer]; }
    void resetRecordFadeGains() noexcept override { ++fadeResets; }
};

/** A render of its own over a real processor's layout, delays and modulation, with the
    layers above. */
struct RenderOverLayers
{
    // The output layout has to be set before either prepare call, because the channel count
    // decides which path the render takes.
    explicit RenderOverLayers (int outputChannels)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (outputChannels);
        processor.setBusesLayout (layout);
        processor.prepareToPlay (rate, blockSize);
        render.prepare (rate, blockSize);
    }
    ~RenderOverLayers() { processor.releaseResources(); }

    // The render is built from the processor and the layers, so both are declared ahead of it and
    // are destroyed after it.
    CorvaneAudioProcessor processor;
    RecordedLayers layers;
    BlockRender render { processor, layers };
};

TEST (BlockRenderOverLayers, PreparationSizesEveryLayerItIsGivenAndSilencesTheRecordFades)
{
    testsupport::ScopedUserDataFolder home;
    RenderOverLayers r (2);

    // The constructor has already prepared the render, so one reset is expected before a block has
    // run.
    EXPECT_EQ (r.layers.fadeResets, 1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (r.layers.slots[i].getLayer().getSampleRate(), rate) << i;
        EXPECT_NE (r.layers.inputs[i][0].data, nullptr) << i;
    }
}

TEST (BlockRenderOverLayers, EachBlockClearsTheLayersBeforeItCapturesAndAsksEverythingOnce)
{
    struct Case
    {
        int outputChannels;
        std::vector<std::string> perBlock;
    };
    // The plain path (one channel) mixes the recording monitor itself; the panner's path
    // takes the capture outputs as sources instead.
    const Case cases[] = { { 1, { "clears", "sources", "capture", "monitor" } },
                           { 2, { "clears", "sources", "capture" } } };

    for (const auto& c : cases)
    {
        testsupport::ScopedUserDataFolder home;
        RenderOverLayers r (c.outputChannels);
        juce::AudioBuffer<float> buffer (c.outputChannels, blockSize);
        juce::MidiBuffer midi;

        std::vector<std::string> expected;
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            r.render.processBlock (buffer, midi);
            expected.insert (expected.end(), c.perBlock.begin(), c.perBlock.end());
        }

        // Comparing complete logs catches a missing, repeated or reordered call in any of the
        // three blocks, so one channel must give twelve entries and two channels nine.
        EXPECT_EQ (r.layers.calls, expected) << c.outputChannels << " output channels";
    }
}
} // namespace blockrendertest
