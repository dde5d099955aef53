/*
 * Checks how a voice adapter turns base parameters, modulation taps and curve outputs into the
 * values it sends to its engine voice. Base values go from the raw parameters through the hub's
 * refresh into the voice, and tap edits reach it once the hub has rebuilt its routing. The first
 * tests use an adapter without a processor, the next drive one by hand through a fixture, and the
 * last let an MPE synthesiser start, render and stop two voices. Many expectations rest on
 * smoothed tap values starting at 0.5.
 */
#include "processor/BlurVoiceMPEAdapter.h"

#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace blurvoicempeadaptertest
{
TEST (BlurVoiceMPEAdapter, ConstructionWithoutAProcessor)
{
    BlurVoiceMPEAdapter voice (nullptr, 3);

    EXPECT_FALSE (voice.isActive());
    EXPECT_EQ (voice.getVoiceIndex(), 3);
    const auto& coarse = voice.getParameterRange (BlurVoiceMPEAdapter::coarseTuneParameter, 2);
    EXPECT_EQ (coarse.start, -36.0f);
    EXPECT_EQ (coarse.end, 36.0f);
    const auto& cutoff = voice.getParameterRange (BlurVoiceMPEAdapter::filterCutoffParameter, 7);
    // The cutoff range is skewed: its midpoint lies at 1000 rather than halfway between its ends.
    EXPECT_NEAR (cutoff.convertFrom0to1 (0.5f), 1000.0f, 0.5f);
    EXPECT_EQ (voice.getParameterRange (BlurVoiceMPEAdapter::filterResonanceParameter, 0).interval, 0.0f);

    // Indices 0 to 8 are the valid ones tested against here: 8 still gives a state, while 9 and -1
    // give null instead of reading out of range.
    EXPECT_EQ (voice.getVortaneVoiceState (9), nullptr);
    EXPECT_EQ (voice.getVortaneVoiceState (-1), nullptr);
    EXPECT_NE (voice.getVortaneVoiceState (8), nullptr);
    EXPECT_EQ (voice.getVoiceTapTable().total, 0);
    EXPECT_EQ (voice.getSmoothedTapValue (4, 7), 0.5f);
    // No real pitch ratio can be negative, so this starting value differs from whatever is
    // computed first and forces it to be sent.
    EXPECT_EQ (voice.getLastAppliedValues (0).pitchRatio, -1000.0f);
    EXPECT_EQ (voice.getChannelMap().numChannels, 2);

    // Without a processor nothing is modulated or sent.
    voice.updateModulation (64);
    voice.applyParameters (nullptr, 64);
    EXPECT_EQ (voice.getLastApplyCount(), 0);
    EXPECT_EQ (voice.getInputSourceValue (CurveInputSourceType::pitchBend), 0.5f);
    EXPECT_EQ (voice.getInputSourceValue (CurveInputSourceType::modWheel), 0.0f);
}

TEST (BlurVoiceMPEAdapter, PreparationConstants)
{
    BlurVoiceMPEAdapter voice (nullptr, 5);
    voice.prepare (48000.0, 512);

    EXPECT_EQ (voice.getControlCountdown(), 160);
    // The coefficient is that of a one-pole smoother with a 3 ms time constant, stepped once per
    // 512 samples: 512 / 48000 is 10.67 ms, exp (-3.556) is about 0.0286, and 1 minus that is
    // about 0.9714.
    EXPECT_NEAR (voice.getSmoothingCoefficient(), 1.0 - std::exp (-512.0 / 48000.0 / 0.003), 1.0e-6);
    EXPECT_NEAR (voice.getSmoothingCoefficient(), 0.9715f, 1.0e-4f);
    EXPECT_EQ (voice.getMaximumBlockSize(), 512);

    // A rate of 0 keeps both.
    voice.prepare (0.0, 256);
    EXPECT_EQ (voice.getControlCountdown(), 160);
    EXPECT_NEAR (voice.getSmoothingCoefficient(), 0.9715f, 1.0e-4f);
    // The block size is still taken over when the rate is 0; the countdown and the coefficient
    // alone keep their earlier values.
    EXPECT_EQ (voice.getMaximumBlockSize(), 256);

    voice.setChannelLayout (6, sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::surround51));
    EXPECT_EQ (voice.getChannelMap().numChannels, 1);
    EXPECT_EQ (voice.getChannelMap().channels[0], 0);
}

