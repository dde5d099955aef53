/*
 * Plays notes through a whole processor, block by block, to check how layers reach the output bus
 * through the delays and through the surround or direct path. A test typically sets parameters,
 * records a sine into a layer, sends a note in the first block, then reads the bus, the render
 * scratch buffers or the state reported by the delay output stage. The scratch buffers belong to
 * the processor and are written again by later blocks, so a value needed after the next block has
 * to be copied first. Except in the meter test, a bus change comes before the layers are filled.
 */
#include "engine/AllocationCounting.h"
#include "engine/BlurLayer.h"
#include "persistence/ModulationTap.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"
#include "processor/DelayOutputStage.h"
#include "processor/BlockRender.h"
#include "processor/OutputBusLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace outputstagetest
{
using allocationcounting::allocationsDuring;

constexpr double rate = 48000.0;
// At 48 kHz a block of 128 samples lasts about 2.7 ms, which decides how many blocks a test must
// run before a delay is heard. For example, 10 ms is 480 samples, so the delayed signal starts
// within the fourth block.
constexpr int blockSize = 128;

// The input stays a single stereo bus whatever the output is, so the bus tests differ in output
// width alone.
juce::AudioProcessor::BusesLayout busesWithOutput (const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (output);
    return layout;
}

/** A prepared processor with a sine in every loop of layer 1 and no delay sends. */
struct OutputStage : ::testing::Test
{
    // Declared before the processor because members are constructed in order and destroyed in
    // reverse: the folder is in place when the processor is created and outlives it.
    testsupport::ScopedUserDataFolder home;
    // createPluginFilter returns an owning raw pointer to the base class, which the unique_ptr
    // takes over after the cast to the concrete type.
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    juce::AudioBuffer<float> buffer { 2, blockSize };

    void SetUp() override { processor->prepareToPlay (rate, blockSize); }
    void TearDown() override { processor->releaseResources(); }

    // Changes the output bus between release and prepare, so the layout is never switched while
    // the processor is prepared. The buffer keeps at least two channels even for mono, because
    // processBlock also reads the stereo input from it.
    void useBus (const juce::AudioChannelSet& set)
    {
        processor->releaseResources();
        ASSERT_TRUE (processor->setBusesLayout (busesWithOutput (set)));
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (std::max (2, set.size()), blockSize);
    }

    // Takes the value in the parameter's own units, such as 120 for a tempo or 4 for the fifth
    // choice, and converts it to the 0 to 1 range the host call expects. An unknown id fails the
    // test and sets nothing.
    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor->getParameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Records a sine of amplitude 0.5 into the layer, whose number counts from 0. The period is in
    // samples, so 48 gives 1000 Hz and 60 gives 800 Hz at the test rate.
    void fillLayer (int layer, float period)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize);

        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            // Each pass takes its length from node k, so the loop recorded is as long as that
            // node.
            const auto length = engineLayer.getNode (0, k)->length;
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / period);

            // Recording goes in blocks no longer than out can hold, and the last one is cut to
            // what is left. A length of 300 would go in as 128, 128 and 44 samples.
            for (int start = 0; start < length; start += blockSize)
                engineLayer.recordImpactBlock (loop.data() + start, out.data(), std::min (blockSize, length - start));
        }

        // The content flag is set both in the engine and as a parameter. Parameter ids count
        // layers from 1, so layer 0 sets layer_has_content_1.
        engineLayer.setHasContent (0, true);
        setParameter ("layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    // Clearing first keeps the previous block's output from being read as this block's input. The
    // MIDI is copied because processBlock takes a buffer it may change.
    void process (const juce::MidiBuffer& midi = {})
    {
        buffer.clear();
        juce::MidiBuffer copy (midi);
        processor->processBlock (buffer, copy);
    }

    static juce::MidiBuffer noteOn (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        return midi;
    }

    // Delays a to d are numbered 0 to 3. In these tests index 2 holds what the delay put out,
    // index 1 its post-filter input, and index 0 stays silent when a post-filter send is its only
    // feed. The reference points at live scratch memory, so its contents change with the next
    // block.
    const juce::AudioBuffer<float>& delayWork (int delay, int index)
    {
        return processor->getBlockRender().getScratchBuffers().delayWork[delay][index];
    }

    /** The first sample index (counted over blocks) at which the buffer is not silent. */
    static void noteOnset (const juce::AudioBuffer<float>& b, int blockIndex, long& onset)
    {
        // A negative onset means not found yet. Once it is set, later blocks leave it alone, so
        // the caller can pass every block without checking. Sample 5 of block 3 gives 3 * 128 + 5
        // = 389.
        if (onset >= 0 || b.getNumChannels() == 0)
            return;
        for (int i = 0; i < std::min (blockSize, b.getNumSamples()); ++i)
            if (b.getSample (0, i) != 0.0f)
            {
                onset = (long) blockIndex * blockSize + i;
                return;
            }
    }
};

