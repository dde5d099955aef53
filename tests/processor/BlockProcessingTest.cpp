/*
 * Runs whole blocks through the plug-in's processor and checks the sound, voice counts, modulation
 * state, MIDI handling and recording that result. The fixture creates and prepares a processor for
 * each test; a test then typically fills a layer's loops with a sine, sets parameters and passes
 * blocks through one shared buffer, which is both input and output. Most changes made between
 * blocks, such as a reset request, pending phases or queued MIDI, are judged after a later block
 * has run. Edited unit definitions also need a rebuilt routing before that block. The radius a
 * release starts from is checked directly, without a processor.
 */
#include "engine/AllocationCounting.h"
#include "engine/BlurLayer.h"
#include "engine/ControlModulation.h"
#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"
#include "processor/LayerBank.h"
#include "processor/BlockRender.h"
#include "processor/ProcessorStateStore.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <xmmintrin.h>

namespace blockprocessingtest
{
using allocationcounting::allocationsDuring;

// At 128 samples a block, one second is exactly 375 blocks, so the loops below that turn seconds
// into blocks lose nothing to integer division.
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** A processor prepared at 48 kHz, stereo in and out, with a sine of a known period in
    every loop of layer 1. */
struct BlockProcessing : ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the scoped folder is in place
    // before the processor is created and outlasts it.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    // Input and output of a block share this buffer: after a call it holds the rendered output, so
    // a test that needs input writes it again before the next block.
    juce::AudioBuffer<float> buffer { 2, blockSize };

    void SetUp() override { processor->prepareToPlay (rate, blockSize); }
    void TearDown() override { processor->releaseResources(); }

    void setParameter (const char* id, float plainValue)
    {
        auto* p = processor->getParameters().getParameter (id);
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_NE (p, nullptr) << id;
        // The setter takes a normalised value, hence the conversion. For a choice parameter the
        // plain value is the index of the choice, so 3 picks the fourth entry.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Writes a sine of the given period, in samples, into the loop of each blur node through the
    // engine's own recording call, then marks the layer as filled. Pitch follows from the period:
    // 48 samples at 48 kHz is 1 kHz.
    void fillLayer (int layer, float period)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize);

        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            const auto length = engineLayer.getNode (0, k)->length;
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / period);

            for (int start = 0; start < length; start += blockSize)
            {
                // The last piece is shorter when the length is not a multiple of 128; a full one
                // would read past the end of the loop.
                const auto m = std::min (blockSize, length - start);
                engineLayer.recordImpactBlock (loop.data() + start, out.data(), m);
            }
        }

        // Content is marked in two places, the engine's flag and the parameter. The layer index
        // counts from 0 and the parameter's name from 1, so layer 0 goes with layer_has_content_1.
        engineLayer.setHasContent (0, true);
        setParameter (("layer_has_content_" + juce::String (layer + 1)).toRawUTF8(), 1.0f);
    }

    void process (const juce::MidiBuffer& midi = {})
    {
        // processBlock takes its MIDI by non-const reference and may change it; the copy keeps the
        // caller's events intact.
        juce::MidiBuffer copy (midi);
        processor->processBlock (buffer, copy);
    }

    /** Renders blocks, returning the zero crossings of output channel 0 and checking every
        sample is finite and not denormal. */
    int renderCounting (int blocks, const juce::MidiBuffer& first = {})
    {
        int crossings = 0;
        // Zero is neither side, so the first non-zero sample sets the sign without being counted.
        // The value is kept from block to block, so a crossing that falls on a block boundary is
        // counted too.
        float last = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            // Without this the output of the previous block would go back in as input.
            buffer.clear();
            process (b == 0 ? first : juce::MidiBuffer());

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    EXPECT_TRUE (std::isfinite (v));
                    // The smallest normal float is about 1.2e-38; a non-zero value below it is a
                    // denormal.
                    EXPECT_FALSE (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min());
                }

            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = buffer.getSample (0, i);
                if ((last < 0.0f && v >= 0.0f) || (last > 0.0f && v <= 0.0f))
                    ++crossings;
                if (v != 0.0f)
                    last = v;
            }
        }

        return crossings;
    }

    static juce::MidiBuffer noteOn (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        return midi;
    }

    static juce::MidiBuffer noteOff (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        return midi;
    }

    // This overload takes a start sample and a length, not a channel, so the peak covers every
    // channel of the buffer.
    float peak() const { return buffer.getMagnitude (0, blockSize); }
};

