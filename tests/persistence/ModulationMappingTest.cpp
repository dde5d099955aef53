/*
 * Checks how curve outputs and Vortane taps move a parameter value within its range, and how taps
 * change a unit's rate. Rig owns the state that ModulationInputs points to; a test adds curves,
 * routes or taps to it, then compares the result of apply with a hand-computed value. Modes used
 * here are 0 for offset and 1 for multiply.
 */
#include "persistence/ModulationMapping.h"

#include <gtest/gtest.h>

#include <memory>

namespace modulationmappingtest
{
/** Modulation inputs over owned state: identity curves, neutral taps, no routing. */
struct Rig
{
    std::unique_ptr<ModulationRoutingSnapshot> routing = std::make_unique<ModulationRoutingSnapshot>();
    // Rows are units and columns are taps. The constructor fills in 0.5, the value at which an
    // offset tap changes nothing.
    float tapValues[9][8];
    VortaneGlobalPhase phases[9] {};
    std::unique_ptr<MidiControllerState> controllers = std::make_unique<MidiControllerState>();
    std::unique_ptr<PublishedCurveTable[]> tables = std::make_unique<PublishedCurveTable[]> (9);
    std::unique_ptr<CurveRoutingState> curves = std::make_unique<CurveRoutingState>();
    // While false, inputs() passes a null routing pointer, so tests of curves alone also cover
    // that case. The tap method sets it.
    bool withRouting = false;

    Rig()
    {
        for (auto& unit : tapValues)
            std::fill (std::begin (unit), std::end (unit), 0.5f);
    }

    ModulationInputs inputs() const
    {
        // The result borrows the rig's state and is valid only as long as the rig lives.
        ModulationInputs in;
        in.routing = withRouting ? routing.get() : nullptr;
        in.tapValues = tapValues;
        in.globalPhases = phases;
        in.controllers = controllers.get();
        in.curveTables = tables.get();
        in.curveRouting = curves.get();
        return in;
    }

    void constantCurve (int curve, float value, bool valid = true)
    {
        ControlCurveTable t;
        std::fill (std::begin (t.samples), std::end (t.samples), value);
        t.valid = valid;
        tables[curve].publish (t);
    }

    /** Curve c's output j on modulation index k. */
    void curveOutput (int c, int j, int k, int mode, float amount, float fine = 0.0f, int extra = 0)
    {
        curves->routes[c][j] = { CurveTargetKind::parameter, k, mode, extra, amount, fine };
        // The target lists are derived from the routes, so they have to be rebuilt after each
        // change to a route.
        curves->rebuildTargetLists();
    }

    /** A voice-scope tap of unit u aimed at index k. */
    void tap (int u, int k, float depth, int mode, float output, int sourceSlot = 0)
    {
        // The key is the same for whatever k the caller gives; filing the tap under k below is
        // what aims it.
        ModulationTap t (0.0f, depth, "dest:8", mode);
        t.sourceSlot = sourceSlot;
        routing->units[u].addTap (t);
        // The new tap is the last one of its unit. Its index serves both the routing entry and the
        // column in tapValues, so the two must agree.
        const auto index = routing->units[u].getNumTaps() - 1;
        routing->taps.addTap (k, { u, index });
        tapValues[u][index] = output;
        withRouting = true;
    }