TEST_F (OutputStage, ALayerSendGivesADelayedCopyAtTheSyncedTime)
{
    fillLayer (0, 48.0f);
    setParameter ("standalone_bpm", 120.0f);
    setParameter ("delay_a_layer_1_send", 1.0f);
    setParameter ("delay_a_sync", 1.0f);
    setParameter ("delay_a_sync_division", 4.0f); // a sixteenth: 125 ms, 6000 samples
    setParameter ("delay_a_filter_enabled", 0.0f);

    long layerOnset = -1, delayOnset = -1;
    // 60 blocks are 7680 samples, enough for an echo 6000 samples after the note with 1680 to
    // spare.
    for (int b = 0; b < 60; ++b)
    {
        process (b == 0 ? noteOn (60) : juce::MidiBuffer());
        noteOnset (processor->getBlockRender().getScratchBuffers().layerMono[0], b, layerOnset);
        noteOnset (delayWork (0, 2), b, delayOnset);
    }

    ASSERT_GE (layerOnset, 0);
    ASSERT_GE (delayOnset, 0);
    // Comparing the two onsets cancels any wait between the note and the first voice sample,
    // leaving the delay time alone. One sample of rounding is allowed.
    EXPECT_NEAR (delayOnset - layerOnset, 6000, 1);
    EXPECT_TRUE (processor->getDelayOutputStage().isAudible (0));
    EXPECT_FALSE (processor->getDelayOutputStage().isAudible (1)); // nothing feeds it
    EXPECT_TRUE (processor->getDelayOutputStage().wasIdle (1));
}

TEST_F (OutputStage, AnInterDelaySendArrivesOneBlockLate)
{
    fillLayer (0, 48.0f);
    setParameter ("delay_a_layer_1_send", 1.0f);
    // Both delay times are 48 samples, shorter than a block, so the extra block of lateness
    // measured here comes from the send between delays and not from the delay times.
    setParameter ("delay_a_time_ms", 1.0f);
    setParameter ("delay_b_time_ms", 1.0f);
    setParameter ("delay_a_send_b", 1.0f);
    setParameter ("delay_a_send_b_post_filter", 1.0f);
    setParameter ("level_1", 20.0f); // below the output limiter, which the send does not pass

    process (noteOn (60));
    std::vector<float> previous (blockSize);
    for (int b = 0; b < 20; ++b)
    {
        // This reference and bPost below name buffers that process() overwrites, so a's output is
        // saved sample by sample before the next block runs.
        const auto& aOut = delayWork (0, 2);
        for (int i = 0; i < blockSize; ++i)
            previous[(size_t) i] = aOut.getSample (0, i);

        process();

        // b's post-filter input (no layer sends to b) is what a put out one block earlier.
        const auto& bPost = delayWork (1, 1);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (bPost.getSample (0, i), previous[(size_t) i]) << b << " " << i;
        // The send is switched to post-filter, so nothing at all may arrive at b's other input.
        EXPECT_EQ (delayWork (1, 0).getMagnitude (0, 0, blockSize), 0.0f);
    }
    // Without this, the comparison above would also pass if both delays were silent throughout.
    EXPECT_GT (delayWork (1, 1).getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_TRUE (processor->getDelayOutputStage().isAudible (1));
}

// A mono bus takes the direct path, where the output must be the plain sum of the voices and the
// delay, sample for sample. The delay of 5 ms is 240 samples, so after 11 blocks both parts are
// sounding.
TEST_F (OutputStage, OnTheDirectPathEachDelayIsAddedToTheOutput)
{
    useBus (juce::AudioChannelSet::mono());
    fillLayer (0, 48.0f);
    setParameter ("delay_c_layer_1_send", 1.0f);
    setParameter ("delay_c_time_ms", 5.0f);

    process (noteOn (60));
    for (int b = 0; b < 10; ++b)
        process();

    // The layer send source is the voices' output; the bus carries it plus the delay.
    const auto& voices = processor->getBlockRender().getScratchBuffers().layerMono[0];
    const auto& delay = delayWork (2, 2);
    ASSERT_GT (delay.getMagnitude (0, 0, blockSize), 0.0f);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), voices.getSample (0, i) + delay.getSample (0, i)) << i;
}