TEST_F (BlockProcessing, ANotePlaysTheLayerAtItsPitchAndNoteOffReleasesIt)
{
    fillLayer (0, 48.0f); // 1 kHz
    ASSERT_NE (processor->getSurroundScene().getPanner(), nullptr);

    // The onset is rendered first and its crossings are dropped, so the count that follows starts
    // on a note already sounding.
    renderCounting (2, noteOn (60));
    EXPECT_GT (peak(), 0.0f);
    EXPECT_EQ (processor->getActiveVoiceCount(), 1);
    const auto atC4 = renderCounting (40);
    renderCounting (1, noteOff (60));

    renderCounting (1, noteOn (72));
    const auto atC5 = renderCounting (40);

    // 40 blocks of 128 samples at 1 kHz are about 213 crossings.
    EXPECT_NEAR (atC4, 213, 25);
    // An octave doubles the frequency, so the same 40 blocks should hold about twice the
    // crossings. Comparing the two counts also cancels an error common to both.
    EXPECT_NEAR ((double) atC5 / atC4, 2.0, 0.2);

    // The default scene places layer 1 left of centre: both channels carry it, the left more.
    EXPECT_GT (buffer.getMagnitude (1, 0, blockSize), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
}

TEST_F (BlockProcessing, TheDirectPathRendersStraightIntoAMonoOutput)
{
    // The bus layout is changed between releasing and preparing, so the processor is prepared for
    // the mono output before it renders.
    processor->releaseResources();
    auto layout = processor->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (rate, blockSize);
    fillLayer (0, 48.0f);

    // Two channels remain although the output bus now has one; the mono output is read from
    // channel 0.
    buffer.setSize (2, blockSize);
    renderCounting (1, noteOn (60));
    renderCounting (4);
    EXPECT_GT (peak(), 0.0f);

    // Every non-recording layer sends the output's first channel on this path.
    const auto& mono = processor->getBlockRender().getScratchBuffers().layerMono[3];
    // (The output carries the master gain, whose stored default is 1 ulp below unity.)
    EXPECT_FLOAT_EQ (mono.getMagnitude (0, 0, blockSize), buffer.getMagnitude (0, 0, blockSize));
}

// Some hosts exceed the prepared size (offline renders): such a block plays in full, to its
// last sample, and its MIDI lands where it was placed.
TEST_F (BlockProcessing, AHostBlockLongerThanPreparedStaysInsideTheBuffersAndPlaysInFull)
{
    fillLayer (0, 48.0f);
    juce::AudioBuffer<float> longBlock (2, 4 * blockSize);
    juce::MidiBuffer midi;
    // Sample 300 lies in the third stretch of 128 (256 to 383), 44 samples in. The event is
    // therefore beyond the prepared size, and samples 0 to 299 of the first block must stay
    // silent.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 300);

    for (int b = 0; b < 8; ++b)
    {
        longBlock.clear();
        juce::MidiBuffer m (b == 0 ? midi : juce::MidiBuffer());
        processor->processBlock (longBlock, m);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < longBlock.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (longBlock.getSample (ch, i)));

        if (b == 0)
            EXPECT_EQ (longBlock.getMagnitude (0, 0, 300), 0.0f) << "sounds before its note";
        else
            EXPECT_GT (longBlock.getRMSLevel (0, 3 * blockSize, blockSize), 0.01f) << "the block's end is silent, block " << b;
    }

    EXPECT_EQ (processor->getActiveVoiceCount(), 1);
}

TEST_F (BlockProcessing, ThePolyphonyParameterSetsTheVoiceLimit)
{
    EXPECT_EQ (processor->getBlockRender().getVoices().getSynthesiser().getVoiceLimit(), 1); // the default choice "1"
    // The plain value is the choice's index, counted from 0. The limit is read back without a
    // block in between, so it has to follow the parameter at once.
    setParameter ("polyphony", 3.0f);                          // the choice "4"
    EXPECT_EQ (processor->getBlockRender().getVoices().getSynthesiser().getVoiceLimit(), 4);

    fillLayer (0, 48.0f);
    juce::MidiBuffer chord;
    // Five notes start on the same sample against a limit of four, so exactly four voices may be
    // active afterwards.
    for (int n : { 60, 64, 67, 71, 74 })
        chord.addEvent (juce::MidiMessage::noteOn (1, n, 0.8f), 0);
    process (chord);
    process();
    EXPECT_EQ (processor->getActiveVoiceCount(), 4);
}

TEST_F (BlockProcessing, OutputNeverCarriesTheSidechainInput)
{
    // No note is played, so the right output is silence. As input and output share the buffer,
    // input samples that are not cleared or overwritten would show up here.
    for (int i = 0; i < blockSize; ++i)
    {
        buffer.setSample (0, i, 0.25f);
        buffer.setSample (1, i, -0.25f);
    }

    process();
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, blockSize), 0.0f);
}

