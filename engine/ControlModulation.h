#pragma once

#include "engine/ControlCurveTable.h"
#include "engine/MidiControllerState.h"

/** The building blocks of control modulation shared by the processor-level mapping and the
    voices. Audio thread; allocation-free. */

/** Controller 1, channel pressure, pitch bend (0..1, centre 0.5) or controller n for source
    types 1, 3, 5 and 100 + n; 0 for none and for the per-voice sources. */
float getGlobalModulationSourceValue (const MidiControllerState& state, int sourceType) noexcept;

/** A curve read at the current value of its global source: bipolar over -1..1 for pitch bend,
    the left end for note (no note at this level), sample 0 for none and the per-voice
    sources. */
float readCurveAtGlobalSource (const PublishedCurveTable& table, int sourceType, const MidiControllerState& state) noexcept;

/** A curve output's level after its extra source: unchanged for none, scaled by controller 1,
    channel pressure, bipolar pitch bend, -1 for note or controller n; 0 for anything else. */
float applyExtraCurveSource (float level, int extraSource, const MidiControllerState& state) noexcept;

/** amount + fineAmount limited to -1..1. */
float clampedCurveOutputAmount (float amount, float fineAmount) noexcept;

/** Moves a cycle length (beats 0.125..128 with 16 at the middle, or seconds 0.01..300 with 8
    at the middle) along its skewed range by a tap: above 0.5 shortens, below lengthens. */
float modulateSkewedRateValue (float value, float tapValue, float depth, bool beats) noexcept;
