/*
 * Drives the processor's own processBlock on request, without waiting for a host, and reports
 * output peaks and, if asked, the samples produced. A request is first checked in full into a
 * RenderRequest, so a bad one changes nothing in the processor. The processor is then prepared if
 * need be, which must come before rendering because the chunk length is taken from its block size.
 * The output levels are shared state: a render resets them at its start and reads them at its end,
 * and the peaks handler reads the same levels without resetting them.
 */
#include "automation/RenderTools.h"

#include "automation/RequestValues.h"
#include "engine/BlurLayer.h"
#include "engine/SurroundOutputStage.h"
#include "params/ParameterIds.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SuspendProcessingScope.h"

#include <algorithm>
#include <vector>

namespace rendertools
{
namespace
{
    // The error texts in readRenderRequest spell out this limit and the next, so change them
    // together. At both limits a render runs 10000 * 8192 = 81,920,000 samples per channel, which
    // still fits an int.
    constexpr int maximumBlocks = 10000;
    constexpr int maximumBlockSize = 8192;
    constexpr int defaultBlockSize = 512;
    constexpr double offlineSampleRate = 44100.0;

    // Counts the main bus alone (index 0), unlike the processor's totals, which cover all buses.
    // Gives 0 when there is no bus in that direction.
    int busChannels (const juce::AudioProcessor& processor, bool isInput)
    {
        const auto* bus = processor.getBusCount (isInput) > 0 ? processor.getBus (isInput, 0) : nullptr;
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    }

    /** "success" true and the four level keys, as the levels stand. */
    juce::DynamicObject* levelsReply (const CorvaneAudioProcessor& processor)
    {
        // The clamp keeps channel reads within the metered range. With one channel peak_r is 0,
        // and with none both peaks are 0 and the list is empty.
        const int count = std::clamp (processor.getOutputLevelCount(), 0, sablor::maxMeteredChannels);

        juce::Array<juce::var> peaks;
        for (int channel = 0; channel < count; ++channel)
            peaks.add ((double) processor.getOutputLevel (channel));

        // Nothing owns this object until the caller wraps it in a juce::var, so each caller must
        // do so on every path.
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        object->setProperty ("peak_l", count > 0 ? (double) processor.getOutputLevel (0) : 0.0);
        object->setProperty ("peak_r", count > 1 ? (double) processor.getOutputLevel (1) : 0.0);
        object->setProperty ("num_channels", count);
        object->setProperty ("channel_peaks", peaks);
        return object;
    }

    // Complete only when readRenderRequest returns an empty text; after an error the later fields
    // still hold their defaults.
    struct RenderRequest
    {
        int blocks = 0;
        int blockSize = defaultBlockSize;
        float inputLevel = 0.0f;
        int captureSamples = 0;
        // Kept apart from the list because an empty array still counts as input: it gives a block
        // of zeros and overrides inputLevel.
        bool hasInputSamples = false;
        std::vector<float> inputSamples;
    };

    /** The request's values; the error text of the first test that fails, else empty. */
    juce::String readRenderRequest (const juce::var& request, RenderRequest& render)
    {
        // A missing key reads as 0 and is refused, so a block count is required.
        render.blocks = requestvalues::readInt (request, "blocks");
        if (render.blocks < 1 || render.blocks > maximumBlocks)
            return "Invalid blocks (must be 1-10000)";

        render.blockSize = requestvalues::readInt (request, "block_size");
        // A missing, zero or negative size falls back to 512 rather than failing; only a size that
        // is too large is an error.
        if (render.blockSize <= 0)
            render.blockSize = defaultBlockSize;
        if (render.blockSize > maximumBlockSize)
            return "Invalid block_size (must be 1-8192)";

        if (requestvalues::hasKey (request, "input_level"))
            render.inputLevel = requestvalues::toFloat (request["input_level"]);

        if (requestvalues::hasKey (request, "capture_output_samples"))
            render.captureSamples = requestvalues::readInt (request, "capture_output_samples");
        // A capture may not exceed what is rendered: 2 blocks of 512 allow up to 1024 samples,
        // while 100 blocks of 8192 render 819200 and meet the fixed cap of 262144 first.
        const auto rendered = (juce::int64) render.blocks * render.blockSize;
        if (render.captureSamples < 0 || render.captureSamples > rendered || render.captureSamples > maximumCapturedSamples)
            return "Invalid capture_output_samples";

        render.hasInputSamples = requestvalues::hasKey (request, "input_samples");
        if (render.hasInputSamples)
        {
            const auto* list = request["input_samples"].getArray();
            if (list == nullptr)
                return "input_samples must be an array";

            // The list always fills one block exactly, which lets renderBlocks read it at any
            // offset without a length check. For a block of 512, 100 values are followed by 412
            // zeros, and values past the 512th are ignored.
            render.inputSamples.assign ((size_t) render.blockSize, 0.0f);
            const int taken = std::min (list->size(), render.blockSize);
            for (int i = 0; i < taken; ++i)
                render.inputSamples[(size_t) i] = requestvalues::toFloat (list->getReference (i));
        }
        return {};
    }