TEST_F (BlockProcessing, FlushToZeroIsOnlyForTheBlock)
{
    // The mask covers two bits of the SSE control register: 0x8000, flush to zero, and 0x0040,
    // denormals are zero. Both are cleared first, so finding them clear after the block shows that
    // the processor put the caller's state back.
    const auto before = _mm_getcsr();
    _mm_setcsr (before & ~0x8040u);
    process();
    EXPECT_EQ (_mm_getcsr() & 0x8040u, 0u);
    // The checks above are expectations, not assertions, so this line runs even when they fail and
    // later tests keep the thread's original setting.
    _mm_setcsr (before);
}

TEST_F (BlockProcessing, AResetRequestTakesEffectAtTheNextBlock)
{
    // Both values differ from what a reset gives: the tap value returns to 0.5 and the phase to 0.
    processor->getModulationHub().getModulationTapValues()[2][3] = 0.9f;
    processor->getModulationHub().getVortaneGlobalPhases()[4].phase = 2.0f;
    processor->getBlockRender().requestReset();

    // The request by itself must leave the state alone; the block that follows carries it out.
    EXPECT_EQ (processor->getModulationHub().getModulationTapValues()[2][3], 0.9f);
    process();
    EXPECT_EQ (processor->getModulationHub().getModulationTapValues()[2][3], 0.5f);
    EXPECT_EQ (processor->getModulationHub().getVortaneGlobalPhases()[4].phase, 0.0f);
}

TEST_F (BlockProcessing, PendingVortanePhasesAreClampedNotWrapped)
{
    // One phase lies below the range, one above 2 pi and one inside it. Wrapping would turn -1
    // into about 5.28 and 7 into about 0.72; clamping gives 0 and 2 pi, and 1.5 stays as it is.
    float phases[9] = { -1.0f, 7.0f, 1.5f, 0, 0, 0, 0, 0, 0 };
    processor->getStateStore().setPendingVortanePhases (phases);
    // No global units by default, so the phases stay where the block put them.
    process();
    EXPECT_EQ (processor->getModulationHub().getVortaneGlobalPhases()[0].phase, 0.0f);
    EXPECT_EQ (processor->getModulationHub().getVortaneGlobalPhases()[1].phase, 6.2831855f);
    EXPECT_EQ (processor->getModulationHub().getVortaneGlobalPhases()[2].phase, 1.5f);
}

TEST_F (BlockProcessing, EveryBlockAdvancesTheRoutingCounterAndFreesRetiredRoutings)
{
    // The count is compared with its earlier value, so the test does not depend on where it
    // starts. Five blocks must add five, whatever the number of rebuilds.
    const auto before = processor->getModulationHub().getRoutingBlockCounter();
    for (int i = 0; i < 5; ++i)
    {
        processor->getModulationHub().rebuildModulationRouting();
        process();
    }
    EXPECT_EQ (processor->getModulationHub().getRoutingBlockCounter(), before + 5);
    processor->getModulationHub().rebuildModulationRouting();
    // The five rebuilds above each had a block after them, so at most the routing replaced just
    // now may still be waiting to be freed.
    EXPECT_LE (processor->getModulationHub().getNumRetiredRoutings(), 1);
}

TEST_F (BlockProcessing, StandaloneTempoWithoutAPlayHead)
{
    // The fixture sets no play head, so the tempo has to come from this parameter.
    setParameter ("standalone_bpm", 97.0f);
    process();
    EXPECT_NEAR (processor->getBlockRender().getTempoBpm(), 97.0f, 1.0e-3f);
}

//==============================================================================
TEST_F (BlockProcessing, TheDefaultLevelTapEndsAReleasedVoiceOnlyAfterNoteOff)
{
    fillLayer (0, 48.0f);
    // The cast applies to the rate alone, so this is the integer division 48000 / 128 = 375.
    const int blocksPerSecond = (int) rate / blockSize;

    process (noteOn (60));
    // Ten seconds, 3750 blocks, with the note held.
    for (int b = 0; b < 10 * blocksPerSecond; ++b)
        process();
    EXPECT_EQ (processor->getActiveVoiceCount(), 1); // held: the attack never ends it

    process (noteOff (60));
    int blocks = 0;
    // The bound of 60 seconds, 22500 blocks, ends the loop even if the voice never stops; the
    // voice count below then fails the test.
    while (processor->getActiveVoiceCount() > 0 && blocks < 60 * blocksPerSecond)
    {
        process();
        ++blocks;
    }

    EXPECT_EQ (processor->getActiveVoiceCount(), 0);
    // More than one block shows that the release runs for a while and does not cut the voice at
    // the note-off.
    EXPECT_GT (blocks, 1);
}

TEST_F (BlockProcessing, WithEveryUnitGlobalAReleasedVoiceIsNeverEndedByItsEnvelope)
{
    fillLayer (0, 48.0f);
    // Scope 1 makes a unit global. With all nine global, no unit is left running for the voice
    // itself whose envelope could end it.
    for (int u = 0; u < 9; ++u)
        processor->getModulationHub().getVortaneDefinitions()[u].scope = 1;
    // A routing holds its own units, so edited definitions are put into a new one before the next
    // block.
    processor->getModulationHub().rebuildModulationRouting();

    process (noteOn (60));
    process (noteOff (60));
    // This is 60 seconds, 22500 blocks, as long as the previous test allows a released voice to
    // end.
    for (int b = 0; b < 60 * (int) rate / blockSize; ++b)
        process();

    EXPECT_EQ (processor->getActiveVoiceCount(), 1);
}

