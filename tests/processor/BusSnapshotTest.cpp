/*
 * Checks the bus snapshot published by the processor's output bus layout. The first test changes
 * the main output step by step and takes a new snapshot after every change. The second lets one
 * thread read snapshots while the test thread keeps switching the layout, and counts reads that
 * match none of the sets in use.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace bussnapshottest
{
// Edits a copy of the current layout, so the other buses keep their sets. Returns false if the
// processor refuses the result.
bool setMainOutput (CorvaneAudioProcessor& processor, const juce::AudioChannelSet& set)
{
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = set;
    return processor.setBusesLayout (layout);
}

class BusSnapshot : public ::testing::Test
{
protected:
    // Declared before the processor, so it is constructed first and destroyed last.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
};

TEST_F (BusSnapshot, FollowsLayoutChangesAndTheSettledWidth)
{
    auto snapshot = processor.getOutputBusLayout().getBusSnapshot();
    EXPECT_TRUE (snapshot.hasOutputBus);
    EXPECT_EQ (snapshot.mainOutput, juce::AudioChannelSet::stereo());
    EXPECT_EQ (snapshot.mainInput, juce::AudioChannelSet::stereo());
    EXPECT_EQ (snapshot.engineLayoutChannels, 2);

    ASSERT_TRUE (setMainOutput (processor, juce::AudioChannelSet::discreteChannels (8)));
    snapshot = processor.getOutputBusLayout().getBusSnapshot();
    EXPECT_EQ (snapshot.mainOutput, juce::AudioChannelSet::discreteChannels (8));
    // Eight discrete channels do not count as a layout specified by the host; the named 5.1 set
    // further down does.
    EXPECT_FALSE (snapshot.hostSpecifiedOutput);

    processor.getOutputBusLayout().setUserOutputLayoutBusWidth (8);
    EXPECT_EQ (processor.getOutputBusLayout().getBusSnapshot().resolvedWidth, 8);

    ASSERT_TRUE (setMainOutput (processor, juce::AudioChannelSet::create5point1()));
    snapshot = processor.getOutputBusLayout().getBusSnapshot();
    EXPECT_EQ (snapshot.mainOutput, juce::AudioChannelSet::create5point1());
    EXPECT_TRUE (snapshot.hostSpecifiedOutput);
}

TEST_F (BusSnapshot, ReadsFromAnotherThreadWhileTheLayoutChanges)
{
    const juce::AudioChannelSet sets[] = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(),
                                           juce::AudioChannelSet::discreteChannels (8) };
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        // Both conditions must be met to stop, so a reader that starts after the last change still
        // makes its 10 reads.
        while (! done.load() || reads.load() < 10)
        {
            const auto snapshot = processor.getOutputBusLayout().getBusSnapshot();
            const auto& out = snapshot.mainOutput;
            // The processor starts in stereo, which is sets[0], so reads before the first change
            // also count as whole.
            if (out != sets[0] && out != sets[1] && out != sets[2])
                ++torn;
            ++reads;
        }
    });

    for (int i = 0; i < 300; ++i)
        setMainOutput (processor, sets[i % 3]);
    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (reads.load(), 10);
}
} // namespace bussnapshottest
