#pragma once

// A host's view of the built module next to an in-process instrument that makes its material.
// A host has no call that fills a layer, imports a file or places a layer's panner input: the
// in-process instrument does that, and its state chunk carries the result to the hosted module.

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/JuceStreamReaderAdapter.h"
#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace hostedinstrument
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

inline juce::File builtBundle()
{
    return juce::File (FELLMOOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** JUCE's host keeps a module's state as XML holding the component's bytes in base64. */
inline juce::MemoryBlock hostStateFor (const juce::MemoryBlock& moduleChunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (moduleChunk.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

inline juce::AudioProcessor::BusesLayout withOutput (juce::AudioProcessor::BusesLayout layout, const juce::AudioChannelSet& out)
{
    layout.outputBuses.getReference (0) = out;
    return layout;
}

/** The processor class itself, prepared on the given bus: it makes the layer material,
    imports files and places panner inputs, then hands its state over.

    For a fresh user the toolbar's Play setting is on, and every restore then starts its test
    note (middle C). The tests play their own notes, so this user (the settings file that
    instances made afterwards read, hosted ones included) has it off. */
struct LocalInstrument
{
    explicit LocalInstrument (const juce::AudioChannelSet& bus = juce::AudioChannelSet::stereo())
    {
        processor->setToolbarPlayEnabled (false);
        ok = processor->setBusesLayout (withOutput (processor->getBusesLayout(), bus));
        processor->prepareToPlay (rate, blockSize);
    }

    ~LocalInstrument() { processor->releaseResources(); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters().getParameter (id));
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    float normalised (const juce::String& id, float plainValue) { return parameter (id).convertTo0to1 (plainValue); }

    /** A sine near the given period (in samples) in every loop of the layer, marked as
        recorded. Each loop holds whole cycles, so it repeats without a jump; the loops' prime
        lengths put each one's pitch within half a cycle per loop of the period asked for. */
    void fillLayer (int layer, float period)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize);

        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            const auto length = engineLayer.getNode (0, k)->length;
            const auto cycles = std::max (1.0, std::round ((double) length / period));
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * cycles * i / length));

            for (int start = 0; start < length; start += blockSize)
                engineLayer.recordImpactBlock (loop.data() + start, out.data(), std::min (blockSize, length - start));
        }

        engineLayer.setHasContent (0, true);
        const auto flag = "layer_has_content_" + juce::String (layer + 1);
        parameter (flag).setValueNotifyingHost (1.0f);
    }

    /** Gives a Blur layer exactly these eight loops (any lengths within the loops' capacity),
        through a layer record as a saved layer arrives, and marks it recorded. */
    void setLayerLoops (int layer, const std::vector<std::vector<float>>& loops)
    {
        juce::MemoryOutputStream record;
        record.writeInt (0); // block size, patched below
        for (const auto value : { 0.0f, 1.0f, 1.0f, 0.0f, 1.0f }) // input gain, level, two reserved, playing
            record.writeFloat (value);
        record.writeDouble (rate);
        record.writeInt (0);      // Blur
        record.writeFloat (1.0f); // length multiplier
        record.writeInt (layer);  // node-length row
        record.writeFloat (0.0f); // start position
        record.writeInt (0);      // capture position
        record.writeInt (1);      // content follows
        record.writeInt ((int) loops.size());

        for (const auto& loop : loops)
        {
            record.writeInt (8 + 4 * (int) loop.size());
            record.writeInt (0);
            record.writeInt ((int) loop.size());
            for (const auto sample : loop)
                record.writeFloat (sample);
        }

        auto bytes = record.getMemoryBlock();
        const auto blockBytes = (juce::int32) bytes.getSize() - 4;
        bytes.copyFrom (&blockBytes, 0, 4);

        juce::MemoryInputStream in (bytes, false);
        corvane::JuceStreamReaderAdapter reader (in);
        processor->getLayer (layer)->readFrom (reader);
        parameter ("layer_has_content_" + juce::String (layer + 1)).setValueNotifyingHost (1.0f);
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }

    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    bool ok = false;
};

/** One instance of the built module, loaded through JUCE's VST3 hosting and prepared on the
    given bus at 48 kHz. */
