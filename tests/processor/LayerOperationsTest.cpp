/*
 * Drives the processor's layer operations on a real, prepared processor and checks that the places
 * holding a layer's state agree: the host parameters, the engine layer and the layer bank. A test
 * usually sets parameters in plain units, puts material into a layer if the case needs it, calls
 * one operation and reads the results back. Operations and engine calls take layer indices from 0,
 * while parameter ids count from 1, so index 2 is checked through ids ending in _3. An index of -1
 * stands for no layer or for all of them, depending on the call.
 */
#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "params/ModulationDestinationKeys.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"
#include "processor/LayerBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace layeroperationstest
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** A prepared processor with helpers to set and read parameters in their own units. */
struct LayerOperations : ::testing::Test
{
    // Declared before the processor, so it is constructed first and destroyed last; the processor
    // lives entirely inside it.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };

    void SetUp() override { processor->prepareToPlay (rate, blockSize); }
    void TearDown() override { processor->releaseResources(); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters().getParameter (id));
        // An unknown id gives a null pointer here; throwing makes the test fail with the id in its
        // message instead of crashing.
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        // The host-facing setter takes a normalised value, so the plain one is converted through
        // the parameter's own range first.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return processor->getParameters().getRawParameterValue (id)->load(); }

    /** Material in every loop of the layer, and its content flag. */
    void fill (int layer)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize), in (blockSize);
        for (int i = 0; i < blockSize; ++i)
            in[(size_t) i] = 0.5f * std::sin ((float) i * 0.3f);

        // Each node gets as many samples as its loop is long, the last block cut to fit: a length
        // of 300 would go in as 128, 128 and 44.
        for (int k = 0; k < sablor::numBlurNodes; ++k)
            for (int start = 0; start < engineLayer.getNode (0, k)->length; start += blockSize)
                engineLayer.recordImpactBlock (in.data(), out.data(),
                                               std::min (blockSize, engineLayer.getNode (0, k)->length - start));

        // The engine flag and the parameter are separate records of the same fact, so both are set
        // to start from a consistent filled layer.
        engineLayer.setHasContent (0, true);
        set ("layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    static juce::String id (const char* prefix, int layer) { return prefix + juce::String (layer + 1); }
};

//==============================================================================
TEST_F (LayerOperations, SelectionTellsTheNewLayerThenTheOldOne)
{
    std::vector<int> seen;
    processor->getLayerBank().addSelectedLayerListener ([&] (int layer) { seen.push_back (layer); });

    processor->setSelectedLayer (3);
    // No layer was selected before, so there is no old one to tell.
    EXPECT_EQ (seen, (std::vector<int> { 3 }));

    seen.clear();
    processor->setSelectedLayer (3);
    EXPECT_TRUE (seen.empty());

    processor->setSelectedLayer (2);
    seen.clear();
    // Takes any change left by the earlier selections, so the flag read below can only come from
    // selecting layer 5.
    processor->takeLevelsChanged();
    processor->setSelectedLayer (5);
    EXPECT_EQ (seen, (std::vector<int> { 5, 2 }));
    EXPECT_TRUE (processor->takeLevelsChanged());

    seen.clear();
    processor->setSelectedLayer (8); // out of range: nothing
    processor->setSelectedLayer (-1);
    // Index 8 leaves layer 5 selected; -1 is a valid request for no selection and tells only the
    // layer that loses it.
    EXPECT_EQ (seen, (std::vector<int> { 5 }));
    EXPECT_EQ (processor->getLayerBank().getSelectedLayer(), -1);
}