// The delay time of 480 samples is longer than a block, and that is what exposes leftover content:
// if muting did not clear the delay line, the first block after un-muting would already carry old
// sound.
TEST_F (OutputStage, MutingADelayResetsItOnceAndSilencesIt)
{
    fillLayer (0, 48.0f);
    setParameter ("delay_b_layer_1_send", 1.0f);
    setParameter ("delay_b_time_ms", 10.0f);
    process (noteOn (60));
    for (int b = 0; b < 10; ++b)
        process();
    ASSERT_TRUE (processor->getDelayOutputStage().isAudible (1));

    setParameter ("delay_b_mute", 1.0f);
    process();
    // Skipped is the state for a delay shut off by mute or solo. It is separate from idle, which
    // is reported when nothing feeds the delay.
    EXPECT_TRUE (processor->getDelayOutputStage().wasSkipped (1));
    EXPECT_FALSE (processor->getDelayOutputStage().isAudible (1));
    EXPECT_EQ (delayWork (1, 2).getMagnitude (0, 0, blockSize), 0.0f);

    // Un-muted, it starts from silence and fills again after its delay time.
    setParameter ("delay_b_mute", 0.0f);
    process();
    EXPECT_FALSE (processor->getDelayOutputStage().wasSkipped (1));
    EXPECT_EQ (delayWork (1, 2).getMagnitude (0, 0, blockSize), 0.0f);
    // With the block above this makes seven blocks, 896 samples since un-muting, well past the 480
    // the delay needs.
    for (int b = 0; b < 6; ++b)
        process();
    EXPECT_GT (delayWork (1, 2).getMagnitude (0, 0, blockSize), 0.0f);

    // Soloing another delay skips b as well.
    setParameter ("delay_c_solo", 1.0f);
    process();
    EXPECT_TRUE (processor->getDelayOutputStage().wasSkipped (1));
    // Delay c has no send of its own here, yet it is not skipped: being soloed is enough.
    EXPECT_FALSE (processor->getDelayOutputStage().wasSkipped (2));
}

// No layer plays in either block, so idleness follows from the send level and not from the signal.
// A send to itself of 0.5 keeps the delay running, while 0.00005, about -86 dB, counts as no send.
TEST_F (OutputStage, FeedbackKeepsADelayActiveWithoutSends)
{
    setParameter ("delay_a_send_a", 0.5f);
    process();
    EXPECT_FALSE (processor->getDelayOutputStage().wasIdle (0));

    setParameter ("delay_a_send_a", 0.00005f);
    process();
    EXPECT_TRUE (processor->getDelayOutputStage().wasIdle (0));
}

