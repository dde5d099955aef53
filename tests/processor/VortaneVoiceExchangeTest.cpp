#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vortanevoiceexchangetest
{
constexpr int blockSize = 128;

/** Unit 1 turns along a closed path of its own for half a second per turn. */
void makeUnitOneTurn (CorvaneAudioProcessor& processor)
{
    auto& unit = processor.getModulationHub().getVortaneDefinitions()[0];
    unit.clearTaps();
    unit.attackPath.clear();
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 0.0f));
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.6f, 2.0f));
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.7f, 4.0f));
    unit.attackPath.closeAt (-1);
    unit.addTap ({ 0.0f, 1.0f, {} });
    unit.setTimeSeconds (0.5f);
    processor.getModulationHub().rebuildModulationRouting();
}

/** A processor rendering on its own thread, as a host's audio thread does, while the test
    plays the editor on the message thread. */
struct VortaneVoiceExchangeTest : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio;

    void SetUp() override
    {
        processor->prepareToPlay (48000.0, blockSize);
        makeUnitOneTurn (*processor);

        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            while (running.load())
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
                midi.clear();
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    void TearDown() override
    {
        running.store (false);
        audio.join();
        processor->releaseResources();
    }

    /** Polls the published record until the condition holds or two seconds have passed. */
    template <typename Condition>
    bool waitForRecord (Condition&& condition, VortaneVoiceRecord& record)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (std::chrono::steady_clock::now() < end)
        {
            if (processor->getLastVoiceVortaneState (0, record) && condition (record))
                return true;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        return false;
    }
};

TEST_F (VortaneVoiceExchangeTest, EditorRequestsReachTheVoiceAtTheNextBlock)
{
    VortaneVoiceRecord record;
    ASSERT_TRUE (waitForRecord ([] (const VortaneVoiceRecord& r) { return r.isRotationActive; }, record));

    // Every record read while the voice turns is one whole record of a turning voice.
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (processor->getLastVoiceVortaneState (0, record));
        EXPECT_TRUE (record.rotationAngle >= 0.0f && record.rotationAngle < 6.2832f);
        EXPECT_EQ (record.phase, VortaneVoiceState::attackPhase);
    }

    auto& exchange = processor->getModulationHub().getVortaneVoiceExchange();
    exchange.request (0, VortaneVoiceExchange::markComplete);
    EXPECT_TRUE (waitForRecord ([] (const VortaneVoiceRecord& r)
                                { return ! r.isRotationActive && r.phase == VortaneVoiceState::completePhase; },
                                record));

    // A completed voice stays where it stopped until the editor resets it.
    const auto stopped = record.rotationAngle;
    const auto seen = blocks.load();
    while (blocks.load() < seen + 5)
        std::this_thread::yield();
    ASSERT_TRUE (processor->getLastVoiceVortaneState (0, record));
    EXPECT_EQ (record.rotationAngle, stopped);

    exchange.request (0, VortaneVoiceExchange::resetState);
    EXPECT_TRUE (waitForRecord ([] (const VortaneVoiceRecord& r)
                                { return r.phase == VortaneVoiceState::attackPhase && r.rotationAngle == 0.0f; },
                                record));

    running.store (false);
    audio.join();
    audio = std::thread ([] {});

    // The voice's own state carries the change, not only the record.
    const auto* state = processor->getModulationHub().getLastStartedVoice();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state[0].phase, VortaneVoiceState::attackPhase);
    EXPECT_FALSE (state[0].isRotationActive);
}

// The editor asks to stop the turning it shows; meanwhile that note ended and the next one
// took over its voice, the first free one. The request was for the note that ended.
TEST (VortaneVoiceExchangeRaces, ARequestForAnEndedNoteLeavesTheNoteThatReusedItsVoice)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    processor->prepareToPlay (48000.0, blockSize);
    makeUnitOneTurn (*processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto block = [&] (juce::MidiBuffer midi)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    block (first);
    block ({});
    VortaneVoiceRecord record;
    ASSERT_TRUE (processor->getLastVoiceVortaneState (0, record));
    ASSERT_TRUE (record.isRotationActive);
    const auto* voice = processor->getModulationHub().getLastStartedVoice();

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    block (off);
    for (int b = 0; b < 4000 && processor->getActiveVoiceCount() > 0; ++b)
        block ({});
    ASSERT_EQ (processor->getActiveVoiceCount(), 0) << "the release has ended";

    juce::MidiBuffer next;
    next.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0);
    block (next);
    ASSERT_EQ (processor->getModulationHub().getLastStartedVoice(), voice) << "the voice is reused";

    processor->getModulationHub().getVortaneVoiceExchange().request (0, VortaneVoiceExchange::markComplete);
    block ({});
    ASSERT_TRUE (processor->getLastVoiceVortaneState (0, record));
    EXPECT_TRUE (record.isRotationActive);
    EXPECT_EQ (record.phase, VortaneVoiceState::attackPhase);

    // A request for the note it now shows reaches it.
    processor->getModulationHub().getVortaneVoiceExchange().request (0, VortaneVoiceExchange::markComplete);
    block ({});
    ASSERT_TRUE (processor->getLastVoiceVortaneState (0, record));
    EXPECT_EQ (record.phase, VortaneVoiceState::completePhase);
    processor->releaseResources();
}

TEST (VortaneVoiceExchangeRequests, ApplyMarksClearsAndResets)
{
    VortaneVoiceState state;
    state.isRotationActive = true;
    state.rotationAngle = 2.0f;
    state.releaseFirstPointRadius = 0.4f;

    VortaneVoiceExchange::apply (state, VortaneVoiceExchange::clearReleaseRescale);
    EXPECT_EQ (state.releaseFirstPointRadius, -1.0f);
    EXPECT_TRUE (state.isRotationActive);

    VortaneVoiceExchange::apply (state, VortaneVoiceExchange::markComplete);
    EXPECT_FALSE (state.isRotationActive);
    EXPECT_EQ (state.phase, VortaneVoiceState::completePhase);
    EXPECT_EQ (state.rotationAngle, 2.0f);

    VortaneVoiceExchange::apply (state, VortaneVoiceExchange::resetState);
    EXPECT_EQ (state.phase, VortaneVoiceState::attackPhase);
    EXPECT_EQ (state.rotationAngle, 0.0f);

    // Requests wait while no voice has started; nothing is published for them either.
    VortaneVoiceExchange exchange;
    VortaneVoiceRecord record;
    exchange.request (2, VortaneVoiceExchange::markComplete);
    exchange.service (nullptr);
    EXPECT_FALSE (exchange.read (2, record));
    VortaneVoiceState states[VortaneVoiceExchange::numUnits];
    states[2].isRotationActive = true;
    exchange.service (states);
    ASSERT_TRUE (exchange.read (2, record));
    EXPECT_EQ (record.phase, VortaneVoiceState::completePhase);
    EXPECT_FALSE (exchange.read (9, record));
}
} // namespace
