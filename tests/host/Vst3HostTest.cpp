#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The built module is loaded through JUCE's own VST3 hosting, as a host would load it.
juce::File builtBundle()
{
    return juce::File (FELLMOOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioProcessor& plugin, const juce::AudioChannelSet& out)
{
    auto layout = plugin.getBusesLayout();
    layout.outputBuses.getReference (0) = out;
    return layout;
}

TEST (Vst3Host, LoadsDescribesProcessesAndUnloadsTheBuiltModule)
{
    const auto bundle = builtBundle();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    ASSERT_TRUE (bundle.getChildFile ("Contents/Resources/tokens.yaml").existsAsFile());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    ASSERT_EQ (types.size(), 1);
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Fellmoor");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument")) << description.category;

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin (
        format.createInstanceFromDescription (description, 48000.0, 256, error));
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "Fellmoor");
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    bool hasSidechain = false;
    for (int i = 0; i < plugin->getBusCount (true); ++i)
        hasSidechain = hasSidechain || plugin->getBus (true, i)->getName() == "Sidechain";
    EXPECT_TRUE (hasSidechain);

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (outputLayout (*plugin, juce::AudioChannelSet::create7point1point4())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (outputLayout (*plugin, juce::AudioChannelSet::stereo())));
    ASSERT_TRUE (plugin->setBusesLayout (outputLayout (*plugin, juce::AudioChannelSet::stereo())));

    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(),
                                                 plugin->getTotalNumOutputChannels()),
                                     256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < plugin->getTotalNumOutputChannels(); ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << ch;

    plugin->releaseResources();
    plugin.reset();
}
} // namespace