//==============================================================================
struct VoiceWithProcessor : ::testing::Test
{
    // Declared before the processor so that the folder exists when the processor is built and
    // outlasts its destruction.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    // The voice is given a plain pointer to the processor, so it is declared after it and is
    // destroyed first.
    std::unique_ptr<BlurVoiceMPEAdapter> voice;

    void SetUp() override
    {
        // No fixed output aims at the tuning, and no unit has a tap, unless a test adds one.
        processor->applyCurveConfig (4, makeSourceOnlyCurveConfigTree (CurveInputSourceType::note));
        // Clearing taps edits the definitions alone. The rebuild on the next line is what turns
        // the edit into the routing that voices read.
        processor->getModulationHub().getVortaneDefinitions()[0].clearTaps();
        processor->getModulationHub().rebuildModulationRouting();
        voice = std::make_unique<BlurVoiceMPEAdapter> (processor.get(), 0);
        voice->prepare (48000.0, 512);
    }

    // Stores straight into the raw value, past the parameter object. The voice sees it after the
    // hub's next refreshVoiceBaseParameters.
    void setRaw (std::atomic<float>* value, float v) { value->store (v); }

    // Adds to the taps a unit already has, so a test that wants a single tap clears the unit
    // first. A source slot counts curves from 1: slot 1 is scaled by the table uploaded at index
    // 0, and the default 0 leaves the tap unscaled.
    void addTap (int unit, const char* key, float depth, int mode, int sourceSlot = 0)
    {
        ModulationTap tap (0.0f, depth, key, mode);
        tap.sourceSlot = sourceSlot;
        processor->getModulationHub().getVortaneDefinitions()[unit].addTap (tap);
        processor->getModulationHub().rebuildModulationRouting();
    }

    /** Applies once from fresh last-applied values, as note start does. */
    void apply()
    {
        // The order matters: the base values are refreshed first, the reset then forgets what was
        // sent and returns the smoothed taps to 0.5, and the tap table is rebuilt from the current
        // routing before the values are worked out.
        processor->getModulationHub().refreshVoiceBaseParameters();
        voice->resetVoice();
        voice->rebuildTapTable (processor->getModulationHub().getCurrentRouting());
        voice->applyParameters (processor->getModulationHub().getCurrentRouting(), 512);
    }

    // Gives the level the engine should receive for a normalised position. The parameter runs in
    // percent, so a raw 50 is sent as 0.5. Layer 0's range serves for the other layers' checks
    // too.
    float levelAt (float normalised) const
    {
        return voice->getParameterRange (BlurVoiceMPEAdapter::levelParameter, 0).convertFrom0to1 (normalised) / 100.0f;
    }

    // Aims curve 0 at the level and fills its table with one constant, so the output is the same
    // wherever the mod wheel stands.
    void curveOutputToLevel (float amount, float fine, float tableValue)
    {
        FixedOutputSettings output;
        output.outputParameterId = "voice_level";
        output.amount = amount;
        output.fineAmount = fine;
        auto config = makeSourceOnlyCurveConfigTree (CurveInputSourceType::modWheel);
        // Child 0 of the config is the fixed output slot that gets the settings; copying replaces
        // the properties it had.
        config.getChild (0).copyPropertiesFrom (output.toValueTree (0), nullptr);
        processor->applyCurveConfig (0, config);

        float samples[ControlCurveTable::numSamples];
        std::fill (std::begin (samples), std::end (samples), tableValue);
        processor->uploadCurveTable (0, samples);
    }
};

TEST_F (VoiceWithProcessor, RangesComeFromTheParameters)
{
    for (int layer = 0; layer < 8; ++layer)
    {
        const auto* coarse = processor->getParameters().getParameter ("coarse_tune_" + juce::String (layer + 1));
        ASSERT_NE (coarse, nullptr);
        const auto& range = voice->getParameterRange (BlurVoiceMPEAdapter::coarseTuneParameter, layer);
        EXPECT_EQ (range.start, coarse->getNormalisableRange().start);
        // With a processor the range reaches 48, whereas the adapter built without one falls back
        // to 36, so this tells the two sources apart.
        EXPECT_EQ (range.end, 48.0f);
        EXPECT_NEAR (range.convertTo0to1 (12.0f), coarse->getNormalisableRange().convertTo0to1 (12.0f), 1.0e-6f);
    }
}

