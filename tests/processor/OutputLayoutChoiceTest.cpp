#include "processor/OutputLayoutChoice.h"

#include <gtest/gtest.h>

namespace
{
using sablor::ChannelLayoutType;

TEST (OutputLayoutChoice, UserChoiceStandsOnlyOnTheBusWidthItWasMadeFor)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet bus;
        UserOutputLayoutChoice choice;
        bool staysActive;
        int expectedChannels;
        int expectedType;
    };

    const Case cases[] = {
        { "chosen for 8, bus now 6", juce::AudioChannelSet::create5point1(), { 8, ChannelLayoutType::surround71, true },
          false, 6, (int) ChannelLayoutType::surround51 },
        { "chosen for 6, bus still 6", juce::AudioChannelSet::discreteChannels (6),
          { 6, ChannelLayoutType::surround60, true }, true, 6, (int) ChannelLayoutType::surround60 },
        { "needs more than the bus", juce::AudioChannelSet::stereo(), { 0, ChannelLayoutType::quad, true },
          false, 2, (int) ChannelLayoutType::stereo },
        { "inactive choice for another width", juce::AudioChannelSet::stereo(), { 4, ChannelLayoutType::quad, false },
          false, 2, (int) ChannelLayoutType::stereo },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto info = resolveOutputLayout (c.bus, c.choice, 0);
        EXPECT_EQ (c.choice.active, c.staysActive);
        if (! c.staysActive)
            EXPECT_EQ (c.choice.busChannelCount, 0);
        EXPECT_EQ (info.numChannels, c.expectedChannels);
        EXPECT_EQ (info.layoutType, c.expectedType);
    }
}
} // namespace
