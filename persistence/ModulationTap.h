#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <string>

/** One tap of a Vortane unit: reads the unit's path at its own angle and sends the value to a
    destination. */
struct ModulationTap
{
    float angle = 0.0f;            // radians in [0, 2pi), added to the unit's rotation
    float depth = 1.0f;            // -1..1
    std::string destinationHandle; // a modulation destination key; empty when unassigned
    int32_t mode = 0;              // 1 multiply, any other value offset
    int32_t sourceSlot = 0;        // 0 none, 1..9 the control curve that scales the tap

    ModulationTap() = default;

    /** Wraps the angle into [0, 2pi) and clamps the depth into -1..1. */
    ModulationTap (float angleToUse, float depthToUse, std::string destination, int32_t modeToUse = 0);

    juce::ValueTree toValueTree() const;
    static ModulationTap fromValueTree (const juce::ValueTree& tree);
};

/** The tap modes, applied to a destination's normalised value; each returns 0..1. */
float applyTapMultiply (float value, float tapOutput, float depth, float curveScale) noexcept;
float applyTapOffset (float value, float tapOutput, float depth, float curveScale) noexcept;
