#include "engine/ProcessBlockProfiler.h"
#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/CorvaneMPESynthesiser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace voiceallocationtest
{
/** Sixteen voices without a processor: they make no sound, but they start, age, fade and
    end as the instrument's voices do. */
struct VoiceAllocation : ::testing::Test
{
    CorvaneMPESynthesiser synth;
    juce::AudioBuffer<float> buffer { 2, 32 };

    void SetUp() override
    {
        synth.enableLegacyMode (2, juce::Range<int> (1, 17));
        synth.setVoiceStealingEnabled (true);

        for (int i = 0; i < 16; ++i)
        {
            auto* v = new BlurVoiceMPEAdapter (nullptr, i);
            v->prepare (48000.0, 64);
            synth.addFixedVoice (i, v);
        }

        synth.setCurrentPlaybackSampleRate (48000.0);
    }

    void render (const juce::MidiBuffer& midi = {}, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            synth.renderNextBlock (buffer, b == 0 ? midi : juce::MidiBuffer(), 0, buffer.getNumSamples());
        }
    }

    void play (int note, int blocks = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        render (midi, blocks);
    }

    void release (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        render (midi);
    }

    BlurVoiceMPEAdapter* voice (int i) { return synth.getFixedVoice (i); }
    int noteOf (int i) { return voice (i)->isActive() ? voice (i)->getCurrentlyPlayingNote().initialNote : -1; }

    /** 150 ms at 48 kHz in blocks of 32. */
    static constexpr int youngBlocks = 226;
};

TEST_F (VoiceAllocation, ALimitedSynthesiserFadesTheStolenVoiceAndPlaysOnASpare)
{
    synth.setVoiceLimit (4);
    for (int n : { 60, 62, 64, 65 })
        play (n, youngBlocks);

    // The oldest voice that is neither the lowest nor the highest note fades out over 64
    // samples while a spare voice takes the new note.
    play (67);
    EXPECT_EQ (noteOf (4), 67);
    EXPECT_EQ (noteOf (1), 62);
    EXPECT_TRUE (voice (1)->isStealFadeRunning());
    render();
    EXPECT_EQ (noteOf (1), -1);
    EXPECT_EQ (synth.countActiveVoices(), 4);

    // A second note while a fade runs steals at once: the fading voice is restarted.
    juce::MidiBuffer two;
    two.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    two.addEvent (juce::MidiMessage::noteOn (1, 71, 0.8f), 1);
    render (two);
    EXPECT_EQ (synth.countActiveVoices(), 5);
    EXPECT_EQ (noteOf (1), 69);
    EXPECT_FALSE (voice (1)->isStealFadeRunning());
}

TEST_F (VoiceAllocation, StealTableForFullLimitAndLoweredLimit)
{
    struct Case
    {
        int limit, sounding, lowerTo;
        bool fade;
    };
    const Case cases[] = {
        { 16, 16, 16, false }, // all sixteen voices busy: restarted at once
        { 8, 6, 2, false },    // more voices sound than the new limit allows
        { 4, 4, 4, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.limit);
        synth.turnOffAllVoices (false);
        render();
        synth.setVoiceLimit (c.limit);
        for (int i = 0; i < c.sounding; ++i)
            play (40 + i);
        synth.setVoiceLimit (c.lowerTo);

        play (100);
        int fading = 0;
        for (int i = 0; i < 16; ++i)
            fading += voice (i)->isStealFadeRunning() && voice (i)->isActive() ? 1 : 0;

        EXPECT_EQ (fading, c.fade ? 1 : 0);
        EXPECT_EQ (synth.countActiveVoices(), c.fade ? c.sounding + 1 : c.sounding);
        EXPECT_EQ (synth.countActiveVoices() > 0, true);
    }
}

TEST_F (VoiceAllocation, StealOrderPrefersOldReleasedVoicesAndSparesTheOuterHeldNotes)
{
    struct Case
    {
        const char* name;
        bool releasedAreOld;
        int expectedVoice;
    };
    // Voices 0 and 1 hold C and G; voices 2 and 3 play E and A and are released.
    const Case cases[] = {
        { "old released voice", true, 2 },
        { "young released voice", false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        synth.turnOffAllVoices (false);
        render();
        play (60);
        play (67);
        play (64, c.releasedAreOld ? youngBlocks : 1);
        play (69, c.releasedAreOld ? youngBlocks : 1);
        release (64);
        release (69);

        EXPECT_EQ (synth.findVoiceToSteal (juce::MPENote()), voice (c.expectedVoice));
    }
}

TEST_F (VoiceAllocation, ASingleHeldNoteIsStolenLast)
{
    play (60);
    EXPECT_EQ (synth.findVoiceToSteal (juce::MPENote()), voice (0));
}

TEST_F (VoiceAllocation, HeldNotesBetweenTheOuterOnesGoFirst)
{
    for (int n : { 48, 60, 55, 72 })
        play (n, youngBlocks);

    // The oldest inner note is 60 on voice 1; the lowest (48) and highest (72) are spared.
    EXPECT_EQ (synth.findVoiceToSteal (juce::MPENote()), voice (1));
}

TEST_F (VoiceAllocation, PerLayerModeWithoutTargetsRendersIntoTheOutput)
{
    synth.setPerLayerMode (true, nullptr);
    play (60);
    EXPECT_TRUE (voice (0)->isActive());

    juce::AudioBuffer<float> targets[8];
    for (auto& t : targets)
        t.setSize (12, 64);
    synth.setPerLayerMode (true, targets);
    render();
    EXPECT_TRUE (voice (0)->isActive());
}

TEST_F (VoiceAllocation, ACapturingProfilerRecordsEachSubBlockDispatch)
{
    testsupport::ScopedEnvironment on ("CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1");
    ProcessBlockProfiler profiler;
    profiler.configureFromEnvironment();
    synth.setProfiler (&profiler);

    juce::AudioBuffer<float> targets[8];
    for (auto& t : targets)
        t.setSize (12, 32);
    synth.setPerLayerMode (true, targets);

    profiler.beginBlock();
    ASSERT_TRUE (profiler.isCapturing());
    play (60);
    profiler.endBlock();

    const auto& details = profiler.getFirstBlockDetails();
    ASSERT_EQ (details.size(), 2);
    EXPECT_EQ (details[0]["entrypoint"].toString(), "renderNextSubBlock");
    EXPECT_EQ (details[1]["entrypoint"].toString(), "renderNextSubBlockPerLayer");
    EXPECT_EQ ((int) details[1]["active_voice_count"], 1);
    EXPECT_GT (profiler.getRecordedRegionTimes()[0][profilerregion::voiceRenderActiveVoiceLoop], 0.0);

    // Outside the first recorded block nothing is kept.
    profiler.beginBlock();
    render();
    profiler.endBlock();
    EXPECT_EQ (profiler.getFirstBlockDetails().size(), 2);
}
} // namespace