TEST_F (VoiceWithProcessor, LevelIsSentOnceAndThenOnlyWhenItMoves)
{
    setRaw (processor->getRawParameters().level[0], 50.0f);
    apply();

    // After a reset everything counts as changed, so this is the full number of sends. The applies
    // that follow skip the reset and are compared with the values sent here.
    EXPECT_EQ (voice->getLastApplyCount(), 24);
    EXPECT_FLOAT_EQ (voice->getLastAppliedValues (0).level, 0.5f);

    voice->applyParameters (processor->getModulationHub().getCurrentRouting(), 512);
    EXPECT_EQ (voice->getLastApplyCount(), 0);

    // Below the threshold nothing is sent; above it only the level.
    setRaw (processor->getRawParameters().level[0], 50.05f);
    // A move from 50 to 50.05 changes the sent level by 0.0005, which is too small to send. The
    // jump to 60 changes it by 0.1.
    processor->getModulationHub().refreshVoiceBaseParameters();
    voice->applyParameters (processor->getModulationHub().getCurrentRouting(), 512);
    EXPECT_EQ (voice->getLastApplyCount(), 0);
    setRaw (processor->getRawParameters().level[0], 60.0f);
    processor->getModulationHub().refreshVoiceBaseParameters();
    voice->applyParameters (processor->getModulationHub().getCurrentRouting(), 512);
    EXPECT_EQ (voice->getLastApplyCount(), 1);
    EXPECT_FLOAT_EQ (voice->getLastAppliedValues (0).level, 0.6f);
}

TEST_F (VoiceWithProcessor, PitchRatio)
{
    // The ratio is the product of three factors: coarse in semitones, fine in cents, and transpose
    // rounded to whole semitones. In the last case 0.5 * 1.0293 * 1.0595 gives about 0.545.
    const struct { float coarse, fine, transpose, ratio; } cases[] = {
        { 0.0f, 0.0f, 0.0f, 1.0f },
        { 12.0f, 0.0f, 0.0f, 2.0f },
        { 0.0f, 0.0f, 2.5f, std::exp2 (3.0f / 12.0f) },   // halves round away from zero
        { 0.0f, 0.0f, -2.5f, std::exp2 (-3.0f / 12.0f) },
        { 0.0f, 0.0f, 2.4f, std::exp2 (2.0f / 12.0f) },
        { -12.0f, 50.0f, 1.0f, 0.5f * std::exp2 (50.0f / 1200.0f) * std::exp2 (1.0f / 12.0f) },
    };

    const auto& raw = processor->getRawParameters();

    for (const auto& c : cases)
    {
        setRaw (raw.coarseTune[2], c.coarse);
        setRaw (raw.fineTune[2], c.fine);
        setRaw (raw.transpose[2], c.transpose);
        apply();
        EXPECT_NEAR (voice->getLastAppliedValues (2).pitchRatio, c.ratio, 1.0e-4f) << c.coarse << " " << c.transpose;
        EXPECT_NEAR (voice->getLastAppliedValues (2).fineTune, c.fine, 1.0e-3f);
    }
}

TEST_F (VoiceWithProcessor, FilterModeAndBypass)
{
    // Fractional modes are cut down, not rounded: 2.9 is sent as 2 and 3.5 as 3. An enabled value
    // of 0.49 counts as off. The bypass follows the enabled value alone, so mode 3 has kind 0
    // whether or not it is bypassed.
    const struct { float mode, enabled; int kind, sentMode; bool bypass; } cases[] = {
        { 0.0f, 1.0f, 1, 0, false },
        { 1.0f, 1.0f, 1, 1, false },
        { 2.9f, 0.0f, 1, 2, true },
        { 3.0f, 1.0f, 0, 3, false }, // mode 3: not active
        { 3.5f, 0.49f, 0, 3, true },
    };

    const auto& raw = processor->getRawParameters();

    for (const auto& c : cases)
    {
        setRaw (raw.filterMode[5], c.mode);
        setRaw (raw.filterEnabled[5], c.enabled);
        apply();
        EXPECT_EQ (voice->getEngineVoice().getFilterKind (5), c.kind) << c.mode;
        EXPECT_EQ (voice->getLastAppliedValues (5).filterMode, c.sentMode) << c.mode;
        EXPECT_EQ (voice->getLastAppliedValues (5).filterBypass, c.bypass) << c.mode;
    }
}

