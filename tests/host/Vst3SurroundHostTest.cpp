#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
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