    /** Runs the blocks in chunks of at most the framework's block size; the main output's
        first samples per output channel. */
    std::vector<std::vector<float>> renderBlocks (CorvaneAudioProcessor& processor, const RenderRequest& render)
    {
        // Taken under the callback lock: the host's audio callback outputs silence from here
        // on, so the calls below never run alongside it. A suspension found in place stays.
        const SuspendProcessingScope suspended (processor);

        // Keeps each call within the size the processor was prepared for: a block of 500 at a
        // prepared size of 128 runs as 128, 128, 128 and 116. The lower bound of 1 keeps the
        // offset loop advancing if the block size is 0.
        const int chunkSize = std::min (render.blockSize, std::max (1, processor.getBlockSize()));
        const int inputChannels = busChannels (processor, true);
        const int outputChannels = busChannels (processor, false);
        const int totalOutputs = std::max (0, processor.getTotalNumOutputChannels());
        const int bufferChannels = std::max (1, std::max (0, processor.getTotalNumInputChannels()) + totalOutputs);

        juce::AudioBuffer<float> work (bufferChannels, chunkSize);
        juce::MidiBuffer midi;
        // Makes the peaks in the reply cover this render alone.
        processor.resetOutputLevels();

        // One list per output channel of all buses, but only the main bus is captured: with 2 main
        // channels out of 4, the last two lists stay empty.
        std::vector<std::vector<float>> captured ((size_t) totalOutputs);
        if (render.captureSamples > 0)
            for (auto& list : captured)
                list.reserve ((size_t) render.captureSamples);

        const int fedChannels = std::min (inputChannels, bufferChannels);
        const int capturedChannels = std::min ({ outputChannels, bufferChannels, totalOutputs });

        for (int block = 0; block < render.blocks; ++block)
        {
            // The offset restarts with each block, so the same input samples are played again in
            // every block.
            for (int offset = 0; offset < render.blockSize; offset += chunkSize)
            {
                const int chunk = std::min (chunkSize, render.blockSize - offset);
                // The processor writes its output over the input in place; without this the last
                // output would be fed back in, and channels that get no input would not be silent.
                work.clear();

                for (int channel = 0; channel < fedChannels; ++channel)
                {
                    if (render.hasInputSamples)
                        work.copyFrom (channel, 0, render.inputSamples.data() + offset, chunk);
                    else if (render.inputLevel != 0.0f)
                        juce::FloatVectorOperations::fill (work.getWritePointer (channel), render.inputLevel, chunk);
                }

                // Shares the memory of work but has the chunk's length, so a short last chunk is
                // not processed as a full one.
                juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), bufferChannels, chunk);
                midi.clear();
                processor.processBlock (view, midi);

                if (render.captureSamples > 0 && ! captured.empty())
                {
                    // What is still wanted, at most this chunk: a capture of 700 in chunks of 512
                    // takes 512, then 188, then nothing. The first list can speak for the others
                    // because each captured channel grows by the same k.
                    const int k = std::min (render.captureSamples - (int) captured.front().size(), chunk);
                    for (int channel = 0; k > 0 && channel < capturedChannels; ++channel)
                    {
                        const auto* samples = view.getReadPointer (channel);
                        captured[(size_t) channel].insert (captured[(size_t) channel].end(), samples, samples + k);
                    }
                }
            }
        }

        return captured;
    }
}

void prepareLikeHost (CorvaneAudioProcessor& processor)
{
    if (processor.isPrepared())
        return;
    // prepareToPlay() does not itself store the rate and block size in the framework; without this
    // call renderBlocks would not find 512 in getBlockSize().
    processor.setRateAndBufferSizeDetails (offlineSampleRate, defaultBlockSize);
    processor.prepareToPlay (offlineSampleRate, defaultBlockSize);
}

void handleRenderAudioBlocks (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    RenderRequest render;
    const auto error = readRenderRequest (request, render);
    if (error.isNotEmpty())
    {
        reply (CommandInterface::makeResponse (false, error));
        return;
    }

    auto& processor = ci.processor;
    prepareLikeHost (processor);

    const auto captured = renderBlocks (processor, render);

    // Layers are marked only when input was supplied, and an "input_samples" key counts even if
    // every value is 0. For a layer that is recording, the engine layer, if there is one, and the
    // processor's own flag are both set so that they agree.
    if (render.inputLevel != 0.0f || render.hasInputSamples)
    {
        for (int layer = 0; layer < parameterids::numLayers; ++layer)
        {
            if (! processor.isLayerRecording (layer))
                continue;
            if (auto* engineLayer = processor.getLayer (layer))
                engineLayer->setHasContent (0, true);
            processor.setLayerHasContent (layer, true);
        }
    }

    auto* object = levelsReply (processor);
    object->setProperty ("blocks_processed", render.blocks);
    object->setProperty ("input_level", (double) render.inputLevel);
    if (render.hasInputSamples)
    {
        // Returns the block as it was played, cut or padded with zeros to the block size, not the
        // list as sent.
        juce::Array<juce::var> used;
        used.ensureStorageAllocated ((int) render.inputSamples.size());
        for (auto sample : render.inputSamples)
            used.add ((double) sample);
        object->setProperty ("input_samples", used);
    }
    object->setProperty ("captured_sample_count", render.captureSamples);
    if (render.captureSamples > 0)
    {
        juce::Array<juce::var> channels;
        // Keeps the empty lists of outputs beyond the main bus, so a list's position is still its
        // channel number.
        for (const auto& list : captured)
        {
            juce::Array<juce::var> samples;
            samples.ensureStorageAllocated ((int) list.size());
            for (auto sample : list)
                samples.add ((double) sample);
            channels.add (samples);
        }
        object->setProperty ("channel_samples", channels);
    }
    reply (juce::var (object));
}

void handleGetAudioPeaks (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    reply (juce::var (levelsReply (ci.processor)));
}
}