    float apply (int k, float v, float s, float e) const { return applyModulationToValue (inputs(), k, v, s, e); }
};

TEST (ModulationMapping, CurveOutputs)
{
    struct Case
    {
        const char* name;
        float table;
        int mode;
        float amount, fine;
        int outputs;
        float value, expected;
    };

    // Index 40 over a range of 10..20.
    const Case cases[] = {
        { "offset moves by the table", 0.25f, 0, 1.0f, 0.0f, 1, 10.0f, 12.5f },
        { "multiply at range start stays", 0.25f, 1, 1.0f, 0.0f, 1, 10.0f, 10.0f },
        { "multiply scales", 0.5f, 1, 1.0f, 0.0f, 1, 14.0f, 16.0f },
        { "two outputs clamp at the end", 0.8f, 0, 1.0f, 0.0f, 2, 10.0f, 20.0f },
        { "amount above 1 acts as 1", 0.25f, 0, 2.0f, 0.0f, 1, 10.0f, 12.5f },
        { "amount and fine below -1 act as -1", 0.25f, 0, -0.5f, -0.7f, 1, 15.0f, 12.5f },
        { "fine adds to the amount", 0.5f, 0, 0.5f, 0.25f, 1, 10.0f, 13.75f },
        { "value outside the range is limited first", 0.0f, 0, 1.0f, 0.0f, 1, 30.0f, 20.0f },
    };

    // An offset adds table times amount times the range length: 0.25 on 10..20 gives 10 + 2.5.
    // Multiply scales the distance from the range start: 14 with a table of 0.5 gives 10 + 4 * 1.5
    // = 16. Amount and fine are summed and then limited, so -0.5 and -0.7 act as -1 and 15 falls
    // to 12.5.
    for (const auto& c : cases)
    {
        Rig rig;
        rig.constantCurve (0, c.table, false); // outputs read the table valid or not
        for (int j = 0; j < c.outputs; ++j)
            rig.curveOutput (0, j, 40, c.mode, c.amount, c.fine);

        EXPECT_NEAR (rig.apply (40, c.value, 10.0f, 20.0f), c.expected, 1.0e-4f) << c.name;
    }
}

TEST (ModulationMapping, RangesAndIndices)
{
    Rig rig;
    rig.constantCurve (0, 1.0f);
    rig.curveOutput (0, 0, 40, 0, 1.0f);

    EXPECT_EQ (rig.apply (40, 7.0f, 5.0f, 5.0f), 7.0f);   // empty range: unchanged
    EXPECT_EQ (rig.apply (40, 7.0f, 9.0f, 5.0f), 7.0f);   // reversed range: unchanged
    EXPECT_EQ (rig.apply (524, 30.0f, 0.0f, 10.0f), 10.0f); // no such index: limited only
    EXPECT_EQ (rig.apply (41, 3.0f, 0.0f, 10.0f), 3.0f);  // nothing routed
    // The same route does act on a proper range, so the unchanged results above come from the
    // range and index checks and not from an idle curve.
    EXPECT_EQ (rig.apply (40, 3.0f, 0.0f, 10.0f), 10.0f);
}

TEST (ModulationMapping, CurveSourcesAndExtraSources)
{
    Rig rig;
    rig.curves->inputSourceTypes[1] = CurveInputSourceType::pitchBend; // identity table
    rig.curveOutput (1, 0, 40, 0, 0.5f);

    rig.controllers->pitchBend.store (1.0f);
    // Pitch bend works around its centre: the full bend of 1 becomes 2 * 1 - 1 = 1, and with an
    // amount of 0.5 this lifts 0.5 to 1. A bend of 0 lowers it to 0.
    EXPECT_NEAR (rig.apply (40, 0.5f, 0.0f, 1.0f), 1.0f, 1.0e-5f);
    rig.controllers->pitchBend.store (0.0f);
    EXPECT_NEAR (rig.apply (40, 0.5f, 0.0f, 1.0f), 0.0f, 1.0e-5f);
    rig.controllers->pitchBend.store (0.5f);
    EXPECT_NEAR (rig.apply (40, 0.5f, 0.0f, 1.0f), 0.5f, 1.0e-5f);

    // Scaled by controller 20.
    rig.curves->inputSourceTypes[1] = CurveInputSourceType::modWheel;
    rig.controllers->controllers[1].store (0.5f);
    rig.controllers->controllers[20].store (0.5f);
    rig.curveOutput (1, 0, 40, 0, 1.0f, 0.0f, 120);
    // The wheel is not centred as the bend is: 0.5 from controller 1 times 0.5 from controller 20
    // gives 0.25.
    EXPECT_NEAR (rig.apply (40, 0.0f, 0.0f, 1.0f), 0.25f, 1.0e-5f);
}

TEST (ModulationMapping, VortaneTaps)
{
    struct Case
    {
        const char* name;
        int mode;
        float depth, output, value, expected;
    };

    // Offset taps are centred on 0.5: an output of 0.75 at half depth adds (2 * 0.75 - 1) * 0.5 =
    // 0.25, so 0.3 becomes 0.55. A multiply tap uses its output directly, 0.8 * 0.5.
    const Case cases[] = {
        { "neutral offset", 0, 1.0f, 0.5f, 0.3f, 0.3f },
        { "full offset clamps", 0, 1.0f, 1.0f, 0.3f, 1.0f },
        { "half depth offset", 0, 0.5f, 0.75f, 0.3f, 0.55f },
        { "negative depth", 0, -1.0f, 0.75f, 0.3f, 0.0f },
        { "multiply", 1, 1.0f, 0.5f, 0.8f, 0.4f },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.tap (2, 10, c.depth, c.mode, c.output);
        EXPECT_NEAR (rig.apply (10, c.value, 0.0f, 1.0f), c.expected, 1.0e-5f) << c.name;
    }

    // A tap whose curve was never uploaded has weight 1; an uploaded one scales it.
    Rig rig;
    rig.tap (0, 10, 1.0f, 0, 0.75f, 3);
    EXPECT_NEAR (rig.apply (10, 0.25f, 0.0f, 1.0f), 0.75f, 1.0e-5f);
    // Source slot 3 reads the table at index 2. Its weight of 0.5 halves the tap's offset from 0.5
    // to 0.25.
    rig.constantCurve (2, 0.5f);
    EXPECT_NEAR (rig.apply (10, 0.25f, 0.0f, 1.0f), 0.5f, 1.0e-5f);

    // Taps first, then curve outputs.
    rig.constantCurve (0, 0.5f);
    rig.curveOutput (0, 0, 10, 1, 1.0f);
    // The tap brings 0.25 to 0.5 and the curve multiplies that by 1.5. The other order would give
    // 0.625, so the number proves the order.
    EXPECT_NEAR (rig.apply (10, 0.25f, 0.0f, 1.0f), 0.75f, 1.0e-5f);
}

TEST (ModulationMapping, RateLinks)
{
    Rig rig;
    EXPECT_EQ (applyVortaneRateLinks (nullptr, rig.tapValues, 0, 16.0f, true), 16.0f);
    EXPECT_EQ (applyVortaneRateLinks (rig.routing.get(), rig.tapValues, 9, 16.0f, true), 16.0f);

    rig.routing->units[1].addTap (ModulationTap (0.0f, 1.0f, "dest:121"));
    // Links target unit 0 to tap 0 of unit 1, whose output is set in the next line.
    rig.routing->beatsLinks.add (0, { 1, 0 });
    rig.tapValues[1][0] = 1.0f;

    EXPECT_NEAR (applyVortaneRateLinks (rig.routing.get(), rig.tapValues, 0, 16.0f, true), 0.125f, 1.0e-5f);
    // The time links are empty.
    EXPECT_EQ (applyVortaneRateLinks (rig.routing.get(), rig.tapValues, 0, 8.0f, false), 8.0f);
}
} // namespace