TEST_F (VoiceWithProcessor, TapDepthsOnTheLevel)
{
    const auto& raw = processor->getRawParameters();
    // The base sits at the top, normalised 1.0, so a multiplying tap's result can be read directly
    // as the normalised level.
    const auto top = voice->getParameterRange (BlurVoiceMPEAdapter::levelParameter, 0).end;

    // Smoothed tap values start at 0.5.
    const struct { const char* key; float depth; int mode; int sourceSlot; float normalised; } cases[] = {
        { "dest:2", 1.0f, 1, 0, 0.5f },  // multiply by 0.5
        { "dest:2", -1.0f, 1, 0, 0.0f },
        { "dest:1", 1.0f, 0, 0, 1.0f },  // an offset of 0.5 moves nothing
        { "dest:2", 1.0f, 1, 6, 0.5f },  // curve 6 has no valid table: unscaled
    };

    for (const auto& c : cases)
    {
        // Without this the taps of earlier cases would stay and act together. The rebuild inside
        // addTap publishes both the clearing and the new tap.
        processor->getModulationHub().getVortaneDefinitions()[3].clearTaps();
        addTap (3, c.key, c.depth, c.mode, c.sourceSlot);
        for (auto* level : raw.level)
            setRaw (level, top);
        apply();
        EXPECT_NEAR (voice->getLastAppliedValues (0).level, levelAt (c.normalised), 1.0e-5f) << c.key << " " << c.depth;
        // Layers 0 and 7 are both checked because one tap on this destination acts on the level of
        // either.
        EXPECT_NEAR (voice->getLastAppliedValues (7).level, levelAt (c.normalised), 1.0e-5f);
    }

    // A valid curve scales the tap: a table of 0 at the mod wheel's value turns it off.
    float zeros[ControlCurveTable::numSamples] {};
    processor->uploadCurveTable (0, zeros);
    processor->getModulationHub().getVortaneDefinitions()[3].clearTaps();
    // Source slot 1 reads the table just uploaded at index 0, so the tap's 0.5 is scaled to 0 and
    // multiplies the level down to the bottom.
    addTap (3, "dest:2", 1.0f, 1, 1);
    apply();
    EXPECT_NEAR (voice->getLastAppliedValues (0).level, levelAt (0.0f), 1.0e-5f);
}

TEST_F (VoiceWithProcessor, FixedOutputAmounts)
{
    const auto& raw = processor->getRawParameters();
    const auto middle = voice->getParameterRange (BlurVoiceMPEAdapter::levelParameter, 0).convertFrom0to1 (0.5f);

    // The table holds 0.25 and the base is 0.5, so the result is 0.5 + 0.25 * amount. An amount of
    // 0.4 gives 0.6, and the first two cases stop at 1.0 and -1.0, giving 0.75 and 0.25.
    const struct { float amount, fine, normalised; } cases[] = {
        { 0.8f, 0.5f, 0.75f },   // acts as 1.0
        { -0.8f, -0.5f, 0.25f }, // acts as -1.0
        { 0.4f, 0.0f, 0.6f },
    };

    for (const auto& c : cases)
    {
        curveOutputToLevel (c.amount, c.fine, 0.25f);
        setRaw (raw.level[1], middle);
        apply();
        EXPECT_NEAR (voice->getLastAppliedValues (1).level, levelAt (c.normalised), 1.0e-4f) << c.amount;
    }
}

TEST_F (VoiceWithProcessor, AnUnchangedBaseFollowsModulationAddedAndRemovedLater)
{
    const auto& raw = processor->getRawParameters();
    const auto middle = voice->getParameterRange (BlurVoiceMPEAdapter::levelParameter, 1).convertFrom0to1 (0.5f);
    setRaw (raw.level[1], middle);
    apply();
    // Kept for exact comparison later: once modulation is removed the level must return to this
    // very value, with no trace of the earlier results.
    const auto unmodulated = voice->getLastAppliedValues (1).level;
    EXPECT_NEAR (unmodulated, levelAt (0.5f), 1.0e-5f);

    // The base stays the same throughout; only what acts on it changes.
    curveOutputToLevel (0.4f, 0.0f, 0.25f);
    apply();
    EXPECT_NEAR (voice->getLastAppliedValues (1).level, levelAt (0.6f), 1.0e-4f);

    // A config that has a source but no output takes the fixed output away again.
    processor->applyCurveConfig (0, makeSourceOnlyCurveConfigTree (CurveInputSourceType::modWheel));
    apply();
    EXPECT_EQ (voice->getLastAppliedValues (1).level, unmodulated);

    addTap (3, "dest:2", 1.0f, 1); // multiplies by the smoothed 0.5
    apply();
    // The multiplying tap halves the base of 0.5 to 0.25.
    EXPECT_NEAR (voice->getLastAppliedValues (1).level, levelAt (0.25f), 1.0e-5f);

    processor->getModulationHub().getVortaneDefinitions()[3].clearTaps();
    // No addTap follows this clearing, so the rebuild has to be asked for here, or the old tap
    // would still be in the routing.
    processor->getModulationHub().rebuildModulationRouting();
    apply();
    EXPECT_EQ (voice->getLastAppliedValues (1).level, unmodulated);
}