TEST_F (OutputStage, MasterGainAndMetersOnEveryBusWidth)
{
    fillLayer (0, 48.0f);
    process (noteOn (60));
    for (int b = 0; b < 10; ++b)
        process();
    // Measured at the default master volume of 100, as the reference for the halved volume below.
    const auto unity = buffer.getMagnitude (0, 0, blockSize);
    ASSERT_GT (unity, 0.0f);
    EXPECT_EQ (processor->getOutputLevelCount(), 2);
    EXPECT_TRUE (processor->takeLevelsChanged());
    // Taking the flag also clears it, so a second call with no block in between returns false.
    EXPECT_FALSE (processor->takeLevelsChanged());
    EXPECT_FLOAT_EQ (processor->getOutputLevel (0), unity);

    setParameter ("master_volume", 50.0f);
    process();
    // The meter must match the bus after the master gain. The level itself may lie between 0.4 and
    // 0.6 of the reference, since the layer's sound need not peak equally in every block.
    EXPECT_FLOAT_EQ (processor->getOutputLevel (0), buffer.getMagnitude (0, 0, blockSize));
    EXPECT_NEAR (buffer.getMagnitude (0, 0, blockSize), 0.5f * unity, 0.1f * unity);
    EXPECT_TRUE (processor->takeLevelsChanged());

    // Wider and narrower buses: the count follows; dropped channels read 0.
    useBus (juce::AudioChannelSet::create5point1());
    process();
    EXPECT_EQ (processor->getOutputLevelCount(), 6);
    process();
    EXPECT_EQ (processor->getOutputLevelCount(), 6);
    useBus (juce::AudioChannelSet::stereo());
    process();
    EXPECT_EQ (processor->getOutputLevelCount(), 2);
    // Channels 2 to 11 stay readable on a stereo bus and must not hold on to the levels of the 5.1
    // bus.
    for (int ch = 2; ch < 12; ++ch)
        EXPECT_EQ (processor->getOutputLevel (ch), 0.0f) << ch;
}

TEST_F (OutputStage, TheSurroundStageClearsTheBusAndPublishesTheMask)
{
    // The generation is compared with its starting value, since preparing the processor may
    // already have moved it.
    const auto generation = processor->getDelayOutputStage().getSpeakerMaskGeneration();
    process();
    // Nothing plays: mask 0 is given to the panner and published; the bus is silent.
    EXPECT_EQ (processor->getDelayOutputStage().getSpeakerMask(), 0);
    EXPECT_EQ (processor->getDelayOutputStage().getSpeakerMaskGeneration(), generation + 1);
    EXPECT_EQ (buffer.getMagnitude (0, 0, blockSize), 0.0f);

    fillLayer (0, 48.0f);
    setParameter ("spk_en_1_0", 0.0f);
    process (noteOn (60));
    // The mask has one bit per speaker, 11 in all, so all enabled is 0x7FF. Disabling speaker 0
    // clears bit 0 and leaves 0x7FE.
    EXPECT_EQ (processor->getDelayOutputStage().getSpeakerMask(), 0x7FE);
}

TEST_F (OutputStage, ALayerAtASpeakerIsLoudestThereAndSilentOnTheLfe)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    fillLayer (0, 48.0f);
    const auto& layout = processor->getOutputBusLayout().getCurrentLayout();
    ASSERT_EQ (layout.numChannels, 12);
    ASSERT_TRUE (layout.hasLfe);

    int speaker = -1;
    // Finds the first speaker that is not the LFE, stands off the centre line and has height 0.
    // The loop condition ends the search as soon as one is found.
    for (int s = 0; s < layout.numChannels && speaker < 0; ++s)
        if (s != layout.lfeIndex && layout.speakers[s].x > 0.1f && layout.speakers[s].z == 0.0f)
            speaker = s;
    ASSERT_GE (speaker, 0);

    // The editor places the layer's panner input on the speaker.
    auto& panner = *processor->getSurroundScene().getPanner();
    panner.setInputPosition (processor->getSurroundScene().getScene(), 0, layout.speakers[speaker].x, layout.speakers[speaker].y,
                             layout.speakers[speaker].z);
    // Setting the position is followed by a commit, before the first block is rendered.
    panner.commitInputs (processor->getSurroundScene().getScene());

    process (noteOn (60));
    float peaks[12] {};
    for (int b = 0; b < 40; ++b)
    {
        // Peaks are gathered over 40 blocks, about 107 ms, so the result does not depend on where
        // in the sine a single block falls.
        process();
        for (int ch = 0; ch < 12; ++ch)
            peaks[ch] = std::max (peaks[ch], buffer.getMagnitude (ch, 0, blockSize));
    }

    for (int ch = 0; ch < 12; ++ch)
        if (ch != speaker)
            EXPECT_LT (peaks[ch], peaks[speaker] * 0.5f) << ch;
    EXPECT_GT (peaks[speaker], 0.0f);
    // The LFE must be exactly zero, not just quieter, because panning never feeds it here.
    EXPECT_EQ (peaks[layout.lfeIndex], 0.0f);
}