TEST_F (BlockProcessing, DirectAndMappedVoiceRenders)
{
    fillLayer (0, 48.0f);
    // A voice of its own, outside the processor's synthesiser, rendering into a stereo buffer.
    juce::MPESynthesiser synth;
    // In legacy mode the synthesiser plays ordinary MIDI on channels 1 to 16, since the end of a
    // juce::Range is exclusive, with a pitch bend range of 2 semitones.
    synth.enableLegacyMode (2, juce::Range<int> (1, 17));
    // The synthesiser owns the voice once it is added, so the plain pointer is not deleted here.
    // It stays valid while synth lives, and the processor handed to the voice outlives both.
    auto* v = new BlurVoiceMPEAdapter (processor.get(), 7);
    v->prepare (rate, blockSize);
    synth.addVoice (v);
    // A JUCE synthesiser needs its sample rate before it renders.
    synth.setCurrentPlaybackSampleRate (rate);

    struct Case
    {
        std::vector<int> map;
        bool heardOn[2];
    };
    const Case cases[] = {
        { { 0, 1 }, { true, false } }, // direct: the voice's single channel is output 0
        { { 1, 0 }, { false, true } }, // mapped: output 0 takes engine channel 1, output 1 channel 0
        { { 0, 1, 2, 3 }, { true, false } }, // wider than the buffer: through the scratch channels
    };

    for (const auto& c : cases)
    {
        // The identity map supplies the right size; the loop then overwrites each entry with the
        // case's own channel.
        sablor::ChannelMap map = sablor::ChannelMap::setIdentity ((int) c.map.size());
        for (size_t i = 0; i < c.map.size(); ++i)
            map.channels[i] = (decltype (map.channels[0])) c.map[i];
        v->setChannelMap (map);

        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        for (int b = 0; b < 4; ++b)
        {
            // The synthesiser adds its voices to the buffer, so without clearing, sound from an
            // earlier block would be mistaken for this one's.
            out.clear();
            synth.renderNextBlock (out, b == 0 ? midi : juce::MidiBuffer(), 0, blockSize);
        }

        // Both channels are compared in both directions: the expected one must sound and the other
        // must be exactly silent.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (out.getMagnitude (ch, 0, blockSize) > 0.0f, c.heardOn[ch]) << c.map.size() << " " << ch;

        // Passing false stops the voice without a tail, so the next case starts with it free and
        // silent.
        synth.turnOffAllVoices (false);
    }
}

TEST_F (BlockProcessing, AUnitWhoseTimeDiffersFromTheRoutingUsesAPrivateCopy)
{
    // The default unit time is 8 s, as is the parameter's default.
    process();
    // When the parameter equals the time in the routing, the runtime unit is the routing's own,
    // which the pointer comparison below proves.
    const auto* routing = processor->getModulationHub().getCurrentRouting();
    ASSERT_NE (routing, nullptr);
    EXPECT_EQ (processor->getModulationHub().getRuntimeUnit (0), &routing->units[0]);

    // Writing the raw atomic skips the parameter object and its notification. A difference of
    // 0.001 s is already enough to require a private copy.
    processor->getRawParameters().vortaneTime[0]->store (8.001f);
    process();
    const auto* copy = processor->getModulationHub().getRuntimeUnit (0);
    ASSERT_NE (copy, &routing->units[0]);
    EXPECT_EQ (copy->timeSeconds, 8.001f);
    // Only the time may differ: the copy must keep the taps of the unit it was taken from.
    EXPECT_EQ (copy->getNumTaps(), routing->units[0].getNumTaps());

    // With the time equal again, the next block must go back to the routing's own unit and not
    // stay on the old copy.
    processor->getRawParameters().vortaneTime[0]->store (8.0f);
    process();
    EXPECT_EQ (processor->getModulationHub().getRuntimeUnit (0), &routing->units[0]);
}

