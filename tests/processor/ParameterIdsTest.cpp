/*
 * Checks the parser that turns a parameter id into its modulation index, or into -1 when the id
 * has none. The first test feeds it fixed ids, well formed and malformed, without needing a
 * processor. The second runs every parameter of a real processor through it, to show that no two
 * share an index and that the expected number have one.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "params/ParameterIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace parameteridstest
{
struct IndexCase
{
    const char* id;
    int index;
};

TEST (ParameterIds, ModulationIndexTable)
{
    // Channel pan indices are 56 + 33 * (layer - 1) + 3 * channel + axis, so ch_pan_y_2_5 gives 56
    // + 33 + 15 + 1 = 105. Delay pans follow the same pattern from 320. Layer sends are 484 + 8 *
    // delay + layer - 1, giving 499 for delay b and layer 8. Leading zeros in a channel are
    // accepted, but a number too large must be rejected and not wrap: 18446744073709551617 is 2^64
    // + 1 and would become channel 1 in 64 bits.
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

    // Decoding as UTF-8 matters for the id with an accented letter, which is not plain ASCII.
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

        // Having no index is normal, for instance for switches, so those parameters are left out
        // of the uniqueness check.
        if (index == -1)
            continue;

        ASSERT_GE (index, 0) << id;
        ASSERT_LT (index, parameterids::numModulationIndices) << id;
        // emplace does not overwrite, so on a clash the map still holds the first owner and the
        // message can name both.
        EXPECT_TRUE (owners.emplace (index, id).second) << id << " shares " << index << " with " << owners[index];
    }

    // Level, coarse tune, cutoff, resonance and fine tune of 8 layers, 11 channels x 3 axes of
    // 8 layers and 4 delays, 32 layer sends, 4 filter frequencies and 4 output levels.
    EXPECT_EQ (owners.size(), 5u * 8 + 33u * 12 + 32 + 4 + 4);
}
} // namespace
