#pragma once

#include "engine/CurveConfig.h"

#include <array>
#include <cstdint>

namespace veskarin
{
/** A destination id in the compact form the engine routes by. */
struct ModulationDestinationHandle
{
    /** 0 none, 1 parameter, 2..6 voice level, tune, fine tune, filter cutoff and resonance,
        7 the rate of a Vortane unit. */
    int32_t kind = 0;
    /** The modulation index for kind 1, the unit 0..8 for kind 7, else -1. */
    int32_t index = -1;
};
} // namespace veskarin

/** The four fixed outputs of a "CurveConfig" tree: its "FixedOutput" children, or output 0
    from the older single-output properties when no child has an index 0..3. */
std::array<FixedOutputSettings, 4> readCurveFixedOutputs (const juce::ValueTree& curveConfig);

/** Resolves an id (current, older or a "dest:" key's id) by the rules curve outputs use; the
    mode selects the destination codes that multiply. */
veskarin::ModulationDestinationHandle resolveModulationDestination (const juce::String& id, int mode);