// A new routing can be allocated where a freed one stood: the private copy must still be
// taken again from it. The audio thread's block counter is advanced as the blocks in flight
// during the rebuilds would, so the first routing is freed and its storage handed out again.
TEST_F (BlockProcessing, APrivateUnitCopyFollowsANewRoutingAtAFreedRoutingsAddress)
{
    // A differing time makes the first block take a private copy, the one that could go stale
    // below.
    processor->getRawParameters().vortaneTime[0]->store (8.001f);
    process();
    // Its units are read only before the rebuilds. Afterwards the pointer serves just as an
    // address to compare with.
    const auto* first = processor->getModulationHub().getCurrentRouting();
    ASSERT_NE (processor->getModulationHub().getRuntimeUnit (0), &first->units[0]);
    const auto tapsBefore = processor->getModulationHub().getRuntimeUnit (0)->getNumTaps();

    // The extra tap tells the copies apart: a stale one still has tapsBefore taps, a fresh one has
    // one more.
    processor->getModulationHub().getVortaneDefinitions()[0].addTap (ModulationTap (1.0f, 0.5f, "level_2"));
    bool sameAddress = false;

    // Tries up to eight times for a routing at the first one's address. No block is processed
    // meanwhile, so the private copy still dates from the first routing. The allocator may never
    // reuse the address; the final checks hold either way, and the failure message says which case
    // was met.
    for (int rebuild = 0; rebuild < 8 && ! sameAddress; ++rebuild)
    {
        processor->getModulationHub().rebuildModulationRouting();
        processor->getModulationHub().finishRoutingBlock();
        sameAddress = processor->getModulationHub().getCurrentRouting() == first;
    }

    process();
    const auto* copy = processor->getModulationHub().getRuntimeUnit (0);
    ASSERT_NE (copy, &processor->getModulationHub().getCurrentRouting()->units[0]);
    EXPECT_EQ (copy->getNumTaps(), tapsBefore + 1) << (sameAddress ? "at the freed routing's address" : "at a new address");
    EXPECT_EQ (copy->timeSeconds, 8.001f);
}

namespace
{
/** A closed attack path of 48 points whose radius at angle a is r (a). */
VortanePath polarPath (float (*r) (float))
{
    // The points are 7.5 degrees apart. Because r is a plain function pointer, only lambdas
    // without captures can be passed.
    VortanePath path;
    for (int i = 0; i < 48; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) i / 48.0f;
        path.appendPoint (VortanePoint::fromPolar (r (a), a));
    }
    path.closeAt (0);
    return path;
}