struct HostedInstrument
{
    HostedInstrument (juce::VST3PluginFormat& format, const juce::AudioChannelSet& bus, int blockSizeToUse = blockSize)
        : block (blockSizeToUse)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, builtBundle().getFullPathName());
        if (types.size() != 1)
            return;

        juce::String error;
        plugin.reset (format.createInstanceFromDescription (*types[0], rate, block, error).release());
        if (plugin == nullptr)
            return;

        layoutAccepted = plugin->setBusesLayout (withOutput (plugin->getBusesLayout(), bus));
        plugin->prepareToPlay (rate, block);
        outputs = plugin->getTotalNumOutputChannels();

        for (auto* p : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                byId[hosted->getParameterID()] = p;
    }

    ~HostedInstrument()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool ready() const { return plugin != nullptr && layoutAccepted; }

    /** The wrapper publishes each parameter under the hash of its string id, top bit cleared. */
    void set (const juce::String& id, float normalisedValue)
    {
        const auto found = byId.find (juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu));
        if (found == byId.end())
        {
            ADD_FAILURE() << "no hosted parameter " << id;
            return;
        }
        found->second->setValueNotifyingHost (normalisedValue);
    }

    /** Restores a chunk as a host restores a saved session, then lets the module settle. */
    void restore (const juce::MemoryBlock& moduleChunk)
    {
        const auto hostState = hostStateFor (moduleChunk);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        render (1);
        testsupport::pumpMessagesFor (200);
    }

    /** Renders blocks of the instance's size, MIDI in the first, and returns the output
        channels. Every sample that leaves the module must be finite and never denormal. */
    juce::AudioBuffer<float> render (int blocks, const juce::MidiBuffer& firstBlockMidi = {})
    {
        juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), outputs), block);
        juce::AudioBuffer<float> all (outputs, block * blocks);

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            auto midi = b == 0 ? firstBlockMidi : juce::MidiBuffer();
            plugin->processBlock (buffer, midi);

            for (int ch = 0; ch < outputs; ++ch)
            {
                for (int i = 0; i < block; ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    if (! std::isfinite (v) || (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min()))
                    {
                        ADD_FAILURE() << "sample " << v << " at channel " << ch << ", block " << renderedBlocks + b << ", index " << i;
                        return all;
                    }
                }
                all.copyFrom (ch, b * block, buffer, ch, 0, block);
            }
        }

        renderedBlocks += blocks;
        return all;
    }

    int block;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    bool layoutAccepted = false;
    int outputs = 0;
    long renderedBlocks = 0;
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
};

inline juce::MidiBuffer noteOn (int note, int sample = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), sample);
    return midi;
}

inline juce::MidiBuffer noteOff (int note)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    return midi;
}

inline double energy (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return sum;
}

/** Power of one frequency in a channel (Goertzel), normalised by the window's length. */
inline double powerAt (const juce::AudioBuffer<float>& b, int channel, int start, int length, double hz)
{
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto s = (double) b.getSample (channel, start + i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / ((double) length * length);
}

/** The strongest frequency of a channel between an octave below and an octave above `hz`,
    in steps of 0.05 %. */
inline double spectralPeak (const juce::AudioBuffer<float>& b, int channel, int start, int length, double hz)
{
    double best = -1.0, bestHz = 0.0;
    for (double f = hz * 0.5; f < hz * 2.0; f *= 1.0005)
        if (const auto p = powerAt (b, channel, start, length, f); p > best)
        {
            best = p;
            bestHz = f;
        }
    return bestHz;
}

/** The frequency from the rising zero crossings of a channel, interpolated between samples. */
inline double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
    {
        const auto a = b.getSample (channel, i - 1), c = b.getSample (channel, i);
        if (a < 0.0f && c >= 0.0f)
        {
            const auto at = (double) (i - 1) + (double) a / ((double) a - (double) c);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

/** The loudest channel of a buffer over a sample range. */
inline int loudestChannel (const juce::AudioBuffer<float>& b, int start, int length)
{
    int loudest = 0;
    for (int ch = 1; ch < b.getNumChannels(); ++ch)
        if (b.getRMSLevel (ch, start, length) > b.getRMSLevel (loudest, start, length))
            loudest = ch;
    return loudest;
}
} // namespace hostedinstrument
