#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vst3surroundhosttest
{
std::unique_ptr<juce::AudioPluginInstance> loadSurroundPlugin (juce::VST3PluginFormat& format, juce::String& error)
{
    const auto bundle = juce::File (FELLMOOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.size() != 1)
    {
        error = "expected one plug-in type, found " + juce::String (types.size());
        return {};
    }
    return std::unique_ptr<juce::AudioPluginInstance> (format.createInstanceFromDescription (*types[0], 48000.0, 256, error));
}

void setHostedParameter (juce::AudioPluginInstance& plugin, const char* id, float normalised)
{
    const auto hashed = juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted != nullptr && hosted->getParameterID() == hashed)
        {
            p->setValueNotifyingHost (normalised);
            return;
        }
    ADD_FAILURE() << "no parameter " << id;
}

// On a 7.1.4 bus the output stage writes all twelve channels every block: whatever the host
// left in the buffer (here the side-chain input and stale samples) never comes back, with
// every delay fed, cross-sending and feeding back.
TEST (Vst3SurroundHost, ASevenOneFourBusCarriesNoStaleSamplesWithEveryDelayRunning)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadSurroundPlugin (format, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto layout = plugin->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create7point1point4();
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 12);

    for (const char* id : { "delay_a_send_a", "delay_b_send_b", "delay_a_send_b", "delay_c_send_d", "delay_a_layer_1_send" })
        setHostedParameter (*plugin, id, 0.8f);

    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), 12), 256);

    for (int block = 0; block < 30; ++block)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.25f + 0.001f * (float) ch);

        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        plugin->processBlock (buffer, midi);

        for (int ch = 0; ch < 12; ++ch)
            ASSERT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << "block " << block << " channel " << ch;
    }

    plugin->releaseResources();
}
} // namespace

#include "HostedInstrument.h"

#include "support/TestSupport.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"

namespace vst3surroundhosttest
{
using namespace hostedinstrument;

/** A host's transport at a fixed tempo. */
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (double bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (samples);
        info.setTimeSignature (TimeSignature {});
        return info;
    }

    double bpm;
    juce::int64 samples = 0;
};

/** The first sample of a channel that is not zero, or -1. */
int onset (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (channel, i) != 0.0f)
            return i;
    return -1;
}

/** The 7.1.4 bus's main speakers (every channel but the LFE) in mask-bit order. */
struct SevenOneFour
{
    explicit SevenOneFour (const sablor::ChannelLayoutInfo& layoutToUse) : layout (layoutToUse)
    {
        mainCount = layout.getMainSpeakerIndices (mainChannels);
    }

    const sablor::ChannelLayoutInfo& layout;
    int mainChannels[sablor::maxLayoutSpeakers] {};
    int mainCount = 0;
};

// Where a layer sits is the panner's own state (the editor's drag), not a host parameter: it
// reaches the hosted instance in the state chunk. Each speaker in turn, restored into one
// running instance as a host loads sessions one after another.
TEST (Vst3SurroundHost, ALayerPlacedAtASpeakerIsLoudestThereAndSilentOnTheLfe)
{
    testsupport::ScopedUserDataFolder home;
    LocalInstrument local (juce::AudioChannelSet::create7point1point4());
    ASSERT_TRUE (local.ok);
    local.fillLayer (0, 48.0f);
    const SevenOneFour bus (local.processor->getOutputBusLayout().getCurrentLayout());
    ASSERT_EQ (bus.layout.numChannels, 12);
    ASSERT_TRUE (bus.layout.hasLfe);
    ASSERT_EQ (bus.mainCount, 11);

    juce::VST3PluginFormat format;
    HostedInstrument hosted (format, juce::AudioChannelSet::create7point1point4());
    ASSERT_TRUE (hosted.ready());
    ASSERT_EQ (hosted.outputs, 12);

    auto& panner = *local.processor->getSurroundScene().getPanner();

    for (int m = 0; m < bus.mainCount; ++m)
    {
        const auto channel = bus.mainChannels[m];
        const auto& speaker = bus.layout.speakers[channel];
        SCOPED_TRACE (juce::String (speaker.label) + " on channel " + juce::String (channel));

        panner.setInputPosition (local.processor->getSurroundScene().getScene(), 0, speaker.x, speaker.y, speaker.z);
        panner.commitInputs (local.processor->getSurroundScene().getScene());
        hosted.restore (local.state());

        const auto out = hosted.render (40, noteOn (60));
        const int start = 20 * blockSize, length = 20 * blockSize; // the panner's glide is over
        const auto target = out.getMagnitude (channel, start, length);
        EXPECT_GT (target, 0.1f);
        EXPECT_EQ (loudestChannel (out, start, length), channel);

        for (int ch = 0; ch < 12; ++ch)
            if (ch != channel)
                EXPECT_LT (out.getMagnitude (ch, start, length), 0.5f * target) << "channel " << ch;

        EXPECT_EQ (out.getMagnitude (bus.layout.lfeIndex, 0, out.getNumSamples()), 0.0f) << "the LFE";

        hosted.render (1, noteOff (60));
        hosted.render (600); // the release ends
    }
}