/** The lag (in blocks) at which a sequence best matches itself, between two bounds. */
int strongestPeriod (const std::vector<double>& values, int shortest, int longest)
{
    // Removing the mean leaves just the swing; otherwise the constant part would add nearly the
    // same large amount to the score of each lag.
    double mean = 0.0;
    for (const auto v : values)
        mean += v / (double) values.size();

    int best = shortest;
    // Lower than any score expected here, so the first lag is accepted. The comparison is strict,
    // so among equal scores the shortest lag wins.
    double bestScore = -1.0e300;
    for (int lag = shortest; lag <= longest; ++lag)
    {
        double score = 0.0;
        for (size_t i = 0; i + (size_t) lag < values.size(); ++i)
            score += (values[i] - mean) * (values[i + (size_t) lag] - mean);
        // Longer lags have fewer pairs to sum, so the score is an average per pair. The longest
        // lag must stay below the number of values, or no pair is left and the divisor is zero.
        score /= (double) (values.size() - (size_t) lag);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace

// Unit A (synced, two beats: 1 s at 120 BPM) swings layer 1's level once per turn; unit B's
// tap on A's beats shortens A's turn, which is heard as a faster swing.
TEST_F (BlockProcessing, AnotherUnitsTapOnAUnitsBeatsChangesItsModulationPeriod)
{
    fillLayer (0, 48.0f);
    setParameter ("standalone_bpm", 120.0f);
    setParameter ("vortane_1_sync", 1.0f);
    setParameter ("vortane_1_beats", 2.0f);

    struct Case
    {
        float linkDepth;
        float expectedSeconds;
    };
    // B's circle reads 0.907 at every angle; at depth 0.05 the skewed beats move from 2 to
    // modulateSkewedRateValue (2, 0.907, 0.05, beats) = 1.21.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.05f, modulateSkewedRateValue (2.0f, (0.85f - 0.12f) / 0.805f, 0.05f, true) * 0.5f } };

    // A beat lasts half a second at 120 BPM. Without the link, two beats give a turn of 1 s, or
    // 375 blocks; with it, about 1.21 beats give 0.605 s, or about 227 blocks.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.linkDepth);
        auto& units = processor->getModulationHub().getVortaneDefinitions();
        // Starts again from the default definitions, so the taps and paths of the previous case
        // are gone.
        units = VortaneDefinitions();
        units[0].scope = 1;
        units[0].sync = true;
        units[0].setBeats (2.0f);
        // The radius goes from 0.85 down to 0.25 and back once per turn, so the level it drives
        // swings exactly once per turn.
        units[0].attackPath = polarPath ([] (float a) { return 0.55f + 0.3f * std::cos (a); });
        units[0].addTap (ModulationTap (0.0f, 1.0f, "level_1", 1));
        units[1].scope = 1;
        units[1].attackPath = polarPath ([] (float) { return 0.85f; });
        // In the first case the link is left out altogether, not added with a depth of zero.
        if (c.linkDepth != 0.0f)
            units[1].addTap (ModulationTap (0.0f, c.linkDepth, "vortane_1_beats"));
        processor->getModulationHub().rebuildModulationRouting();

        process (noteOn (60));
        std::vector<double> envelope;
        std::vector<float> phases;
        // Four seconds, 1500 blocks, which holds several turns in either case.
        for (int b = 0; b < 4 * (int) rate / blockSize; ++b)
        {
            buffer.clear();
            process();
            envelope.push_back (buffer.getRMSLevel (0, 0, blockSize));
            phases.push_back (processor->getModulationHub().getVortaneGlobalPhases()[0].phase);
        }
        // The note is released and two seconds, 750 blocks, pass before the next case strikes it
        // again.
        process (noteOff (60));
        for (int b = 0; b < 2 * (int) rate / blockSize; ++b)
            process();

        // The unit's own turn, from its phase advance per block...
        auto step = phases.back() - phases[phases.size() - 2];
        // The phase starts over at 2 pi, so the difference is negative when that happens between
        // the last two blocks. For a turn of 1 s the step is 2 pi / 375, about 0.0168.
        if (step < 0.0f)
            step += juce::MathConstants<float>::twoPi;
        EXPECT_NEAR (juce::MathConstants<float>::twoPi / step * blockSize / rate, c.expectedSeconds, 0.01 * c.expectedSeconds);

        // ...and the level swing it drives, from the output's envelope after the first turn.
        const std::vector<double> held (envelope.begin() + (int) rate / blockSize, envelope.end());
        // The first second is left out, which leaves 1125 values. The lags tried run from 112 to
        // 562 blocks, so both expected periods fall inside and the longest lag still has 563
        // pairs.
        const auto period = strongestPeriod (held, (int) (0.3 * rate / blockSize), (int) (1.5 * rate / blockSize));
        // The period is found in whole blocks of about 2.7 ms; the tolerance of 0.03 s is about 11
        // of them.
        EXPECT_NEAR (period * blockSize / rate, c.expectedSeconds, 0.03);
    }
}

TEST (VoiceRelease, TheReleaseStartsFromTheRadiusTheScaleAndBiasMapOntoTheAttacksReach)
{
    struct Case
    {
        float scale, bias, reached, expected;
    };
    // With no bias, a radius keeps its side of the middle, 0.5225, and its distance from it is
    // divided by the scale. At double scale the edge 0.925 is 0.4025 away, so the result is 0.5225
    // + 0.20125 = 0.72375.
    const Case cases[] = {
        { 0.0005f, 0.0f, 0.6f, 0.6f },   // no usable scale: the radius itself
        { 1.0f, 0.0f, 0.6f, 0.6f },      // neutral scale and bias
        { 2.0f, 0.0f, 0.925f, 0.72375f }, // the outer edge at double scale
        { 2.0f, 0.0f, 0.5225f, 0.5225f }, // the middle stays
    };

    for (const auto& c : cases)
    {
        VortaneData unit;
        unit.scale = c.scale;
        unit.bias = c.bias;
        EXPECT_NEAR (BlurVoiceMPEAdapter::untransformedRadius (unit, c.reached), c.expected, 1.0e-5f) << c.scale;
    }
}

//==============================================================================
TEST_F (BlockProcessing, MidiIntakeTracksControllersOnDisabledChannelsButDoesNotPlayThem)
{
    fillLayer (0, 48.0f);
    // Channel 2 is switched off; the other channels keep their defaults, so channel 3's pressure
    // gets through.
    setParameter ("midi_channel_2", 0.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 1, 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 0);
    // 0x40 << 7 is 8192, the centre of the 14-bit range. Divided by 16383 it is stored as slightly
    // more than 0.5.
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 0x40 << 7), 0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, 127), 0);
    process (midi);

    const auto& state = processor->getMidiInputs().getControllerState();
    EXPECT_EQ (state.controllers[1].load(), 1.0f);
    EXPECT_NEAR (state.pitchBend.load(), 8192.0f / 16383.0f, 1.0e-6f);
    EXPECT_EQ (state.channelPressure.load(), 1.0f);
    EXPECT_EQ (processor->getActiveVoiceCount(), 0);
    // Index 1 reports activity on a channel that was filtered out, index 0 activity that passed.
    EXPECT_TRUE (processor->takeMidiActivity (1));
    EXPECT_TRUE (processor->takeMidiActivity (0)); // channel 3's pressure passed
    // Taking a flag also clears it, so a second call without new MIDI returns false.
    EXPECT_FALSE (processor->takeMidiActivity (1));

    // The note on channel 2 was echoed to the keyboard before the filter.
    EXPECT_EQ (processor->getBlockRender().getKeyboardFeedbackQueue().getNumReady(), 1);

    // Channel 1 is still enabled, so the same key now plays.
    process (noteOn (60));
    EXPECT_EQ (processor->getActiveVoiceCount(), 1);
}