TEST_F (OutputStage, ALayerWithEverySpeakerDisabledAddsNothing)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    fillLayer (0, 48.0f);
    fillLayer (1, 60.0f);
    for (int s = 0; s < 11; ++s)
        setParameter ("spk_en_1_" + juce::String (s), 0.0f);
    setParameter ("mute_2", 1.0f);

    process (noteOn (60));
    for (int b = 0; b < 10; ++b)
        process();
    // The voices of layer 1 are still rendered, which shows that the silent bus below comes from
    // the disabled speakers and not from a layer that failed to play.
    EXPECT_GT (processor->getBlockRender().getScratchBuffers().layerMono[0].getMagnitude (0, 0, blockSize), 0.0f);
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, blockSize), 0.0f) << ch;
    EXPECT_EQ (processor->getDelayOutputStage().getSpeakerMask(), 0);

    // With the second layer playing too, the bus carries only that one.
    setParameter ("mute_2", 0.0f);
    for (int b = 0; b < 10; ++b)
        process();
    // No new note is sent, so layer 2 is heard from the one already held. It has all 11 speakers
    // enabled, hence 0x7FF although layer 1 has none.
    EXPECT_EQ (processor->getDelayOutputStage().getSpeakerMask(), 0x7FF);
    EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);
}

// Another layer enabling every speaker does not let a fully disabled layer back onto them:
// the bus is exactly what it is without that layer.
TEST_F (OutputStage, ALayerWithEverySpeakerDisabledAddsNothingWhileAnotherPlays)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    fillLayer (0, 48.0f);
    fillLayer (1, 60.0f);
    for (int s = 0; s < 11; ++s)
        setParameter ("spk_en_1_" + juce::String (s), 0.0f);

    // A second fixture gives an independent processor for comparison. The empty TestBody is needed
    // because the base class leaves it pure virtual. The framework does not run this object, so
    // SetUp and TearDown are called by hand.
    struct SecondProcessor : OutputStage
    {
        void TestBody() override {}
    } withoutIt;
    withoutIt.SetUp();
    withoutIt.useBus (juce::AudioChannelSet::create7point1point4());
    withoutIt.fillLayer (1, 60.0f);

    for (int b = 0; b < 30; ++b)
    {
        const auto midi = b == 0 ? noteOn (60) : juce::MidiBuffer();
        process (midi);
        withoutIt.process (midi);
        // The comparison is exact, since a layer without speakers must add nothing, not even a
        // rounding difference.
        for (int ch = 0; ch < 12; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), withoutIt.buffer.getSample (ch, i)) << "block " << b << " channel " << ch;
    }
    EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);
    withoutIt.TearDown();
}