// Speaker enables are host parameters. A layer with every speaker off adds nothing: the bus
// carries exactly what it carries without that layer.
TEST (Vst3SurroundHost, ALayerWithEverySpeakerDisabledAddsNothing)
{
    testsupport::ScopedUserDataFolder home;
    const auto bus = juce::AudioChannelSet::create7point1point4();
    LocalInstrument both (bus), secondOnly (bus);
    ASSERT_TRUE (both.ok && secondOnly.ok);
    both.fillLayer (0, 48.0f);
    both.fillLayer (1, 60.0f);
    secondOnly.fillLayer (1, 60.0f);

    juce::VST3PluginFormat format;
    HostedInstrument masked (format, bus), reference (format, bus);
    ASSERT_TRUE (masked.ready() && reference.ready());
    masked.restore (both.state());
    reference.restore (secondOnly.state());

    for (int s = 0; s < 11; ++s)
        masked.set ("spk_en_1_" + juce::String (s), 0.0f);
    masked.render (1);
    reference.render (1);

    const auto withMaskedLayer = masked.render (40, noteOn (60));
    const auto withoutIt = reference.render (40, noteOn (60));
    EXPECT_GT (energy (withoutIt), 1.0);

    for (int ch = 0; ch < 12; ++ch)
        for (int i = 0; i < withoutIt.getNumSamples(); ++i)
            ASSERT_EQ (withMaskedLayer.getSample (ch, i), withoutIt.getSample (ch, i)) << "channel " << ch << " sample " << i;

    // And with the second layer muted too, nothing at all.
    masked.set ("mute_2", 1.0f);
    masked.render (1, noteOff (60));
    masked.render (600);
    EXPECT_EQ (energy (masked.render (40, noteOn (60))), 0.0);
}

// Layer 1 on the first main speaker only, delay A on the second only: the first channel
// carries the layer, the second the delay's copy of it, a sixteenth note at the host's tempo
// later. The send is low enough that the delay's output limiter leaves the copy alone.
TEST (Vst3SurroundHost, ADelaySendGivesADelayedCopyAtTheSyncedHostTempo)
{
    testsupport::ScopedUserDataFolder home;
    LocalInstrument local (juce::AudioChannelSet::create7point1point4());
    ASSERT_TRUE (local.ok);
    local.fillLayer (0, 48.0f);
    const SevenOneFour bus (local.processor->getOutputBusLayout().getCurrentLayout());
    const auto layerChannel = bus.mainChannels[0], delayChannel = bus.mainChannels[1];

    juce::VST3PluginFormat format;
    HostedInstrument hosted (format, juce::AudioChannelSet::create7point1point4());
    ASSERT_TRUE (hosted.ready());
    hosted.restore (local.state());

    FixedTempo transport (100.0); // a sixteenth: 150 ms, 7200 samples
    hosted.plugin->setPlayHead (&transport);

    for (int s = 1; s < 11; ++s)
        hosted.set ("spk_en_1_" + juce::String (s), 0.0f);
    for (int s = 0; s < 11; ++s)
        if (s != 1)
            hosted.set ("delay_spk_en_a_" + juce::String (s), 0.0f);

    const std::pair<const char*, float> delay[] = {
        { "delay_a_layer_1_send", 0.2f }, { "delay_a_sync", 1.0f }, { "delay_a_sync_division", 4.0f },
        { "delay_a_filter_enabled", 0.0f },
    };
    for (const auto& [id, plain] : delay)
        hosted.set (id, local.normalised (id, plain));
    hosted.render (2);

    const auto out = hosted.render (80, noteOn (60, 100));
    const auto layerOnset = onset (out, layerChannel), delayOnset = onset (out, delayChannel);
    ASSERT_GE (layerOnset, 100);
    ASSERT_GE (delayOnset, 0);
    EXPECT_NEAR (delayOnset - layerOnset, 7200, 1);

    // A copy: past the glides, the delayed channel is the layer's channel 7200 samples on,
    // scaled by one gain.
    const int from = layerOnset + 4800, length = 6000;
    double cross = 0.0, power = 0.0;
    for (int i = from; i < from + length; ++i)
    {
        cross += (double) out.getSample (delayChannel, i + 7200) * out.getSample (layerChannel, i);
        power += (double) out.getSample (layerChannel, i) * out.getSample (layerChannel, i);
    }
    ASSERT_GT (power, 1.0);
    const auto gain = cross / power;
    double residual = 0.0, copy = 0.0;
    for (int i = from; i < from + length; ++i)
    {
        const auto d = out.getSample (delayChannel, i + 7200) - gain * out.getSample (layerChannel, i);
        residual += d * d;
        copy += (double) out.getSample (delayChannel, i + 7200) * out.getSample (delayChannel, i + 7200);
    }
    EXPECT_NEAR (gain, 0.2, 1.0e-4); // the send, at the delay's unity output level
    EXPECT_LT (residual, 1.0e-4 * copy);

    for (int ch = 0; ch < 12; ++ch)
        if (ch != layerChannel && ch != delayChannel)
            EXPECT_EQ (out.getMagnitude (ch, 0, out.getNumSamples()), 0.0f) << "channel " << ch;

    hosted.plugin->setPlayHead (nullptr);
}
} // namespace