TEST_F (VoiceWithProcessor, InputSources)
{
    // Pitch bend and poly aftertouch rest at their centre of 0.5, the other sources at 0. An id
    // that matches no source, such as 999, also reads as 0.
    EXPECT_EQ (voice->getInputSourceValue (CurveInputSourceType::velocityNoteOff), 0.0f);
    EXPECT_EQ (voice->getInputSourceValue (CurveInputSourceType::polyAftertouch), 0.5f);
    EXPECT_EQ (voice->getInputSourceValue (CurveInputSourceType::pitchBend), 0.5f);
    EXPECT_EQ (voice->getInputSourceValue (CurveInputSourceType::note), 0.0f); // no note yet
    EXPECT_EQ (voice->getInputSourceValue (CurveInputSourceType::firstController + 7), 0.0f);
    EXPECT_EQ (voice->getInputSourceValue (999), 0.0f);
}

//==============================================================================
TEST_F (VoiceWithProcessor, GlobalUnitsChangeOnTicksOnly)
{
    // The scope is set before addTap because the rebuild in there is what carries it into the
    // routing.
    processor->getModulationHub().getVortaneDefinitions()[2].scope = 1;
    addTap (2, "dest:60", 1.0f, 0);
    // The test writes the global value by hand, so a voice that reads 0.8 has copied it from the
    // hub and not computed it.
    processor->getModulationHub().getGlobalTapValues()[2][0] = 0.8f;

    auto fifth = std::make_unique<BlurVoiceMPEAdapter> (processor.get(), 5);
    fifth->prepare (48000.0, 512); // countdown 160

    // The countdown goes from 160 to 60 without reaching zero, so the tap stays at 0.5. The
    // routing itself is picked up at once, tick or not.
    fifth->updateModulation (100); // 60 left: no tick
    EXPECT_EQ (fifth->getCurrentTapValue (2, 0), 0.5f);
    EXPECT_TRUE (fifth->routingHasTaps());

    fifth->updateModulation (100); // a tick, and the countdown returns to 60
    EXPECT_EQ (fifth->getCurrentTapValue (2, 0), 0.8f);
    // The current value jumps to 0.8 on the tick, while the smoothed one takes a single step
    // towards it: 0.5 + 0.3 * 0.9714 is about 0.791.
    EXPECT_NEAR (fifth->getSmoothedTapValue (2, 0), 0.5f + 0.3f * fifth->getSmoothingCoefficient(), 1.0e-6f);
    EXPECT_EQ (fifth->getControlCountdown(), 60);
    // A unit without taps holds 0.5.
    EXPECT_EQ (fifth->getCurrentTapValue (3, 0), 0.5f);
}

TEST_F (VoiceWithProcessor, TheVoiceTableFollowsANewRoutingOfTheSameSize)
{
    addTap (0, "dest:1", 1.0f, 1);
    voice->updateModulation (64);
    EXPECT_EQ (voice->getVoiceTapTable().buckets[0].count, 1);

    // Same tap count, another destination: recognised by the routing's serial.
    processor->getModulationHub().getVortaneDefinitions()[0].clearTaps();
    addTap (0, "dest:3", 1.0f, 1);
    // The test does not rebuild the voice's table; updateModulation must notice the new routing
    // itself. A check on the tap count alone would miss it, since both routings hold one tap, and
    // would leave it in bucket 0 instead of bucket 8.
    voice->updateModulation (64);
    EXPECT_EQ (voice->getVoiceTapTable().buckets[0].count, 0);
    EXPECT_EQ (voice->getVoiceTapTable().buckets[8].count, 1);
}

