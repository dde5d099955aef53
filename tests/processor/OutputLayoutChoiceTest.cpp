/*
 * Checks how resolveOutputLayout weighs a user's choice against the bus it is given. The function
 * takes the choice by reference and rewrites it: an answer that does not belong to the current
 * width goes inactive, and the layout then follows the bus. One test runs a table of single calls;
 * the other keeps one choice object across several bus widths, so there the order of calls
 * matters.
 */
#include "processor/OutputLayoutChoice.h"

#include <gtest/gtest.h>

namespace outputlayoutchoicetest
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

    // Each choice lists width, type and active flag. In the third row quad needs 4 channels and
    // the bus has 2, so stereo results.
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

    // Copied by value because resolveOutputLayout changes the choice and the table is const.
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
TEST (OutputLayoutChoice, AnAnswerHoldsAgainWhenTheBusComesBackToItsWidth)
{
    UserOutputLayoutChoice choice;
    choice.answer (6, ChannelLayoutType::surround60, true);

    resolveOutputLayout (juce::AudioChannelSet::discreteChannels (8), choice, 0);
    EXPECT_FALSE (choice.active);
    EXPECT_EQ (choice.busChannelCount, 0);
    choice.answer (8, ChannelLayoutType::surround71, false); // "keep current" at eight

    // Going 6, 8, 6 brings back the 6.0 answer: answers are kept per width, and the one given at
    // eight did not overwrite it.
    auto info = resolveOutputLayout (juce::AudioChannelSet::discreteChannels (6), choice, 0);
    EXPECT_TRUE (choice.active);
    EXPECT_EQ (choice.busChannelCount, 6);
    EXPECT_EQ (info.layoutType, (int) ChannelLayoutType::surround60);

    info = resolveOutputLayout (juce::AudioChannelSet::discreteChannels (8), choice, 0);
    EXPECT_FALSE (choice.active);
    EXPECT_EQ (choice.busChannelCount, 8) << "kept current at eight: answered, nothing chosen";
    EXPECT_EQ (info.numChannels, 8);

    // The count drops to 0 here, yet the answer for six must survive this step.
    resolveOutputLayout (juce::AudioChannelSet::discreteChannels (4), choice, 0);
    EXPECT_EQ (choice.busChannelCount, 0) << "four was never answered";
    info = resolveOutputLayout (juce::AudioChannelSet::discreteChannels (6), choice, 0);
    EXPECT_TRUE (choice.active) << "back from an unanswered width";
    EXPECT_EQ (info.layoutType, (int) ChannelLayoutType::surround60);
}
} // namespace