TEST_F (LayerOperations, RecordModeIsRefusedForAFilledImpactLayerAndToldOncePerChange)
{
    std::vector<std::pair<int, bool>> told;
    processor->addRecordModeListener ([&] (int layer, bool on) { told.push_back ({ layer, on }); });

    // Index 1 must be in Impact mode before it is filled, because a layer with material keeps its
    // mode.
    set ("content_mode_2", 1.0f);
    fill (1);
    processor->setLayerRecording (1, true);
    EXPECT_FALSE (processor->isLayerRecording (1));
    EXPECT_TRUE (told.empty());

    processor->setLayerRecording (0, true);
    processor->requestRecordStop (0);
    EXPECT_TRUE (processor->isLayerRecordStopPending (0));
    processor->setLayerRecording (0, true); // no change: only the stop request goes
    EXPECT_FALSE (processor->isLayerRecordStopPending (0));
    // One entry for three calls: neither the stop request nor the repeated switch-on counts as a
    // change of record mode.
    EXPECT_EQ (told, (std::vector<std::pair<int, bool>> { { 0, true } }));
    EXPECT_TRUE (processor->isAnyLayerRecording());

    processor->requestRecordStop (2); // not recording: nothing
    EXPECT_FALSE (processor->isLayerRecordStopPending (2));
    EXPECT_FALSE (processor->isLayerRecording (9));
}

TEST_F (LayerOperations, LeavingRecordModeWithMaterialKeepsThePitchAgainstTheMasterTune)
{
    // One tune above, one at and one below unity, so the correction is seen with both signs and at
    // zero.
    for (float masterTune : { 1.1f, 1.0f, 0.9f })
    {
        SCOPED_TRACE (masterTune);
        set ("master_tune", masterTune);
        set ("coarse_tune_4", 5.0f);
        processor->setSelectedLayer (3);
        processor->setLayerRecording (3, true);
        fill (3);
        processor->setLayerRecording (3, false);

        auto& coarse = parameter ("coarse_tune_4");
        // The coarse tune has to cancel the master tune: 1.1 gives -12 x log2(1.1), about -1.65
        // semitones, and 0.9 gives about +1.82. The trip through the normalised range applies the
        // parameter's own limits and steps to that figure. The 5.0 set beforehand must not
        // survive.
        const auto expected = coarse.convertFrom0to1 (coarse.convertTo0to1 (-12.0f * std::log2 (masterTune)));
        EXPECT_NEAR (get ("coarse_tune_4"), expected, 1.0e-4f);
        EXPECT_EQ (processor->getLayerBank().getSelectedLayer(), -1); // leaving record mode deselects
        EXPECT_GE (get ("layer_has_content_4"), 0.5f);
        // Empties the layer so the next tune starts recording without material from this pass.
        processor->clearLayerContent (3);
    }
}

TEST_F (LayerOperations, ImpactForcesTheMaximumLengthAndBlurGetsTheKeptLengthBackOnce)
{
    // This is the length that must be kept aside while Impact holds the parameter at 4.
    set ("length_1", 1.5f);
    processor->setLayerContentMode (0, 1);
    EXPECT_FLOAT_EQ (get ("length_1"), 4.0f);
    EXPECT_FLOAT_EQ (processor->getLayer (0)->getLengthMultiplier(), 4.0f);
    EXPECT_EQ (processor->getLayer (0)->getLayerMode(), 1);
    EXPECT_FALSE (processor->getLayerBank().isLengthChangePending (0)); // the timer will not apply it again
    EXPECT_FLOAT_EQ (processor->getMaxLayerLength (0), 4.0f);
    // Index 8 is past the last layer and gets the plain length of 1.
    EXPECT_FLOAT_EQ (processor->getMaxLayerLength (8), 1.0f);

    processor->setLayerContentMode (0, 0);
    EXPECT_FLOAT_EQ (get ("length_1"), 1.5f);
    EXPECT_EQ (processor->getLayer (0)->getLayerMode(), 0);

    // The kept 1.5 was used up by the return to Blur. If it were still held, the next call would
    // overwrite 2.5 with it.
    set ("length_1", 2.5f);
    processor->setLayerContentMode (0, 0); // no Impact phase since: the length stays
    EXPECT_FLOAT_EQ (get ("length_1"), 2.5f);

    // A layer with material keeps its mode.
    fill (2);
    processor->setLayerContentMode (2, 1);
    EXPECT_LT (get ("content_mode_3"), 0.5f);

    // Changed elsewhere while it holds material: the parameters follow the engine layer.
    set ("content_mode_3", 1.0f);
    // The parameter now says Impact while the filled engine layer is still in Blur, so applying
    // the mode has to write the parameter back to 0.
    processor->applyLayerContentMode (2);
    EXPECT_LT (get ("content_mode_3"), 0.5f);
}

