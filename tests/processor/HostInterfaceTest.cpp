/*
 * Checks what a host gets to see of the plugin: its name and abilities, its buses, the bus layouts
 * it accepts and the parameter ids it treats as global. The processor is made by
 * createPluginFilter, the factory that JUCE's plugin wrappers call, and the tests use it through a
 * reference to its concrete type. Asking whether a layout is supported also updates a flag telling
 * whether the output is a named layout, so the order of those calls matters within a test.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace hostinterfacetest
{
using Set = juce::AudioChannelSet;

class HostInterface : public testing::Test
{
protected:
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created { createPluginFilter() };
    // Must stay below created, because members are initialised in order of declaration. Casting to
    // a reference throws if the factory returns another type, so a test never runs with a null
    // processor.
    CorvaneAudioProcessor& processor = dynamic_cast<CorvaneAudioProcessor&> (*created);

    static juce::AudioProcessor::BusesLayout layout (const Set& out, const Set& in = Set::stereo())
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }
};

TEST_F (HostInterface, FactoryAlignsAndDescribesTheInstrument)
{
    // A remainder of 0 means that the object starts on a 64-byte boundary.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (created.get()) % 64, 0u);
    EXPECT_EQ (processor.getName(), "Fellmoor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getVST3ClientExtensions(), static_cast<juce::VST3ClientExtensions*> (&processor));
    EXPECT_FALSE (processor.getPluginHasMainInput());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // There is a single program: selecting number 3 leaves the current one at 0, and renaming has
    // no effect.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (5), juce::String());
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

TEST_F (HostInterface, DeclaresAStereoOutputAndSidechainInput)
{
    ASSERT_EQ (processor.getBusCount (false), 1);
    ASSERT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
}

struct LayoutCase
{
    // Shown by SCOPED_TRACE when a case fails.
    const char* what;
    Set out;
    Set in;
    bool accepted;
    bool named; // expected outputIsNamedLayout after the call, when it is written
};

TEST_F (HostInterface, BusLayoutAcceptanceTable)
{
    // The cases run in order on one processor, so after a refused layout the flag may still hold
    // what an earlier case set. Names and widths are judged apart: stereo is a named layout, while
    // one discrete channel is accepted but not named.
    const LayoutCase cases[] = {
        { "stereo out, stereo in", Set::stereo(), Set::stereo(), true, true },
        { "mono", Set::mono(), Set::disabled(), true, true },
        { "8 discrete", Set::discreteChannels (8), Set::stereo(), true, false },
        { "1 discrete", Set::discreteChannels (1), Set::stereo(), true, false },
        { "12 discrete", Set::discreteChannels (12), Set::stereo(), true, false },
        { "7.1.4", Set::create7point1point4(), Set::stereo(), true, true },
        { "5.0.2 (built here)", sablor::createChannelSet5point0point2(), Set::stereo(), true, true },
        { "input of 8", Set::stereo(), Set::discreteChannels (8), true, true },
        { "input of 9", Set::stereo(), Set::discreteChannels (9), false, true },
        { "named 5-channel set that is none of ours", Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::centreSurround }), Set::stereo(), false, true },
        { "7.1.6 (14 channels)", Set::create7point1point6(), Set::stereo(), false, true },
        { "ambisonic 1st order", Set::ambisonic (1), Set::stereo(), false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.out, c.in)), c.accepted);
        EXPECT_EQ (processor.getOutputBusLayout().isOutputNamedLayout(), c.named);
    }

    // Every width from 1 to 12 is accepted as discrete channels and by each named layout.
    for (int n = 1; n <= 12; ++n)
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::discreteChannels (n)))) << n;

    // Walks the library's own layout table, so a row added there is covered here without a change.
    const auto table = sablor::getChannelLayoutTable();
    for (int i = 0; i < table.numRows; ++i)
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (table.rows[i].makeChannelSet()))) << i;
}

TEST_F (HostInterface, RefusedWidthsLeaveTheNamedFlagAlone)
{
    // An accepted layout first brings the flag to a known value: four discrete channels make it
    // false, stereo makes it true further down. Refusing 13 channels or none must then leave that
    // value as it is.
    ASSERT_TRUE (processor.checkBusesLayoutSupported (layout (Set::discreteChannels (4))));
    ASSERT_FALSE (processor.getOutputBusLayout().isOutputNamedLayout());

    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::discreteChannels (13))));
    EXPECT_FALSE (processor.getOutputBusLayout().isOutputNamedLayout());

    ASSERT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled())));
    EXPECT_TRUE (processor.getOutputBusLayout().isOutputNamedLayout());

    // Here the output list is empty, unlike above, where a bus exists but is disabled. A check
    // that reads the first output bus has to cope with both.
    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutputBus));
    EXPECT_TRUE (processor.getOutputBusLayout().isOutputNamedLayout());
}

TEST_F (HostInterface, ChannelMapIsTwoChannelsUntilPreparedThenOne)
{
    EXPECT_EQ (processor.getChannelMap().numChannels, 2);
    // Channel counts, rate and block size are set before preparing, the order in which a host does
    // it.
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getChannelMap().numChannels, 1);
    EXPECT_EQ (processor.getChannelMap().channels[0], 0);
    processor.releaseResources();
}

TEST (GlobalParameters, AreExactlyTheTenGlobals)
{
    // These ten ids are the whole set the test expects to be global.
    for (auto* id : { "surround_standard", "master_tune", "master_transpose", "master_fine_tune",
                      "engine_quality", "app_theme", "tint_hue", "tint_saturation", "tint_brightness",
                      "tint_enabled" })
        EXPECT_TRUE (CorvaneAudioProcessor::isGlobalParameterId (id)) << id;

    // Near misses show that ids are matched exactly: "Master_Tune" differs only in case and
    // "tint_hue " only by a trailing space. The empty id is not global either.
    for (auto* id : { "master_volume", "Master_Tune", "tint_hue ", "", "level_1", "polyphony" })
        EXPECT_FALSE (CorvaneAudioProcessor::isGlobalParameterId (id)) << id;
}
} // namespace
