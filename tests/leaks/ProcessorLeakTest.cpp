/*
 * Takes a processor through two short lives, one destroyed without ever being prepared, the other
 * prepared, run for one block and released.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace processorleaktest
{
TEST (ProcessorLeaks, UnpreparedConstructionAndDestructionFreesEverything)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (processor, nullptr);
    processor.reset();
}

TEST (ProcessorLeaks, PreparedAndReleasedProcessorFreesEverything)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    // Matches the two channels and 512 samples announced to prepareToPlay.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    processor->releaseResources();
}
} // namespace
