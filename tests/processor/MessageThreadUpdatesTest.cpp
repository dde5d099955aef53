#include "processor/CorvaneAudioProcessor.h"
#include "processor/EngineUpdateHooks.h"
#include "support/TestSupport.h"
#include "processor/LayerBank.h"
#include "processor/BlockRender.h"
#include "processor/OutputBusLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace messagethreadupdatestest
{
/** Records what the processor asks of the engine, and whether processing was suspended. */
struct RecordingEngine : EngineUpdateHooks
{
    explicit RecordingEngine (juce::AudioProcessor& p) : processor (p) {}

    void setVoiceLimit (int voices) override { voiceLimits.push_back (voices); }
    void setLayerTrim (int layer, float gain, float decibels) override { trims.push_back ({ layer, gain, decibels }); }
    bool isLayerInImpactMode (int layer) override { return impactLayers[layer]; }
    void setLayerLengthMultiplier (int layer, float multiplier) override
    {
        // The suspension state is sampled during the call itself, because the processor has
        // resumed by the time a test can look.
        resizes.push_back ({ layer, multiplier, processor.isSuspended() });
    }
    void syncLayerParametersFromEngine (int layer) override { synced.push_back (layer); }
    void applyLayerContentMode (int layer) override { contentModes.push_back (layer); }
    void markLayerRecorded (int layer) override { recorded.push_back (layer); }
    bool resetSurroundScene() override
    {
        ++sceneResets;
        return true;
    }

    struct Trim { int layer; float gain, decibels; };
    // Filled by position from the braces above, so the member order must match the order of the
    // arguments there.
    struct Resize { int layer; float multiplier; bool suspended; };

    // Held by reference: the processor must outlive this recorder's last resize call.
    juce::AudioProcessor& processor;
    // Indexed by the zero-based layer without a bounds check, so 0 to 7 are valid. The braces
    // clear it, so no layer is in impact mode unless a test says so.
    bool impactLayers[8] {};
    std::vector<int> voiceLimits, synced, contentModes, recorded;
    std::vector<Trim> trims;
    std::vector<Resize> resizes;
    int sceneResets = 0;
};

class MessageThreadUpdates : public ::testing::Test
{
protected:
    // By the time this body runs both members are constructed, so the engine's address can be
    // handed over although engine is declared after processor.
    MessageThreadUpdates() { processor.setEngineUpdateHooks (&engine); }
    // Members go in reverse order, the engine before the processor. Without this detachment the
    // processor would be left holding a pointer to a destroyed engine during its own destruction.
    ~MessageThreadUpdates() override { processor.setEngineUpdateHooks (nullptr); }

    /** Sets a parameter in its own units, as the host would. */
    void set (const juce::String& id, float value)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        // A failed assertion returns from this helper only; the calling test carries on without
        // the parameter set.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Runs one timer callback synchronously on the calling thread. The call goes through the
    // juce::Timer base, where timerCallback is public.
    void tick() { static_cast<juce::Timer&> (processor).timerCallback(); }

    // Declared first so that the folder is in place before the processor is constructed and stays
    // until after it is destroyed.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    RecordingEngine engine { processor };
};

TEST_F (MessageThreadUpdates, MasterParametersStoreTheirRatiosAndRaiseTheVoiceFlags)
{
    // The getter is a pointer to member, so a single loop can check a different ratio in each row;
    // dirties tells whether that change must raise the voice flag.
    struct Case { const char* id; float value; float (BlockRender::*get)() const; float expected; bool dirties; };
    // Semitones become 2^(n/12): -12 gives 0.5 and 7 gives about 1.498. Fine tune counts in cents,
    // 2^(50/1200), about 1.029. Volume 50 gives a gain of 0.5 and is the one row that must leave
    // the voice flag down.
    const Case cases[] = {
        { "master_volume", 50.0f, &BlockRender::getMasterGain, 0.5f, false },
        { "master_tune", 1.05f, &BlockRender::getMasterTune, 1.05f, true },
        { "master_transpose", -12.0f, &BlockRender::getMasterTransposeRatio, 0.5f, true },
        { "master_transpose", 7.0f, &BlockRender::getMasterTransposeRatio, std::pow (2.0f, 7.0f / 12.0f), true },
        { "master_fine_tune", 50.0f, &BlockRender::getMasterFineTuneRatio, std::pow (2.0f, 50.0f / 1200.0f), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Lowers the flag left up by the previous row, so that the check below sees only this
        // row's change.
        processor.getBlockRender().getVoices().getFlagsDirty().exchange (false);
        set (c.id, c.value);
        EXPECT_NEAR ((processor.getBlockRender().*c.get)(), c.expected, 1.0e-4f);
        EXPECT_EQ (processor.getBlockRender().getVoices().getFlagsDirty().load(), c.dirties);
    }
}

TEST_F (MessageThreadUpdates, SoloMuteContentAndEngineQualityReachTheVoiceFlags)
{
    for (const char* id : { "solo_1", "mute_4", "midi_mute_8", "layer_has_content_2", "engine_quality" })
    {
        SCOPED_TRACE (id);
        processor.getBlockRender().getVoices().getFlagsDirty().exchange (false);
        // Quality gets 2 rather than 1, so the check after the loop can tell that the value itself
        // arrived and not just a flag.
        set (id, juce::String (id) == "engine_quality" ? 2.0f : 1.0f);
        EXPECT_TRUE (processor.getBlockRender().getVoices().getFlagsDirty().load());
    }
    EXPECT_EQ (processor.getBlockRender().getVoices().getEngineQuality(), 2);
}

TEST_F (MessageThreadUpdates, PolyphonyGivesItsIndexPlusOneWithinOneToSixteen)
{
    struct Case { float value; int expected; };
    // The fraction is dropped before one is added, so 0.9 gives 1. The result is then held within
    // 1 to 16: 20 ends at 16 and -3 at 1. NaN needs its own answer, since converting it to an
    // integer is undefined in C++.
    for (const auto& c : { Case { 0.0f, 1 }, Case { 0.9f, 1 }, Case { 15.0f, 16 }, Case { 20.0f, 16 },
                           Case { -3.0f, 1 }, Case { std::nanf (""), 1 } })
        EXPECT_EQ (CorvaneAudioProcessor::voiceLimitForPolyphony (c.value), c.expected) << c.value;

    set ("polyphony", 15.0f);
    set ("polyphony", 3.0f);
    // Both limits arrive in order and without a tick, so this parameter is not deferred or merged.
    EXPECT_EQ (engine.voiceLimits, (std::vector<int> { 16, 4 }));
}

TEST_F (MessageThreadUpdates, LayerLengthResizesAtTheNextTickWithProcessingSuspended)
{
    set ("length_3", 2.0f);
    EXPECT_TRUE (engine.resizes.empty()); // nothing before the tick

    tick();
    ASSERT_EQ (engine.resizes.size(), 1u);
    EXPECT_EQ (engine.resizes[0].layer, 2);
    EXPECT_FLOAT_EQ (engine.resizes[0].multiplier, 2.0f);
    // True inside the call and false after the tick: the suspension spans the resize and is lifted
    // again.
    EXPECT_TRUE (engine.resizes[0].suspended);
    EXPECT_FALSE (processor.isSuspended());

    tick();
    EXPECT_EQ (engine.resizes.size(), 1u); // the flag was taken
}

TEST_F (MessageThreadUpdates, LengthOfAFilledImpactLayerIsSyncedBackInsteadOfResized)
{
    // Impact mode and content are both set up before the length changes. The tick must then make
    // one sync call for layer index 1 and leave the length alone.
    engine.impactLayers[1] = true;
    set ("layer_has_content_2", 1.0f);
    set ("length_2", 3.0f);
    tick();

    EXPECT_TRUE (engine.resizes.empty());
    EXPECT_EQ (engine.synced, (std::vector<int> { 1 }));
}

TEST_F (MessageThreadUpdates, IdsOutsideTheLayerRangeAndReadOnlyIdsAreIgnored)
{
    // Ids no parameter has still reach the listener when a host or tool names them.
    auto& listener = static_cast<juce::AudioProcessorValueTreeState::Listener&> (processor);
    // Covers numbers on either side of 1 to 8, a missing number, a letter in its place, and a
    // well-formed layer id that must cause no action here. The listener is called directly because
    // set() would fail on an id without a parameter.
    for (const char* id : { "length_0", "length_9", "length_", "content_mode_x", "blur_trim_12", "filter_cutoff_1", "unknown" })
        listener.parameterChanged (id, 1.0f);

    tick();
    EXPECT_TRUE (engine.resizes.empty());
    EXPECT_TRUE (engine.contentModes.empty());
    EXPECT_TRUE (engine.trims.empty());
    EXPECT_FALSE (processor.getBlockRender().getVoices().getFlagsDirty().load());
}

TEST_F (MessageThreadUpdates, ContentModeAndTrimReachTheirLayers)
{
    set ("content_mode_5", 1.0f);
    // The content mode waits for the tick, whereas the trim below arrives without one.
    EXPECT_TRUE (engine.contentModes.empty());
    tick();
    EXPECT_EQ (engine.contentModes, (std::vector<int> { 4 }));

    set ("blur_trim_8", -20.0f);
    ASSERT_EQ (engine.trims.size(), 1u);
    EXPECT_EQ (engine.trims[0].layer, 7);
    // -20 dB is 10^(-20/20) = 0.1 as a gain; the hook receives both forms.
    EXPECT_NEAR (engine.trims[0].gain, 0.1f, 1.0e-5f);
    EXPECT_NEAR (engine.trims[0].decibels, -20.0f, 1.0e-3f);
}

TEST_F (MessageThreadUpdates, TwoSurroundStandardChangesGiveOneLayoutUpdate)
{
    std::vector<sablor::ChannelLayoutInfo> layouts;
    processor.addChannelLayoutListener ([&] (const sablor::ChannelLayoutInfo& info) { layouts.push_back (info); });

    set ("surround_standard", 1.0f);
    set ("surround_standard", 0.0f);
    EXPECT_TRUE (processor.getOutputBusLayout().takeSurroundStandardChanged());

    // The tick comes first and the asynchronous update is then flushed by hand. The second round
    // proves that nothing is left over to be announced again.
    tick();
    processor.handleUpdateNowIfNeeded();
    tick();
    processor.handleUpdateNowIfNeeded();

    ASSERT_EQ (layouts.size(), 1u);
    EXPECT_EQ (layouts[0].numChannels, 2); // the stereo bus
    EXPECT_EQ (engine.sceneResets, 1);
}

TEST_F (MessageThreadUpdates, RecordingCompletionOutsideRecordModeOnlyClearsTheFlag)
{
    int maskCalls = 0;
    processor.addSpeakerMaskListener ([&] (std::uint16_t) { ++maskCalls; });

    processor.getLayerBank().reportRecordingCompleted (2);
    // The second tick would expose a completion that was kept and delivered late.
    tick();
    tick();

    EXPECT_TRUE (engine.recorded.empty());
    EXPECT_EQ (maskCalls, 0);
}

TEST_F (MessageThreadUpdates, TimerRunsFromPreparationUntilDestruction)
{
    EXPECT_FALSE (processor.isTimerRunning());
    processor.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 15);
    processor.releaseResources();
    // Releasing resources must not stop the timer, whose interval is 15 ms.
    EXPECT_TRUE (processor.isTimerRunning());
}

// Uses no fixture, since the fixture would attach an engine. The changed length and polyphony must
// pass through the callback without one, and processing must not stay suspended afterwards.
TEST (MessageThreadUpdatesWithoutEngine, FlagsAreTakenWithoutAnEngineToHandThemTo)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    auto* length = processor.getParameters().getParameter ("length_1");
    length->setValueNotifyingHost (0.9f);
    processor.getParameters().getParameter ("polyphony")->setValueNotifyingHost (1.0f);
    static_cast<juce::Timer&> (processor).timerCallback();
    EXPECT_FALSE (processor.isSuspended());
}
} // namespace

namespace messagethreadupdatestest
{
TEST (ProcessorDiagnosticSwitches, AreReadOnceAtConstruction)
{
    testsupport::ScopedUserDataFolder home;
    // Declared outside the inner scope so that the processor outlives the environment variable it
    // read.
    std::unique_ptr<CorvaneAudioProcessor> processor;
    {
        testsupport::ScopedEnvironment env ("CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER", "yes");
        processor = std::make_unique<CorvaneAudioProcessor>();
    }
    EXPECT_TRUE (processor->getDiagnosticSwitches().disableSampleAccurateVoiceRender);

    testsupport::ScopedEnvironment later ("CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_TIMING", "1");
    // This variable was set after construction, so the stored switch must still be off.
    EXPECT_FALSE (processor->getDiagnosticSwitches().disableSampleAccurateDelayTiming);
}
} // namespace