TEST_F (BlockProcessing, SystemMessagesPassTheChannelFilterWithoutActivity)
{
    for (int c = 1; c <= 16; ++c)
        setParameter (("midi_channel_" + juce::String (c)).toRawUTF8(), 0.0f);

    juce::MidiBuffer midi;
    // A clock message has no channel, so even with all sixteen switched off it belongs to none of
    // them and must raise neither activity flag.
    midi.addEvent (juce::MidiMessage::midiClock(), 3);
    process (midi);

    EXPECT_FALSE (processor->takeMidiActivity (0));
    EXPECT_FALSE (processor->takeMidiActivity (1));
}

TEST_F (BlockProcessing, TheKeyboardQueueIsMergedAfterTheHostEvents)
{
    fillLayer (0, 48.0f);
    // This only places the note in the queue. The host's buffer is empty below, so the voice that
    // sounds can come from nowhere else.
    processor->queueMidiMessage (juce::MidiMessage::noteOn (1, 64, 0.8f));
    EXPECT_EQ (processor->getMidiInputs().getKeyboardMidiQueue().getNumReady(), 1);

    process();
    EXPECT_EQ (processor->getMidiInputs().getKeyboardMidiQueue().getNumReady(), 0);
    EXPECT_EQ (processor->getActiveVoiceCount(), 1);
}

TEST_F (BlockProcessing, HostEventsBeyondTheByteBudgetAreDropped)
{
    // 9 x 128 + 2560 = 3712 bytes; a controller event costs 6 + 3.
    const auto budget = processor->getBlockRender().getMidiReserveBytes();
    // The checks below rest on this number, so a change in the reserve stops the test here.
    ASSERT_EQ (budget, 3712);

    juce::MidiBuffer midi;
    // 500 events of 9 bytes are 4500 bytes, more than the budget. The values differ from event to
    // event, so the last one, 499 % 128 = 115, can be recognised.
    for (int i = 0; i < 500; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 0);

    process (midi);
    // The last controller value seen is the 500th, tracked before the budget applies.
    EXPECT_EQ (processor->getMidiInputs().getControllerState().controllers[7].load(), (float) (499 % 128) / 127.0f);

    // The process helper worked on a copy, so midi still holds all 500 events. This buffer goes to
    // processBlock directly, so what is left in it can be inspected.
    juce::MidiBuffer kept (midi);
    processor->processBlock (buffer, kept);
    // Only whole events are kept: 3712 / 9 gives 412, which take 3708 bytes; a 413th would go
    // over.
    EXPECT_EQ (kept.getNumEvents(), budget / 9);
    EXPECT_LE (kept.data.size(), budget);
}

//==============================================================================
struct Recording : BlockProcessing
{
    // Has to be called before each block that needs input, because processBlock leaves its output
    // in the same buffer.
    void fillInput (float left, float right)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, right);
        }
    }
};

