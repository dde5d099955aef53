/*
 * Checks the table of output formats, the lookup of a stored format and its use on a processor and
 * a device. The lookup goes by the number of outputs the device has and gives a table index or
 * nothing; the format found then sets the processor's output bus and may open more device
 * channels. The parts are tested one by one, and the last test runs them together through
 * restoreOutputLayout.
 */
#include "standalone/OutputFormats.h"

#include "StandaloneTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace outputformatstest
{
TEST (OutputFormats, TableItemTextsCountTheLfeAsUnused)
{
    ASSERT_EQ (getNumOutputFormats(), 27);

    const std::pair<int, const char*> cases[] = {
        { 0, "Mono (1 of 1 channels used)" },      { 1, "Stereo (2 of 2 channels used)" },
        { 3, "LRS (3 of 3 channels used)" },       { 8, "5.1 (5 of 6 channels used)" },
        { 13, "6.1 Music (6 of 7 channels used)" }, { 16, "5.0.2 (7 of 7 channels used)" },
        { 21, "5.0.4 (9 of 9 channels used)" },     { 26, "7.1.4 (11 of 12 channels used)" },
    };

    for (auto& [index, text] : cases)
        EXPECT_EQ (outputFormatItemText (getOutputFormat (index)), juce::String (text));

    EXPECT_EQ (juce::String (getOutputFormat (20).name), juce::String ("Octagonal"));
    EXPECT_EQ (getOutputFormat (20).makeChannelSet(), juce::AudioChannelSet::octagonal());
    EXPECT_EQ (outputLayoutSettingKey (6), juce::String ("corvaneOutputLayout_6"));
    EXPECT_EQ (outputLayoutSettingKey (12), juce::String ("corvaneOutputLayout_12"));
}

struct RestoreCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> stored;
    // Outputs the device offers; 0 stands for no device.
    int deviceOutputs;
    // The name of the format to be found, or empty when the lookup must give nothing.
    std::optional<const char*> expected;
};

void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.name; }

class FindStoredOutputFormat : public testing::TestWithParam<RestoreCase> {};

TEST_P (FindStoredOutputFormat, PicksTheWidestKeyTheDeviceCarries)
{
    const auto& c = GetParam();
    juce::PropertySet settings;

    for (auto& [key, value] : c.stored)
        settings.setValue (key, value);

    const auto index = findStoredOutputFormat (settings, c.deviceOutputs);

    // This must be an ASSERT: if only the index had a value, the comparison below would
    // dereference an empty expected name.
    ASSERT_EQ (index.has_value(), c.expected.has_value());
    if (index.has_value())
        EXPECT_EQ (juce::String (getOutputFormat (*index).name), juce::String (*c.expected));
}

// The search goes down from the device's output count to narrower keys and ends at the key without
// a number. With 8 outputs it reaches the key for 6; with 4 it passes over the key for 8 and takes
// the plain one. The first key present decides, so an unknown name under 2 gives nothing even
// though a valid format is stored under 1.
INSTANTIATE_TEST_SUITE_P (
    Rules, FindStoredOutputFormat,
    testing::Values (
        RestoreCase { "StereoDeviceSkipsWiderKeys", { { "corvaneOutputLayout_6", "5.1" }, { "corvaneOutputLayout_2", "Stereo" } }, 2, "Stereo" },
        RestoreCase { "EightOutputsFindTheKeyForSix", { { "corvaneOutputLayout_6", "5.1" } }, 8, "5.1" },
        RestoreCase { "SixteenOutputsStartAtTwelve", { { "corvaneOutputLayout_12", "7.1.4" }, { "corvaneOutputLayout_8", "7.1" } }, 16, "7.1.4" },
        RestoreCase { "NoDeviceUsesOnlyThePlainKey", { { "corvaneOutputLayout_1", "Mono" }, { "corvaneOutputLayout", "Quad" } }, 0, "Quad" },
        RestoreCase { "PlainKeyIsTheLastFallback", { { "corvaneOutputLayout_8", "7.1" }, { "corvaneOutputLayout", "LCR" } }, 4, "LCR" },
        RestoreCase { "UnknownNameStopsTheSearch", { { "corvaneOutputLayout_2", "Dolby" }, { "corvaneOutputLayout_1", "Mono" } }, 2, std::nullopt },
        RestoreCase { "KeysAreCaseSensitive", { { "corvaneoutputlayout_2", "Stereo" } }, 2, std::nullopt },
        RestoreCase { "NothingStored", {}, 2, std::nullopt }),
    [] (const testing::TestParamInfo<RestoreCase>& info) { return std::string (info.param.name); });

TEST (ApplyOutputLayoutToProcessor, AcceptedSetsChangeTheBusRefusedOnesChangeNothing)
{
    standalonetest::StereoOnlyProcessor processor;

    EXPECT_FALSE (applyOutputLayoutToProcessor (processor, juce::AudioChannelSet::create5point1()));
    EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    // The plugin's own processor accepts the wide set, so the refusal above comes from the
    // stereo-only processor and not from the function.
    std::unique_ptr<juce::AudioProcessor> real (createPluginFilter());
    EXPECT_TRUE (applyOutputLayoutToProcessor (*real, juce::AudioChannelSet::create7point1point4()));
    EXPECT_EQ (real->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::create7point1point4());
}

// The steps build on each other, as one device stays open throughout. It offers 8 outputs and
// starts with 2: asking for 6 opens 6, asking for 2 leaves 6, and asking for 12 stops at 8.
TEST (ReopenDeviceWithOutputChannels, WidensButNeverNarrowsTheDevice)
{
    juce::StandalonePluginHolder holder (nullptr, false);
    standalonetest::useFakeDevice (holder, 8, 2);
    auto& dm = holder.deviceManager;
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);

    reopenDeviceWithOutputChannels (dm, 6);
    EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 6);

    reopenDeviceWithOutputChannels (dm, 2);
    EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 6);

    reopenDeviceWithOutputChannels (dm, 12);
    EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 8) << "limited to the device";
}

TEST (RestoreOutputLayout, AppliesTheStoredFormatAndWidensTheDevice)
{
    juce::PropertySet settings;
    settings.setValue ("corvaneOutputLayout_6", "5.1");

    // The holder gets no settings of its own, so the stored format can reach it only through the
    // call under test.
    juce::StandalonePluginHolder holder (nullptr, false);
    standalonetest::useFakeDevice (holder, 8, 2);

    // The key for 6 is found although only 2 channels are open, because the lookup counts the 8
    // the device offers. The device is then widened to the 6 that 5.1 needs.
    restoreOutputLayout (holder, &settings);

    EXPECT_EQ (holder.processor->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::create5point1());
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 6);
}
} // namespace
