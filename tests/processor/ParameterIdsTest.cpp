#include "processor/CorvaneAudioProcessor.h"
#include "processor/LegacyParameterIds.h"
#include "processor/ParameterIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
struct IndexCase
{
    const char* id;
    int index;
};

TEST (ParameterIds, ModulationIndexTable)
{
    const IndexCase cases[] = {
        { "level_1", 0 },
        { "level_8", 7 },
        { "level_9", -1 },
        { "level_0", -1 },
        { "level_10", -1 },
        { "coarse_tune_1", 8 },
        { "filter_cutoff_8", 23 },
        { "filter_resonance_1", 24 },
        { "fine_tune_3", 454 },
        { "fine_tune_8", 459 },
        { "pan_x_1", 32 },
        { "pan_y_4", 43 },
        { "pan_z_8", 55 },
        { "ch_pan_x_1_0", 56 },
        { "ch_pan_y_2_5", 105 },
        { "ch_pan_z_8_10", 319 },
        { "ch_pan_x_1_010", 86 },
        { "ch_pan_x_1_0000000000000000000000000000007", 77 },
        { "ch_pan_x_1_11", -1 },
        { "ch_pan_x_1_99999999999999999999999999", -1 },
        { "ch_pan_x_9_0", -1 },
        { "ch_pan_w_1_0", -1 },
        { "ch_pan_x_1_", -1 },
        { "ch_pan_x_1_1a", -1 },
        { "ch_pan_x1_0", -1 },
        { "delay_ch_pan_x_a_0", 320 },
        { "delay_ch_pan_y_b_3", 320 + 33 + 9 + 1 },
        { "delay_ch_pan_z_d_10", 451 },
        { "delay_ch_pan_x_a_11", -1 },
        { "delay_ch_pan_x_e_0", -1 },
        { "delay_ch_pan_x_a_", -1 },
        { "delay_ch_pan_x_a_-1", -1 },
        { "delay_ch_pan_x_a_18446744073709551617", -1 },
        { "delay_a_layer_1_send", 484 },
        { "delay_b_layer_8_send", 499 },
        { "delay_d_layer_8_send", 515 },
        { "delay_c_filter_freq", 518 },
        { "delay_a_output_level", 520 },
        { "delay_d_output_level", 523 },
        { "delay_a_time_ms", -1 },
        { "delay_a_feedback", -1 },
        { "delay_a_layer_1_post_filter", -1 },
        { "delay_a_send_b", -1 },
        { "delay_a_layer_9_send", -1 },
        { "delay_a_layer__send", -1 },
        { "delay_e_filter_freq", -1 },
        { "delay_spk_en_a_3", -1 },
        { "delay_", -1 },
        { "master_panner_x", -1 },
        { "master_volume", -1 },
        { "tint_hue", -1 },
        { "vortane_1_speed", -1 },
        { "solo_1", -1 },
        { "Level_1", -1 },
        { "level_1 ", -1 },
        { "lével_1", -1 },
        { "", -1 },
        { "pan_x", -1 },
        { "12345", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameterIndexFromId (juce::String::fromUTF8 (c.id)), c.index) << c.id;
}

TEST (ParameterIds, EveryParameterHasAnUnsharedIndexOrNone)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    std::map<int, juce::String> owners;

    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        const int index = parameterIndexFromId (id);

        if (index == -1)
            continue;

        ASSERT_GE (index, 0) << id;
        ASSERT_LT (index, parameterids::numModulationIndices) << id;
        EXPECT_TRUE (owners.emplace (index, id).second) << id << " shares " << index << " with " << owners[index];
    }

    // Level, coarse tune, cutoff, resonance and fine tune of 8 layers, 11 channels x 3 axes of
    // 8 layers and 4 delays, 32 layer sends, 4 filter frequencies and 4 output levels.
    EXPECT_EQ (owners.size(), 5u * 8 + 33u * 12 + 32 + 4 + 4);
}

struct MigrationCase
{
    const char* from;
    const char* to;
};

TEST (ParameterIds, LegacyIdsMigrateOnceAndStayMigrated)
{
    const MigrationCase cases[] = {
        { "global_pan_x", "master_panner_x" },
        { "global_pan_y", "master_panner_y" },
        { "global_pan_z", "master_panner_z" },
        { "global_surr_width_x", "master_panner_extent_x" },
        { "global_surr_width_y", "master_panner_extent_y" },
        { "global_surr_width_z", "master_panner_extent_z" },
        { "tune_3", "coarse_tune_3" },
        { "tune_", "coarse_tune_" },
        { "tune_x_y", "coarse_tune_x_y" },
        { "layer_mode_8", "content_mode_8" },
        { "start_position_1", "impact_start_position_1" },
        { "delay_b_note_value", "delay_b_sync_division" },
        { "delay_note_value_note_value", "delay_note_value_sync_division" },
        { "delay_b_note_value_x", "delay_b_note_value_x" },
        { "layer_b_note_value", "layer_b_note_value" },
        { "global_pan_x_1", "global_pan_x_1" },
        { "Global_pan_x", "Global_pan_x" },
        { "fine_tune_2", "fine_tune_2" },
        { "coarse_tune_2", "coarse_tune_2" },
        { "content_mode_2", "content_mode_2" },
        { "impact_start_position_3", "impact_start_position_3" },
        { "blur_start_position_3", "blur_start_position_3" },
        { "delay_b_sync_division", "delay_b_sync_division" },
        { "master_panner_x", "master_panner_x" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto once = migrateLegacyParameterId (c.from);
        EXPECT_EQ (once, juce::String (c.to)) << c.from;
        EXPECT_EQ (migrateLegacyParameterId (once), once) << c.from;
    }
}
} // namespace
