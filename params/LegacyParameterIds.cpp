/*
 * Renames a stored parameter id by trying whole ids, then prefixes, then the delay ending; the
 * first match returns, so an id is renamed at most once.
 */
#include "params/LegacyParameterIds.h"

#include <cstring>

namespace
{
struct Renaming
{
    const char* from;
    const char* to;
};

constexpr Renaming exactRenamings[] = {
    { "global_pan_x", "master_panner_x" },
    { "global_pan_y", "master_panner_y" },
    { "global_pan_z", "master_panner_z" },
    { "global_surr_width_x", "master_panner_extent_x" },
    { "global_surr_width_y", "master_panner_extent_y" },
    { "global_surr_width_z", "master_panner_extent_z" },
};

constexpr Renaming prefixRenamings[] = {
    { "tune_", "coarse_tune_" },
    { "layer_mode_", "content_mode_" },
    { "start_position_", "impact_start_position_" },
};
} // namespace

juce::String migrateLegacyParameterId (const juce::String& id)
{
    for (const auto& r : exactRenamings)
        if (id == r.from)
            return r.to;

    // Only the start is compared: tune_3 becomes coarse_tune_3, while fine_tune_3 and an already
    // migrated coarse_tune_3 pass through.
    for (const auto& r : prefixRenamings)
        if (id.startsWith (r.from))
            return r.to + id.substring ((int) std::strlen (r.from));

    static constexpr const char* noteValue = "_note_value";
    // delay_a_note_value becomes delay_a_sync_division.
    if (id.startsWith ("delay_") && id.endsWith (noteValue))
        return id.dropLastCharacters ((int) std::strlen (noteValue)) + "_sync_division";

    return id;
}
