#pragma once

#include "persistence/ModulationTap.h"
#include "persistence/VortanePath.h"

#include <vector>

struct VortaneGlobalPhase;
struct VortaneVoiceState;

/** One Vortane unit: an attack and a release path, up to eight taps, and the settings of its
    rotation and shaping. A plain value; copying it copies both paths with their caches.

    Units are changed on the message thread; the audio thread reads its own copies. */
class VortaneData
{
public:
    static constexpr int maxTaps = 8;

    VortanePath attackPath { VortanePath::attack };
    VortanePath releasePath { VortanePath::release };
    float beats = 16.0f;           // 0.125..128: one rotation in beats when synced
    bool sync = false;
    float timeSeconds = 8.0f;      // 0.01..300: one rotation in seconds when not synced
    int32_t scope = 0;             // 0 voice, 1 global
    bool triggerMode = false;      // kept and stored; no rule depends on it
    float scale = 1.0f;            // 0..2
    float bias = 0.0f;             // -1..1
    float manualGridRotation = 0.0f; // radians, the editor's snapping grid
    bool staticMode = false;       // the editor keeps the drawing still

    VortaneData();

    /** False and no change when the unit already has eight taps. */
    bool addTap (const ModulationTap& tap);

    /** Each index call refuses an index outside 0..count - 1 (false, nothing changed). */
    bool removeTap (int index);
    bool setTap (int index, const ModulationTap& tap);
    /** The tap, or a default tap for an index out of range. */
    ModulationTap getTap (int index) const;
    void clearTaps() noexcept;

    int getNumTaps() const noexcept { return (int) taps.size(); }
    const std::vector<ModulationTap>& getTaps() const noexcept { return taps; }

    /** Copy the path in and force its type to attack or release. */
    void setAttackPath (const VortanePath& path) noexcept;
    void setReleasePath (const VortanePath& path) noexcept;

    /** Store the value clamped to its range; return what was stored. */
    float setBeats (float v) noexcept;
    float setTimeSeconds (float v) noexcept;
    float setScale (float v) noexcept;
    float setBias (float v) noexcept;

    /** Radians per sample at the given rate and tempo; 0 when nothing would turn. */
    double rotationRatePerSample (double sampleRate, double bpm) const noexcept;

    // Tap evaluation; audio thread, allocation-free. Each keeps its scratch paths per thread.

    /** The tap's value 0..1 for a global-scope unit at the given phase; 0 when nothing is read. */
    static float evaluateTapGlobal (const VortaneData& unit, float phase, int tapIndex) noexcept;
    float evaluateTapGlobal (const VortaneGlobalPhase& phase, int tapIndex) const noexcept;
    static void evaluateGlobalTap (float& slot, const VortaneData& unit, float phase, int tapIndex) noexcept;

    /** The tap's value 0..1 for one voice's rotation; 0 when nothing is read. */
    static float evaluateTapForVoice (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex) noexcept;

    /** The raw radius of the same reading, INNER_RADIUS..OUTER_RADIUS; -1 when nothing is read. */
    static float tapRadiusForVoice (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex) noexcept;

    juce::ValueTree toValueTree() const;
    /** Never fails: missing values take their defaults, numbers are clamped, and at most eight
        taps and 256 points per path are kept. */
    static VortaneData fromValueTree (const juce::ValueTree& tree);

private:
    std::vector<ModulationTap> taps;
};
