/*
 * Checks the cache of raw parameter pointers and modulation indices that the processor builds. One
 * test ties cached pointers to the parameters named by their ids, one looks for gaps in every
 * array, one compares the indices with their formulas, and one changes a parameter and reads it
 * through the cache. Together they guard the mapping from one-based ids and delay letters to
 * zero-based array positions.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace rawparametercachetest
{
class RawParameters : public testing::Test
{
protected:
    testsupport::ScopedUserDataFolder home;
    // The order of these members matters: created owns the processor, and the two references below
    // bind to it and to its cache as they are initialised.
    std::unique_ptr<juce::AudioProcessor> created { createPluginFilter() };
    CorvaneAudioProcessor& processor = dynamic_cast<CorvaneAudioProcessor&> (*created);
    const RawParameterCache& cache = processor.getRawParameters();

    // Gives a null pointer for an id the tree does not know, which is why the tests check for null
    // before comparing.
    std::atomic<float>* raw (const juce::String& id) { return processor.getParameters().getRawParameterValue (id); }
};

TEST_F (RawParameters, PointersAreTheRawValuesOfTheirIds)
{
    struct Case
    {
        const char* id;
        std::atomic<float>* cached;
    };

    // Numbers in the ids count from 1 and array positions from 0, except channels, which count
    // from 0 in both. So ch_pan_y_3_4 is axis 1, layer 2, channel 4. Delay letters a to d become 0
    // to 3, so delay_b_send_d is [1][3]. Where an id names a delay and a layer, the delay is the
    // first position, as in delay_c_layer_2_send at [2][1].
    const Case cases[] = {
        { "level_1", cache.level[0] },
        { "coarse_tune_8", cache.coarseTune[7] },
        { "filter_cutoff_2", cache.filterCutoff[1] },
        { "filter_resonance_3", cache.filterResonance[2] },
        { "filter_mode_4", cache.filterMode[3] },
        { "filter_enabled_5", cache.filterEnabled[4] },
        { "solo_6", cache.solo[5] },
        { "mute_7", cache.mute[6] },
        { "midi_mute_8", cache.midiMute[7] },
        { "layer_has_content_1", cache.layerHasContent[0] },
        { "blur_trim_2", cache.blurTrim[1] },
        { "content_mode_3", cache.contentMode[2] },
        { "impact_start_position_4", cache.impactStartPosition[3] },
        { "blur_start_position_5", cache.blurStartPosition[4] },
        { "fine_tune_6", cache.fineTune[5] },
        { "transpose_7", cache.transpose[6] },
        { "vortane_1_sync", cache.vortaneSync[0] },
        { "vortane_9_beats", cache.vortaneBeats[8] },
        { "vortane_5_time", cache.vortaneTime[4] },
        { "standalone_bpm", cache.standaloneBpm },
        { "master_volume", cache.masterVolume },
        { "master_tune", cache.masterTune },
        { "master_transpose", cache.masterTranspose },
        { "master_fine_tune", cache.masterFineTune },
        { "ch_pan_x_1_0", cache.layerChannelPan[0][0][0] },
        { "ch_pan_y_3_4", cache.layerChannelPan[1][2][4] },
        { "ch_pan_z_8_11", cache.layerChannelPan[2][7][11] },
        { "spk_en_2_10", cache.layerSpeakerEnable[1][10] },
        { "surround_standard", cache.surroundStandard },
        { "record_fade_ms", cache.recordFadeMs },
        { "midi_channel_16", cache.midiChannel[15] },
        { "delay_c_layer_2_send", cache.delayLayerSend[2][1] },
        { "delay_d_layer_8_post_filter", cache.delayLayerPostFilter[3][7] },
        { "delay_a_filter_freq", cache.delayFilterFreq[0] },
        { "delay_b_filter_type", cache.delayFilterType[1] },
        { "delay_c_filter_enabled", cache.delayFilterEnabled[2] },
        { "delay_d_sync", cache.delaySync[3] },
        { "delay_a_sync_division", cache.delaySyncDivision[0] },
        { "delay_b_note_dotted", cache.delayNoteDotted[1] },
        { "delay_c_note_triplet", cache.delayNoteTriplet[2] },
        { "delay_d_time_ms", cache.delayTimeMs[3] },
        { "delay_a_feedback", cache.delayFeedback[0] },
        { "delay_a_send_a", cache.delaySend[0][0] },
        { "delay_b_send_d", cache.delaySend[1][3] },
        { "delay_a_send_a_post_filter", cache.delaySendPostFilter[0][0] },
        { "delay_d_send_c_post_filter", cache.delaySendPostFilter[3][2] },
        { "delay_b_output_level", cache.delayOutputLevel[1] },
        { "delay_c_mute", cache.delayMute[2] },
        { "delay_d_solo", cache.delaySolo[3] },
        { "delay_spk_en_b_3", cache.delaySpeakerEnable[1][3] },
        { "delay_ch_pan_x_a_0", cache.delayChannelPan[0][0][0] },
        { "delay_ch_pan_z_d_11", cache.delayChannelPan[2][3][11] },
    };

    for (const auto& c : cases)
    {
        // Comes first because two null pointers would compare equal and hide a misspelt id.
        ASSERT_NE (raw (c.id), nullptr) << c.id;
        EXPECT_EQ (c.cached, raw (c.id)) << c.id;
    }

    // In the order of the cache's rows: the three positions, then the three extents.
    const char* const panner[] = { "master_panner_x",        "master_panner_y",        "master_panner_z",
                                   "master_panner_extent_x", "master_panner_extent_y", "master_panner_extent_z" };
    for (int row = 0; row < 6; ++row)
    {
        // Layers and delays have no panner parameters of their own here: each entry of a row
        // points at the same master parameter.
        for (auto* p : cache.layerPanner[row])
            EXPECT_EQ (p, raw (panner[row])) << panner[row];
        for (auto* p : cache.delayPanner[row])
            EXPECT_EQ (p, raw (panner[row])) << panner[row];
    }
}

TEST_F (RawParameters, NoPointerIsNull)
{
    // The cache is pointers and 32-bit indices only; every pointer-sized field must be set.
    // Walk the arrays by field rather than by memory so padding cannot hide a gap.
    auto all = [] (auto& array)
    {
        return std::all_of (std::begin (array), std::end (array), [] (auto* p) { return p != nullptr; });
    };
    auto all2 = [&] (auto& rows) { return std::all_of (std::begin (rows), std::end (rows), all); };
    auto all3 = [&] (auto& planes) { return std::all_of (std::begin (planes), std::end (planes), all2); };

    // A braced list needs elements of one type, and arrays of different lengths are different
    // types. That is why layers, vortanes and delays have separate loops. A new array in the cache
    // must be added to one of these lists to be covered.
    for (auto* family : { &cache.level, &cache.coarseTune, &cache.filterCutoff, &cache.filterResonance,
                          &cache.filterMode, &cache.filterEnabled, &cache.solo, &cache.mute, &cache.midiMute, &cache.layerHasContent,
                          &cache.blurTrim, &cache.contentMode, &cache.impactStartPosition, &cache.blurStartPosition,
                          &cache.fineTune, &cache.transpose })
        EXPECT_TRUE (all (*family));

    for (auto* family : { &cache.vortaneSync, &cache.vortaneBeats, &cache.vortaneTime })
        EXPECT_TRUE (all (*family));

    for (auto* family : { &cache.delayFilterFreq, &cache.delayFilterType, &cache.delayFilterEnabled, &cache.delaySync,
                          &cache.delaySyncDivision, &cache.delayNoteDotted, &cache.delayNoteTriplet, &cache.delayTimeMs,
                          &cache.delayFeedback, &cache.delayOutputLevel, &cache.delayMute, &cache.delaySolo })
        EXPECT_TRUE (all (*family));

    for (auto* p : { cache.standaloneBpm, cache.masterVolume, cache.masterTune, cache.masterTranspose,
                     cache.masterFineTune, cache.surroundStandard, cache.recordFadeMs })
        EXPECT_NE (p, nullptr);

    EXPECT_TRUE (all (cache.midiChannel));
    EXPECT_TRUE (all2 (cache.layerPanner));
    EXPECT_TRUE (all2 (cache.layerSpeakerEnable));
    EXPECT_TRUE (all2 (cache.delayLayerSend));
    EXPECT_TRUE (all2 (cache.delayLayerPostFilter));
    EXPECT_TRUE (all2 (cache.delaySend));
    EXPECT_TRUE (all2 (cache.delaySendPostFilter));
    EXPECT_TRUE (all2 (cache.delayPanner));
    EXPECT_TRUE (all2 (cache.delaySpeakerEnable));
    EXPECT_TRUE (all3 (cache.layerChannelPan));
    EXPECT_TRUE (all3 (cache.delayChannelPan));
}

TEST_F (RawParameters, IndicesAreTheModulationIndicesOfTheirIds)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int layer = 0; layer < 8; ++layer)
        {
            // A layer takes 33 indices, 11 channels of 3 axes, starting at 56. Channel 11 has no
            // index, marked by -1. Eight layers fill 56 to 319, so the delays follow at 320 with
            // the same stride.
            for (int ch = 0; ch < 12; ++ch)
                EXPECT_EQ (cache.layerChannelPanIndex[axis][layer][ch],
                           ch == 11 ? -1 : 56 + 33 * layer + 3 * ch + axis);
            // The panner entries point at the master parameters but carry no modulation index.
            EXPECT_EQ (cache.layerPannerIndex[axis][layer], -1);
        }

        for (int delay = 0; delay < 4; ++delay)
        {
            for (int ch = 0; ch < 12; ++ch)
                EXPECT_EQ (cache.delayChannelPanIndex[axis][delay][ch],
                           ch == 11 ? -1 : 320 + 33 * delay + 3 * ch + axis);
            EXPECT_EQ (cache.delayPannerIndex[axis][delay], -1);
        }
    }

    for (int delay = 0; delay < 4; ++delay)
    {
        for (int layer = 0; layer < 8; ++layer)
            EXPECT_EQ (cache.delaySendIndex[delay][layer], 484 + 8 * delay + layer);
        EXPECT_EQ (cache.delayFilterFreqIndex[delay], 516 + delay);
        EXPECT_EQ (cache.delayOutputLevelIndex[delay], 520 + delay);
    }

    // Worked by hand as a check on the formulas: 484 + 8 * 2 + 1 = 501, and 56 + 33 * 2 + 3 * 4 +
    // 1 = 135.
    EXPECT_EQ (cache.delaySendIndex[2][1], 501);
    EXPECT_EQ (cache.layerChannelPanIndex[1][2][4], 135);
}

TEST_F (RawParameters, PointersFollowParameterChanges)
{
    auto* level = processor.getParameters().getParameter ("level_4");
    // The host sets a value from 0 to 1, while the raw value read through the cache is in the
    // parameter's own units, hence 50 on both sides.
    level->setValueNotifyingHost (level->convertTo0to1 (50.0f));
    EXPECT_FLOAT_EQ (cache.level[3]->load(), 50.0f);
}
} // namespace
