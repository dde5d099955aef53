#pragma once

#include "engine/ControlCurveTable.h"
#include "engine/CurveConfig.h"
#include "engine/MidiControllerState.h"
#include "persistence/ModulationRoutingSnapshot.h"
#include "persistence/VortaneGlobalPhase.h"

/** Everything the processor-level mapping reads, borrowed for one call. */
struct ModulationInputs
{
    const ModulationRoutingSnapshot* routing = nullptr; // null: no Vortane taps
    const float (*tapValues)[VortaneData::maxTaps] = nullptr; // 9 x 8, latest output of voice-scope taps
    const VortaneGlobalPhase* globalPhases = nullptr;         // 9
    const MidiControllerState* controllers = nullptr;
    const PublishedCurveTable* curveTables = nullptr;         // 9
    const CurveRoutingState* curveRouting = nullptr;
};

/** The value of modulation index k after its Vortane taps and curve outputs, for a plain value
    in [rangeStart, rangeEnd]; the value unchanged for an empty or reversed range, limited to
    the range for an index above 523. Audio thread; allocation-free. */
float applyModulationToValue (const ModulationInputs& inputs, int index, float value, float rangeStart, float rangeEnd) noexcept;

/** A unit's cycle length (beats when `beats`, else seconds) after the taps linked to its rate
    (the beats links, else the time links);
    unchanged without a routing or for a unit outside 0..8. */
float applyVortaneRateLinks (const ModulationRoutingSnapshot* routing, const float (*tapValues)[VortaneData::maxTaps],
                             int unit, float cycleLength, bool beats) noexcept;