TEST_F (LayerOperations, MakeLayerAudibleUnmutesAndJoinsOrDissolvesTheSolos)
{
    // The layers soloed beforehand, and those that should be soloed after layer 7 is made audible.
    struct Case
    {
        std::vector<int> soloed;
        std::vector<int> expectedSolos;
    };
    // With seven layers soloed, adding the eighth would solo everything, so all solos are dropped.
    // With one soloed, layer 7 joins it. With none, no solo is created and unmuting is enough.
    const Case cases[] = {
        { { 0, 1, 2, 3, 4, 5, 6 }, {} },
        { { 0 }, { 0, 7 } },
        { {}, {} },
    };

    for (const auto& c : cases)
    {
        // Removes the solos left by the previous case, since all cases share one processor.
        for (int i = 0; i < 8; ++i)
            set (id ("solo_", i), 0.0f);
        for (int i : c.soloed)
            set (id ("solo_", i), 1.0f);
        set ("mute_8", 1.0f);

        processor->makeLayerAudible (7);

        std::vector<int> solos;
        for (int i = 0; i < 8; ++i)
            if (get (id ("solo_", i)) >= 0.5f)
                solos.push_back (i);
        EXPECT_EQ (solos, c.expectedSolos) << c.soloed.size() << " soloed";
        EXPECT_EQ (get ("mute_8"), 0.0f);
    }

    set ("mute_2", 1.0f);
    set ("solo_3", 1.0f);
    // With -1 the mutes are lifted but an existing solo stays as it is.
    processor->makeLayerAudible (-1);
    EXPECT_EQ (get ("mute_2"), 0.0f);
    EXPECT_GE (get ("solo_3"), 0.5f);
}

TEST_F (LayerOperations, DelaySilencingFollowsMuteAndTheOtherSolos)
{
    set ("delay_b_mute", 1.0f);
    EXPECT_TRUE (processor->isDelaySilenced (1));
    EXPECT_FALSE (processor->isDelaySilenced (0));

    // A solo on delay c silences delay a, which is not muted itself, but not c; index 4 reports
    // false even while that solo is on.
    set ("delay_c_solo", 1.0f);
    EXPECT_TRUE (processor->isDelaySilenced (0));
    EXPECT_FALSE (processor->isDelaySilenced (2));
    EXPECT_FALSE (processor->isDelaySilenced (4));
}

TEST_F (LayerOperations, ClearingEmptiesOneLayerOrAllAndTakesTheRequests)
{
    for (int i = 0; i < 8; ++i)
        fill (i);

    // Two requests are pending, one for all layers and one for layer 4. Clearing layer 4 may take
    // only its own, or the wider clear would be lost.
    processor->getLayerBank().requestLayerClear (-1);
    processor->getLayerBank().requestLayerClear (4);
    processor->clearLayerContent (4);
    EXPECT_FALSE (processor->getLayer (4)->hasContent (0));
    EXPECT_TRUE (processor->getLayer (3)->hasContent (0));
    EXPECT_FALSE (processor->getLayerBank().isLayerClearPending (4));
    EXPECT_TRUE (processor->getLayerBank().isLayerClearPending (-1));

    processor->clearLayerContent (9);
    EXPECT_TRUE (processor->getLayer (3)->hasContent (0));

    // Clearing all also takes the request for all, so it is not carried out a second time later.
    processor->clearLayerContent (-1);
    EXPECT_FALSE (processor->getLayerBank().isLayerClearPending (-1));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FALSE (processor->getLayer (i)->hasContent (0)) << i;
        EXPECT_EQ (get (id ("layer_has_content_", i)), 0.0f) << i;
    }
}

TEST_F (LayerOperations, ARequestedClearIsCarriedOutByTheNextBlock)
{
    fill (2);
    processor->getLayerBank().requestLayerClear (2);
    // The request alone only marks the layer; its material stays until a block is processed.
    EXPECT_TRUE (processor->getLayer (2)->hasContent (0));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (processor->getLayer (2)->hasContent (0));
    EXPECT_FALSE (processor->getLayerBank().isLayerClearPending (2));
}

