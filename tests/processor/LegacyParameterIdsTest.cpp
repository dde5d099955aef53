/*
 * Checks the renaming of old parameter ids to current ones with a table of inputs and expected
 * results, running each result through the migration again.
 */
#include "params/LegacyParameterIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace legacyparameteridstest
{
// An id as stored and the id it should become; the two are equal where nothing may change.
struct MigrationCase
{
    const char* from;
    const char* to;
};

TEST (LegacyParameterIds, OldIdsMigrateOnceAndStayMigrated)
{
    // Pan ids must match whole and in case. The tune_ prefix counts only at the start, so
    // fine_tune_2 stays. A note value is renamed only at the end of a delay_ id.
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
        // Current ids must pass through unchanged, so migrating twice does no harm.
        EXPECT_EQ (migrateLegacyParameterId (once), once) << c.from;
    }
}
} // namespace
