/*
 * Turns live controller values into modulation amounts: one function reads a source, and two
 * others look that value up in a curve table or scale a curve's level by it. The remaining two are
 * plain arithmetic, limiting an output's depth and shifting a cycle length along a skewed scale.
 * Nothing is stored between calls.
 */
#include "engine/ControlModulation.h"

#include "engine/CurveConfig.h"

#include <algorithm>
#include <cmath>

float getGlobalModulationSourceValue (const MidiControllerState& state, int sourceType) noexcept
{
    switch (sourceType)
    {
        case CurveInputSourceType::modWheel: return state.controllers[1].load (std::memory_order_relaxed);
        case CurveInputSourceType::channelAftertouch: return state.channelPressure.load (std::memory_order_relaxed);
        case CurveInputSourceType::pitchBend: return state.pitchBend.load (std::memory_order_relaxed);
        default: break;
    }

    // This check keeps the array index within 0..127: type 174 reads controllers[74], and type 101
    // gives the same value as the mod wheel.
    if (CurveInputSourceType::isController (sourceType))
        return state.controllers[sourceType - CurveInputSourceType::firstController].load (std::memory_order_relaxed);

    return 0.0f;
}

float readCurveAtGlobalSource (const PublishedCurveTable& table, int sourceType, const MidiControllerState& state) noexcept
{
    switch (sourceType)
    {
        case CurveInputSourceType::pitchBend:
            return table.lookupBipolar (2.0f * getGlobalModulationSourceValue (state, sourceType) - 1.0f);
        case CurveInputSourceType::note:
            return table.lookupBipolar (-1.0f);
        case CurveInputSourceType::modWheel:
        case CurveInputSourceType::channelAftertouch:
            return table.lookup (getGlobalModulationSourceValue (state, sourceType));
        default: break;
    }

    if (CurveInputSourceType::isController (sourceType))
        return table.lookup (getGlobalModulationSourceValue (state, sourceType));

    return table.lookup (0.0f);
}

float applyExtraCurveSource (float level, int extraSource, const MidiControllerState& state) noexcept
{
    switch (extraSource)
    {
        case CurveInputSourceType::none: return level;
        case CurveInputSourceType::modWheel:
        case CurveInputSourceType::channelAftertouch: return level * getGlobalModulationSourceValue (state, extraSource);
        // A centred pitch bend gives a factor of 0; 0.25 gives -0.5, which halves the level and
        // flips its sign.
        case CurveInputSourceType::pitchBend: return level * (2.0f * getGlobalModulationSourceValue (state, extraSource) - 1.0f);
        case CurveInputSourceType::note: return -level;
        default: break;
    }

    if (CurveInputSourceType::isController (extraSource))
        return level * getGlobalModulationSourceValue (state, extraSource);

    return level * 0.0f;
}

float clampedCurveOutputAmount (float amount, float fineAmount) noexcept
{
    return std::clamp (amount + fineAmount, -1.0f, 1.0f);
}

float modulateSkewedRateValue (float value, float tapValue, float depth, bool beats) noexcept
{
    const double lo = beats ? 0.125 : 0.01;
    const double hi = beats ? 128.0 : 300.0;
    const double mid = beats ? 16.0 : 8.0;

    // Solved so that mid sits at 0.5 of the scale: about 0.332 for beats and 0.191 for seconds.
    const double q = std::log (0.5) / std::log ((mid - lo) / (hi - lo));

    double p = std::clamp (((double) value - lo) / (hi - lo), 0.0, 1.0);
    if (q != 1.0)
        p = std::pow (p, q);

    // With depth 0.5, a tap of 0.75 moves p by -0.25: 16 beats starts at 0.5, drops to 0.25 and
    // comes out near 2.1 beats.
    p = std::clamp (p + (0.5 - (double) tapValue) * 2.0 * (double) depth, 0.0, 1.0);

    // Undoes the power above. p = 0 skips the logarithm and yields lo.
    if (q != 1.0 && p > 0.0)
        p = std::exp (std::log (p) / q);

    return (float) (lo + (hi - lo) * p);
}
