/*
 * Checks the table that maps old parameter ids to current ones, each with a converter for the
 * stored value. A lookup always yields a usable entry, because an unknown id maps to itself with
 * an unchanged value. The lookup uses one shared table, while the build function hands out a
 * separate copy that can be extended without affecting it.
 */
#include "params/ParameterIdMigrations.h"

#include <gtest/gtest.h>

TEST (ParameterIdMigrations, TableHoldsTheThirtyFourRenamesWithIdentityConverters)
{
    const auto& table = getParameterIdMigrations();
    EXPECT_EQ (table.size(), 34u);
    // Two calls must return the same object, so a reference to the table can be kept.
    EXPECT_EQ (&table, &getParameterIdMigrations());

    const std::pair<const char*, const char*> samples[] = {
        { "global_pan_x", "master_panner_x" },
        { "global_pan_z", "master_panner_z" },
        { "global_surr_width_y", "master_panner_extent_y" },
        { "tune_3", "coarse_tune_3" },
        { "tune_8", "coarse_tune_8" },
        { "layer_mode_1", "content_mode_1" },
        { "start_position_5", "impact_start_position_5" },
        { "delay_b_note_value", "delay_b_sync_division" },
        { "delay_d_note_value", "delay_d_sync_division" },
    };

    for (const auto& [oldId, newId] : samples)
    {
        const auto m = findParameterIdMigration (oldId);
        EXPECT_EQ (m.oldId, oldId);
        EXPECT_EQ (m.newId, newId) << oldId;
        // A rename leaves the value as it is; the sweep below repeats this for every entry with a
        // negative number, which a clamp at zero would alter.
        EXPECT_EQ (m.convert (7.0), 7.0);
    }

    for (const auto& [key, entry] : table)
        EXPECT_EQ (entry.convert (-2.5), -2.5) << key;
}

// Matching is exact, including case. The ids tried include a layer beyond the eighth, a bare
// prefix, an id that is already current and the empty string.
TEST (ParameterIdMigrations, UnknownOrDifferentlyCasedIdsMapToThemselves)
{
    for (const char* id : { "Tune_3", "tune_9", "tune_", "GLOBAL_PAN_X", "level_1", "delay_e_note_value", "" })
    {
        const auto m = findParameterIdMigration (id);
        EXPECT_EQ (m.oldId, id);
        EXPECT_EQ (m.newId, id);
        EXPECT_EQ (m.convert (3.25), 3.25);
    }
}

TEST (ParameterIdMigrations, RegistrationInsertsOrReplacesAnEntry)
{
    auto table = buildParameterIdMigrations();
    registerParameterIdRename (table, "tune_3", "fine_tune_3");
    registerParameterIdMigration (table, "old_gain", "level_1", [] (double v) { return v * 100.0; });

    // Replacing tune_3 keeps the count at 34, and old_gain adds one.
    EXPECT_EQ (table.size(), 35u);
    EXPECT_EQ (table.at ("tune_3").newId, "fine_tune_3");
    EXPECT_EQ (table.at ("old_gain").convert (0.5), 50.0);

    // The shared table is not touched by registrations into a copy.
    EXPECT_EQ (findParameterIdMigration ("tune_3").newId, "coarse_tune_3");
}

TEST (ParameterIdMigrations, TheTenGlobalIds)
{
    // The comparison covers order as well as content.
    EXPECT_EQ (globalParameterIds(), juce::StringArray ({ "surround_standard", "master_tune", "master_transpose",
                                                          "master_fine_tune", "engine_quality", "app_theme", "tint_hue",
                                                          "tint_saturation", "tint_brightness", "tint_enabled" }));
    EXPECT_TRUE (isGlobalParameterId ("tint_enabled"));
    EXPECT_FALSE (isGlobalParameterId ("Master_Tune"));
    // The master prefix alone does not make an id global.
    EXPECT_FALSE (isGlobalParameterId ("master_volume"));
}