TEST_F (LayerOperations, NewRemovesOnlyTheTapsAimedAtTheLayerAndResetsItsSound)
{
    auto& units = processor->getModulationHub().getVortaneDefinitions();
    // Builds a tap from a parameter id, turned into the key form that taps store.
    const auto tapAt = [] (const char* destination)
    { return ModulationTap (0.0f, 1.0f, modulationDestinationKeyFromId (destination, 0)); };

    // Layer 3 is targeted both by a trailing number and by a number inside a send id. Unit 2 also
    // holds a tap for layer 2, so removal has to pick out single taps and not empty the unit.
    units[2].addTap (tapAt ("level_3"));
    units[2].addTap (tapAt ("delay_b_layer_3_send"));
    units[2].addTap (tapAt ("level_2"));
    units[4].addTap (tapAt ("filter_cutoff_3"));
    units[4].addTap (tapAt ("delay_c_layer_2_send"));
    // An empty handle would mean the id was not recognised, and the zero counts below would then
    // prove nothing.
    ASSERT_FALSE (units[2].getTap (0).destinationHandle.empty());

    // The order matters: the length is set first so that Impact keeps 2.0 aside, and the mode
    // changes before the layer is filled, because afterwards it would be refused.
    set ("length_3", 2.0f);
    processor->setLayerContentMode (2, 1);
    fill (2);
    set ("coarse_tune_3", 7.0f);
    set ("delay_a_layer_3_send", 0.5f);
    set ("level_3", 40.0f);
    set ("solo_3", 1.0f);

    int told = -1;
    processor->getLayerBank().addSelectedLayerListener ([&] (int layer) { told = layer; });
    processor->resetLayerToNew (2);

    std::vector<juce::String> remaining;
    // Collects the targets of all taps left in the nine units, translated back to parameter ids
    // for counting.
    for (int u = 0; u < 9; ++u)
        for (int t = 0; t < units[u].getNumTaps(); ++t)
            remaining.push_back (parameterIdFromModulationDestinationKey (units[u].getTap (t).destinationHandle));

    EXPECT_EQ (std::count (remaining.begin(), remaining.end(), "level_3"), 0);
    EXPECT_EQ (std::count (remaining.begin(), remaining.end(), "delay_b_layer_3_send"), 0);
    EXPECT_EQ (std::count (remaining.begin(), remaining.end(), "filter_cutoff_3"), 0);
    EXPECT_EQ (std::count (remaining.begin(), remaining.end(), "level_2"), 1);

    // Holds the last layer announced, so the reset must end by telling layer 2.
    EXPECT_EQ (told, 2);
    EXPECT_LT (get ("content_mode_3"), 0.5f);
    EXPECT_FLOAT_EQ (get ("length_3"), 1.0f);
    EXPECT_EQ (get ("layer_has_content_3"), 0.0f);
    EXPECT_EQ (get ("coarse_tune_3"), 0.0f);
    EXPECT_FLOAT_EQ (get ("delay_a_layer_3_send"), parameter ("delay_a_layer_3_send").convertFrom0to1 (
                                                       parameter ("delay_a_layer_3_send").getDefaultValue()));
    EXPECT_FLOAT_EQ (get ("level_3"), 40.0f); // level and solo are the user's
    EXPECT_GE (get ("solo_3"), 0.5f);
    // The 2.0 kept for Blur is dropped as well, so the length stays at 1.0.
    EXPECT_FALSE (processor->getLayerBank().isSavedBlurLengthValid (2));
    EXPECT_EQ (processor->getLayer (2)->getLayerMode(), 0);
}

TEST_F (LayerOperations, RecordFadeIsTheParametersValue)
{
    set ("record_fade_ms", 10.0f);
    // The tolerance allows for float rounding in the trip through the normalised value.
    EXPECT_NEAR (processor->getRecordFadeMs(), 10.0f, 1.0e-3f);
}
} // namespace
