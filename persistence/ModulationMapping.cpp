/*
 * Works out what a parameter value becomes under the current modulation. The value is scaled to
 * 0..1, passed through its taps, then through its curve outputs, and scaled back; each step works
 * on the previous result and limits it, so the order matters. Missing routing or curve data skips
 * the stage that needs it. Cycle lengths take a separate path through the link tables. All data is
 * borrowed from the caller and nothing is stored.
 */
#include "persistence/ModulationMapping.h"

#include "engine/ControlModulation.h"

#include <algorithm>

namespace
{
// Scope 1 is evaluated on the spot from the unit's global phase; other scopes read the last value
// a voice left. The fallback of 0.5 makes an offset tap shift nothing.
float tapOutput (const ModulationInputs& in, const VortaneData& unit, int unitIndex, int tapIndex) noexcept
{
    if (unit.scope == 1)
        return in.globalPhases != nullptr ? unit.evaluateTapGlobal (in.globalPhases[unitIndex], tapIndex) : 0.0f;

    return in.tapValues != nullptr ? in.tapValues[unitIndex][tapIndex] : 0.5f;
}

/** The weight of the curve a tap names: 1 for none or a curve never uploaded. */
float tapCurveWeight (const ModulationInputs& in, int sourceSlot) noexcept
{
    if (sourceSlot <= 0 || in.curveTables == nullptr || in.curveRouting == nullptr)
        return 1.0f;

    // Slots count from 1, so slot 1 is curve 0; a number past the last curve uses the last one.
    const auto curve = std::min (sourceSlot - 1, CurveRoutingState::numCurves - 1);
    const auto& table = in.curveTables[curve];

    if (! table.isValid())
        return 1.0f;

    return readCurveAtGlobalSource (table, in.curveRouting->inputSourceTypes[curve], *in.controllers);
}
} // namespace

float applyModulationToValue (const ModulationInputs& in, int k, float v, float s, float e) noexcept
{
    const auto d = e - s;
    // Written as a negation so that a NaN range returns here too, before the division.
    if (! (d > 0.0f))
        return v;

    // 5 in a range of 0 to 20 becomes 0.25. A value outside the range is limited here, even when
    // no modulation follows.
    auto f = std::clamp ((v - s) / d, 0.0f, 1.0f);

    if (k < 0 || k >= parameterids::numModulationIndices)
        return s + f * d;

    if (const auto* routing = in.routing)
    {
        const auto& bucket = routing->taps.buckets[k];

        for (int i = 0; i < bucket.count; ++i)
        {
            const auto entry = routing->taps.entries[bucket.start + i];

            if (entry.unit < 0 || entry.unit >= VortaneDefinitions::numUnits)
                continue;

            const auto& unit = routing->units[entry.unit];
            const auto& taps = unit.getTaps();

            if (entry.tap < 0 || entry.tap >= (int) taps.size())
                continue;

            const auto& tap = taps[(size_t) entry.tap];
            const auto o = tapOutput (in, unit, entry.unit, entry.tap);
            const auto w = tapCurveWeight (in, tap.sourceSlot);

            // Mode 1 multiplies and any other mode offsets. With f 0.25, output 0.75, depth 0.5
            // and weight 1, multiplying gives 0.09375 and offsetting gives 0.5.
            f = tap.mode == 1 ? applyTapMultiply (f, o, tap.depth, w) : applyTapOffset (f, o, tap.depth, w);
        }
    }

    if (in.curveRouting != nullptr && in.curveTables != nullptr && in.controllers != nullptr)
    {
        const auto& routing = *in.curveRouting;
        const auto& list = routing.byIndex[k];
        const auto count = std::min ((int) list.count, CurveTargetList::maxSlots);

        for (int i = 0; i < count; ++i)
        {
            const auto slot = list.slots[i];
            // One slot number holds both the curve and which of its outputs is meant.
            const auto curve = curveOfSlot (slot);
            const auto output = outputOfSlot (slot);

            if (curve < 0 || curve >= CurveRoutingState::numCurves || output < 0)
                continue;

            const auto& route = routing.routes[curve][output];
            auto l = readCurveAtGlobalSource (in.curveTables[curve], routing.inputSourceTypes[curve], *in.controllers);
            l = applyExtraCurveSource (l, route.extraInputSource, *in.controllers);
            l *= clampedCurveOutputAmount (route.amount, route.fineAmount);

            // With l 0.5 and f 0.4, mode 1 gives 0.6 and the other gives 0.9. An l of 0 changes
            // nothing in either mode.
            f = route.outputMode == 1 ? std::clamp ((1.0f + l) * f, 0.0f, 1.0f) : std::clamp (f + l, 0.0f, 1.0f);
        }
    }

    return s + f * d;
}

float applyVortaneRateLinks (const ModulationRoutingSnapshot* routing, const float (*tapValues)[VortaneData::maxTaps],
                             int unit, float value, bool beats) noexcept
{
    if (routing == nullptr || tapValues == nullptr || unit < 0 || unit >= VortaneDefinitions::numUnits)
        return value;

    const auto& links = beats ? routing->beatsLinks : routing->timeLinks;
    const auto first = std::clamp ((int) links.start[unit], 0, VortaneLinkTable::maxEntries);
    // Start and end are both held inside the table: a start of 70 with a count of 5 visits entries
    // 70 and 71, and a negative count visits none.
    const auto end = std::min (first + std::max ((int) links.count[unit], 0), VortaneLinkTable::maxEntries);

    for (int i = first; i < end; ++i)
    {
        const auto entry = links.entries[i];

        if (entry.unit < 0 || entry.unit >= VortaneDefinitions::numUnits || entry.tap < 0
            || entry.tap >= VortaneData::maxTaps)
            continue;

        const auto& taps = routing->units[entry.unit].getTaps();
        // The check against maxTaps covers the column in tapValues; this one covers the unit's own
        // list, which can be shorter.
        if (entry.tap >= (int) taps.size())
            continue;

        // Links are chained: each tap modulates the value the previous one left.
        value = modulateSkewedRateValue (value, tapValues[entry.unit][entry.tap], taps[(size_t) entry.tap].depth, beats);
    }

    return value;
}