TEST_F (Recording, OneRecordingLayerHearsTheAverageTwoHearTheirOwnChannels)
{
    struct Case
    {
        std::vector<int> layers;
        float expected[3];
    };
    // A single recording layer hears (0.5 + 0.3) / 2 = 0.4. With two, each layer takes the input
    // channel of its own index: layer 0 the left and layer 1 the right, while layer 2 finds no
    // third channel in a stereo input and gets silence.
    const Case cases[] = {
        { { 0 }, { 0.4f, 0.0f, 0.0f } },
        { { 0, 2 }, { 0.5f, 0.0f, 0.0f } },
        { { 0, 1 }, { 0.5f, 0.3f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        // Clears the choice made by the previous case, as the number of recording layers decides
        // how the input is shared out.
        for (int i = 0; i < 8; ++i)
            processor->setLayerRecording (i, false);
        for (auto l : c.layers)
            processor->setLayerRecording (l, true);

        fillInput (0.5f, 0.3f);
        process();

        // The source is read before the record fade is applied: sample 64 of the first block
        // already has the full value.
        for (int l = 0; l < 3; ++l)
            EXPECT_NEAR (processor->getBlockRender().getScratchBuffers().layerRecordSource[l].getSample (0, 64), c.expected[l], 1.0e-6f)
                << c.layers.size() << " layer " << l;
    }
}

TEST_F (Recording, FadesInOverTheRecordFadeAndOutAfterAStop)
{
    setParameter ("record_fade_ms", 10.0f);
    processor->setLayerRecording (0, true);

    // 480 samples at 48 kHz: after three blocks of 128 the gain is 384 / 480.
    for (int b = 0; b < 3; ++b)
    {
        fillInput (0.5f, 0.5f);
        process();
    }
    EXPECT_NEAR (processor->getLayerBank().getLayerRecordFadeGain (0), 384.0f / 480.0f, 1.0e-4f);

    for (int b = 0; b < 2; ++b)
    {
        fillInput (0.5f, 0.5f);
        process();
    }
    // Five blocks are 640 samples, more than the fade's 480, so the gain must have stopped at
    // exactly 1.
    EXPECT_EQ (processor->getLayerBank().getLayerRecordFadeGain (0), 1.0f);

    // A requested stop lets the layer fade out first; four blocks, 512 samples, are enough for the
    // 480 of the fade.
    processor->requestRecordStop (0);
    for (int b = 0; b < 4; ++b)
    {
        fillInput (0.5f, 0.5f);
        process();
    }
    EXPECT_EQ (processor->getLayerBank().getLayerRecordFadeGain (0), 0.0f);

    // Stopped and waiting: nothing more is captured.
    fillInput (0.5f, 0.5f);
    process();
    EXPECT_EQ (processor->getBlockRender().getScratchBuffers().layerOutput[0].getMagnitude (0, 0, blockSize), 0.0f);
}

TEST_F (Recording, AMutedRecordingLayerCapturesSilence)
{
    // Parameter names count layers from 1, so mute_1 belongs to layer 0.
    setParameter ("mute_1", 1.0f);
    processor->setLayerRecording (0, true);
    fillInput (0.5f, 0.5f);
    process();

    // Although recording is on and input arrives, the fade must not start while the layer is
    // muted.
    EXPECT_EQ (processor->getLayerBank().getLayerRecordFadeGain (0), 0.0f);
    EXPECT_EQ (processor->getBlockRender().getScratchBuffers().layerOutput[0].getMagnitude (0, 0, blockSize), 0.0f);
}

TEST_F (Recording, RecordingFillsTheLayerThatThenPlays)
{
    processor->setLayerRecording (0, true);

    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The sample index runs on across blocks, so the sine has no jump at block edges that
            // would be recorded as a click. The 400 blocks are 51200 samples, a little over a
            // second.
            const auto v = 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) (b * blockSize + i) / 48.0f);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        process();
    }

    processor->setLayerRecording (0, false);
    // The test marks the content itself, on the engine and in the parameter, as fillLayer does.
    processor->getLayer (0)->setHasContent (0, true);
    setParameter ("layer_has_content_1", 1.0f);

    buffer.clear();
    renderCounting (1, noteOn (60));
    const auto crossings = renderCounting (40);
    EXPECT_GT (peak(), 0.0f);
    // The input had the same 48-sample period as the filled loops, so 40 blocks again hold about
    // 213 crossings. The tolerance is wider than for a loop written directly.
    EXPECT_NEAR (crossings, 213, 30);
}

//==============================================================================
TEST_F (BlockProcessing, NoAllocationOverManyBlocksWithNotesControllersAndRecording)
{
    fillLayer (0, 48.0f);
    fillLayer (1, 60.0f);
    processor->setLayerRecording (2, true);

    // A note starts every seventh block and is released four blocks later. The release works out
    // the same pitch from b - 4: block 14 strikes 62 and block 18 releases 48 + 14 % 24 = 62.
    const auto block = [this] (int b)
    {
        juce::MidiBuffer midi;
        if (b % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, 0.7f), 3);
        if (b % 7 == 4)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b - 4) % 24), 5);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 10);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 97) % 16384), 20);

        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, 0.1f * std::sin ((float) (b * blockSize + i) * 0.05f));
            buffer.setSample (1, i, 0.0f);
        }

        processor->processBlock (buffer, midi);
    };

    // Warm-up: the first blocks may grow the host's MIDI buffer and first-use state.
    for (int b = 0; b < 64; ++b)
        block (b);

    // Counts blocks 64 to 1999 only, 1936 in all, once the warm-up is over.
    const auto allocations = allocationsDuring ([&]
    {
        for (int b = 64; b < 2000; ++b)
            block (b);
    });

    // The test's own MidiBuffer and messages are built inside the counted calls too: count
    // them out by building the same blocks without processing.
    const auto ownAllocations = allocationsDuring ([&]
    {
        // Must build the same events as the block lambda; a change in one has to be made in the
        // other.
        for (int b = 64; b < 2000; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, 0.7f), 3);
            if (b % 7 == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b - 4) % 24), 5);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 10);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 97) % 16384), 20);
        }
    });

    // Zero here means the MIDI built by the test adds nothing, so whatever the other run counts
    // belongs to the processing.
    EXPECT_EQ (ownAllocations, 0);
    EXPECT_EQ (allocations, 0);
    // Guards against counting silence. Block 1995 strikes the last note and block 1999, the final
    // one, releases it, so a voice must still be active.
    EXPECT_GT (processor->getActiveVoiceCount(), 0);
}
} // namespace