TEST_F (OutputStage, AHostBlockLongerThanPreparedLeavesTheDelaysAndTheStageInBounds)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    fillLayer (0, 48.0f);
    setParameter ("delay_a_layer_1_send", 1.0f);
    setParameter ("delay_a_time_ms", 2.0f);
    setParameter ("delay_a_send_b", 1.0f);
    process (noteOn (60));
    for (int b = 0; b < 4; ++b)
        process();

    // The processor was prepared for 128 samples and now gets 512 at a time. The block is passed
    // directly because process() always uses the fixture's own buffer.
    juce::AudioBuffer<float> longBlock (12, 4 * blockSize);
    for (int b = 0; b < 4; ++b)
    {
        longBlock.clear();
        juce::MidiBuffer midi;
        processor->processBlock (longBlock, midi);
        for (int ch = 0; ch < 12; ++ch)
            for (int i = 0; i < longBlock.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (longBlock.getSample (ch, i))) << ch << " " << i;
    }
    EXPECT_EQ (processor->getOutputLevelCount(), 12);

    // Back to prepared-size blocks, the delays run again.
    for (int b = 0; b < 4; ++b)
        process();
    EXPECT_TRUE (processor->getDelayOutputStage().isAudible (0));
}

TEST_F (OutputStage, DelaysAndTheSurroundStageAllocateNothing)
{
    useBus (juce::AudioChannelSet::create7point1point4());
    fillLayer (0, 48.0f);
    fillLayer (1, 60.0f);
    for (const char* d : { "a", "b", "c", "d" })
    {
        setParameter (juce::String ("delay_") + d + "_layer_1_send", 0.5f);
        setParameter (juce::String ("delay_") + d + "_layer_2_send", 0.5f);
        setParameter (juce::String ("delay_") + d + "_time_ms", 20.0f);
    }
    // The sends form a ring from a through b, c and d back to a, and a also feeds itself, so every
    // delay depends on another one's output.
    setParameter ("delay_a_send_b", 0.5f);
    setParameter ("delay_b_send_c", 0.5f);
    setParameter ("delay_c_send_d", 0.5f);
    setParameter ("delay_d_send_a", 0.5f);
    setParameter ("delay_a_send_a", 0.7f);
    setParameter ("content_mode_2", 1.0f); // one Impact layer

    // Vortane units with taps on levels, pans and sends; the odd ones global.
    auto& units = processor->getModulationHub().getVortaneDefinitions();
    // The units are edited in place and the routing is rebuilt afterwards, before the first block.
    // Targets wrap over the eight layers: unit 7 drives level_8 and a unit 8 would drive level_1
    // again.
    for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
    {
        units[u].scope = u % 2;
        units[u].addTap (ModulationTap (0.3f * (float) u, 0.2f, "level_" + std::to_string (u % 8 + 1)));
        units[u].addTap (ModulationTap (1.0f, 0.3f, "ch_pan_x_" + std::to_string (u % 8 + 1) + "_0"));
        units[u].addTap (ModulationTap (2.0f, 0.1f, "delay_a_layer_1_send"));
    }
    processor->getModulationHub().rebuildModulationRouting();

    juce::MidiBuffer chord;
    for (int v = 0; v < 16; ++v)
        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + v, 0.8f), 0);
    // The value is a choice index, so 15 means 16 voices, one for each note of the chord.
    setParameter ("polyphony", 15.0f);
    // These 33 blocks run before counting starts, so the measurement covers the steady state with
    // voices and delays already sounding.
    process (chord);
    for (int b = 0; b < 32; ++b)
        process();

    const auto allocations = allocationsDuring ([&]
                                                {
                                                    // Calls processBlock directly, which keeps the
                                                    // fixture's own buffer handling out of the count.
                                                    for (int b = 0; b < 64; ++b)
                                                    {
                                                        juce::MidiBuffer midi;
                                                        processor->processBlock (buffer, midi);
                                                    }
                                                });
    EXPECT_EQ (allocations, 0);
    // Confirms that all four delays were really working while allocations were counted; the
    // skipped and idle flags are printed to show why one was not.
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE (processor->getDelayOutputStage().isAudible (d)) << d << processor->getDelayOutputStage().wasSkipped (d) << processor->getDelayOutputStage().wasIdle (d);
}
} // namespace
