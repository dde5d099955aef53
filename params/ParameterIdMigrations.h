#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <unordered_map>

/** How a value stored under an older parameter id reaches today's parameter. */
struct ParameterIdMigration
{
    juce::String oldId;
    juce::String newId;
    std::function<double (double)> convert;
};

/** Keyed by the exact, case-sensitive old id. */
using ParameterIdMigrationTable = std::unordered_map<std::string, ParameterIdMigration>;

/** Inserts {oldId, newId, identity}, replacing an entry of the same old id. */
void registerParameterIdRename (ParameterIdMigrationTable& table, const juce::String& oldId, const juce::String& newId);
/** The same with a value converter. */
void registerParameterIdMigration (ParameterIdMigrationTable& table, const juce::String& oldId,
                                   const juce::String& newId, std::function<double (double)> convert);

/** The 34 renames of older versions' ids, all with the identity converter. */
ParameterIdMigrationTable buildParameterIdMigrations();

/** The table, built on first use and never changed afterwards; any thread. */
const ParameterIdMigrationTable& getParameterIdMigrations();

/** A copy of the id's entry; {id, id, identity} for an id the table does not hold. */
ParameterIdMigration findParameterIdMigration (const juce::String& id);

/** The ten parameters that presets neither store nor overwrite, in this order:
    surround_standard, master_tune, master_transpose, master_fine_tune, engine_quality,
    app_theme, tint_hue, tint_saturation, tint_brightness, tint_enabled. */
const juce::StringArray& globalParameterIds();
/** Exact comparison against globalParameterIds. */
bool isGlobalParameterId (const juce::String& id);
