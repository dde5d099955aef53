/*
 * Translates parameter ids of older stored values into today's ids through a hash table built on
 * the first lookup. A lookup hands back the new id together with a value converter, so a caller
 * treats renamed and unchanged ids alike. Apart from that, a fixed list decides which ids count as
 * global.
 */
#include "params/ParameterIdMigrations.h"

namespace
{
double identity (double value) { return value; }
}

void registerParameterIdRename (ParameterIdMigrationTable& table, const juce::String& oldId, const juce::String& newId)
{
    registerParameterIdMigration (table, oldId, newId, identity);
}

void registerParameterIdMigration (ParameterIdMigrationTable& table, const juce::String& oldId,
                                   const juce::String& newId, std::function<double (double)> convert)
{
    // Assigning through operator[] lets a later registration of the same old id win, where insert
    // would keep the first.
    table[oldId.toStdString()] = ParameterIdMigration { oldId, newId, std::move (convert) };
}

ParameterIdMigrationTable buildParameterIdMigrations()
{
    ParameterIdMigrationTable table;

    for (auto* axis : { "x", "y", "z" })
    {
        // For "x" this turns "global_pan_x" into "master_panner_x".
        registerParameterIdRename (table, juce::String ("global_pan_") + axis, juce::String ("master_panner_") + axis);
        registerParameterIdRename (table, juce::String ("global_surr_width_") + axis,
                                   juce::String ("master_panner_extent_") + axis);
    }

    for (int n = 1; n <= 8; ++n)
    {
        const juce::String layer (n);
        registerParameterIdRename (table, "tune_" + layer, "coarse_tune_" + layer);
        registerParameterIdRename (table, "layer_mode_" + layer, "content_mode_" + layer);
        registerParameterIdRename (table, "start_position_" + layer, "impact_start_position_" + layer);
    }

    for (auto* delay : { "a", "b", "c", "d" })
        registerParameterIdRename (table, juce::String ("delay_") + delay + "_note_value",
                                   juce::String ("delay_") + delay + "_sync_division");

    return table;
}

const ParameterIdMigrationTable& getParameterIdMigrations()
{
    // C++ initialises a function-local static once even when several threads arrive together, so
    // no lock is needed here or for the reads that follow.
    static const ParameterIdMigrationTable table = buildParameterIdMigrations();
    return table;
}

ParameterIdMigration findParameterIdMigration (const juce::String& id)
{
    const auto& table = getParameterIdMigrations();
    // Looks up one step only and does not follow chains. If a new id is ever renamed again, its
    // older entries must point straight at the newest id.
    const auto found = table.find (id.toStdString());

    if (found != table.end())
        return found->second;

    // An unknown id maps to itself with a callable converter, so the caller needs no special case.
    return { id, id, identity };
}

const juce::StringArray& globalParameterIds()
{
    static const juce::StringArray ids { "surround_standard", "master_tune", "master_transpose", "master_fine_tune",
                                         "engine_quality", "app_theme", "tint_hue", "tint_saturation",
                                         "tint_brightness", "tint_enabled" };
    return ids;
}

bool isGlobalParameterId (const juce::String& id)
{
    return globalParameterIds().contains (id);
}