//==============================================================================
/** Voices driven as the framework drives them. */
struct SynthesisedVoices : VoiceWithProcessor
{
    juce::MPESynthesiser synth;
    // The synthesiser owns the voices once they are added; these two pointers just observe them.
    BlurVoiceMPEAdapter* first = nullptr;
    BlurVoiceMPEAdapter* second = nullptr;
    juce::AudioBuffer<float> buffer { 2, 512 };

    void SetUp() override
    {
        // The base set-up creates the processor and strips unit 0 of its taps, so it must run
        // before the defaults are restored.
        VoiceWithProcessor::SetUp();
        processor->resetModulationToDefaults(); // unit 0: the default level tap
        processor->applyCurveConfig (4, makeSourceOnlyCurveConfigTree (CurveInputSourceType::note));

        // Legacy mode lets ordinary notes on channels 1 to 16 play without an MPE zone being set
        // up. The range's end, 17, is exclusive.
        synth.enableLegacyMode (2, juce::Range<int> (1, 17));
        for (auto** v : { &first, &second })
        {
            *v = new BlurVoiceMPEAdapter (processor.get(), v == &first ? 0 : 1);
            (*v)->prepare (48000.0, 512);
            synth.addVoice (*v);
        }
        synth.setCurrentPlaybackSampleRate (48000.0);
        synth.setVoiceStealingEnabled (true);
    }

    void render (const juce::MidiBuffer& midi = {})
    {
        // Voices add to the buffer, so it has to start empty or earlier blocks would pile up in
        // it.
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    }

    // Starts the note at sample 0 and renders a whole block, so the voice has already been
    // modulated and rendered when this returns.
    void play (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        render (midi);
    }
};

TEST_F (SynthesisedVoices, NoteStartAndTheDisplayedTapValues)
{
    play (60);
    // Which free voice the synthesiser picks is left to it, so the tests look for the active one.
    auto* started = first->isActive() ? first : second;
    auto* other = started == first ? second : first;
    ASSERT_TRUE (started->isActive());
    // The hub identifies a voice by the address of its unit 0 state.
    EXPECT_EQ (processor->getModulationHub().getLastStartedVoice(), started->getVortaneVoiceState (0));
    EXPECT_TRUE (started->getVortaneVoiceState (0)->isRotationActive);

    // The unit turns on every render call of the note.
    const auto angle = started->getVortaneVoiceState (0)->rotationAngle;
    render();
    EXPECT_NE (started->getVortaneVoiceState (0)->rotationAngle, angle);
    EXPECT_EQ (processor->getModulationHub().getModulationTapValues()[0][0], started->getCurrentTapValue (0, 0));

    // A voice that did not start last never writes the displayed values.
    play (64);
    ASSERT_TRUE (other->isActive());
    EXPECT_EQ (processor->getModulationHub().getLastStartedVoice(), other->getVortaneVoiceState (0));
    // A marker that makes a write visible: it must survive the older voice's update and be
    // replaced by the newer voice's.
    processor->getModulationHub().getModulationTapValues()[0][0] = -1.0f;
    started->updateModulation (512);
    EXPECT_EQ (processor->getModulationHub().getModulationTapValues()[0][0], -1.0f);
    other->updateModulation (512);
    EXPECT_EQ (processor->getModulationHub().getModulationTapValues()[0][0], other->getCurrentTapValue (0, 0));

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

TEST_F (SynthesisedVoices, NoteOffReleasesAndACutNoteFreesTheVoice)
{
    play (60);
    auto* voice = first->isActive() ? first : second;

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    render (off);
    EXPECT_TRUE (voice->isReleased());
    EXPECT_EQ (voice->getVortaneVoiceState (0)->phase, VortaneVoiceState::releasePhase);

    // A stop without tail-off frees the voice at once, even in the middle of its release.
    voice->noteStopped (false);
    EXPECT_FALSE (voice->isActive());

    // A note-off for a voice already free resets it.
    voice->noteStopped (true);
    EXPECT_FALSE (voice->isReleased());
    // Back at the starting value, so the next note does not inherit smoothed modulation from this
    // one.
    EXPECT_EQ (voice->getSmoothedTapValue (0, 0), 0.5f);
}
} // namespace
