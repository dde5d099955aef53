#pragma once

class VortaneData;

/** The free-running rotation of one global-scope unit. Audio thread; allocation-free. */
struct VortaneGlobalPhase
{
    float phase = 0.0f;     // radians in [0, 2pi)
    float lastPhase = 0.0f; // the phase after the last advance

    void reset() noexcept { phase = 0.0f; }

    /** Turns by numSamples at the unit's rate and wraps into [0, 2pi). */
    void advance (int numSamples, double sampleRate, double bpm, const VortaneData& unit) noexcept;
};
