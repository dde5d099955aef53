/*
 * Checks how the curve outputs are stored, read back and turned into routes. FixedOutputSettings
 * goes to and from a ValueTree, and readCurveConfigTree collects up to four of them from child
 * trees or falls back to an older form with one output. Next, resolveCurveOutputRoute turns a
 * parameter name into a target kind and index. Finally, CurveRoutingState lists, for each target,
 * the outputs that drive it, and these lists change only when rebuildTargetLists is called.
 */
#include "engine/CurveConfig.h"

#include <gtest/gtest.h>

#include <memory>

namespace curveconfigtest
{
// Builds a child tree for the output slot given by index; readCurveConfigTree uses that index, and
// not the order of the children, to place it.
juce::ValueTree fixedOutput (int index, const juce::String& id, double amount = 1.0, int mode = 0)
{
    FixedOutputSettings s;
    s.outputParameterId = id;
    s.amount = (float) amount;
    s.outputMode = mode;
    return s.toValueTree (index);
}

TEST (CurveConfig, FixedOutputTreeRoundTrip)
{
    FixedOutputSettings s;
    s.inputSourceMenuIndex = 4;
    s.extraInputSource = 105;
    s.amount = -0.25f;
    s.fineAmount = 0.03f;
    s.outputParameterId = "level_2";
    s.outputMode = 1;
    s.outputSelectPrompt = true;

    // The 3 is written as the "index" property and is not part of the settings, so it does not
    // come back from fromValueTree.
    const auto tree = s.toValueTree (3);
    // Checks the order of the properties as well as their names. Moving a line in toValueTree
    // fails here although reading by name would still work.
    const char* const order[] = { "index", "inputSourceMenuIndex", "extraInputSource", "amount", "fineAmount",
                                  "outputParameterId", "outputMode", "outputSelectPrompt" };
    ASSERT_EQ (tree.getNumProperties(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), order[i]);
    // The float is stored as a double. That conversion and the one back are exact, which is why
    // the values below can be compared with EXPECT_EQ.
    EXPECT_TRUE (tree.getProperty ("amount").isDouble());

    const auto back = FixedOutputSettings::fromValueTree (tree);
    EXPECT_EQ (back.inputSourceMenuIndex, 4);
    EXPECT_EQ (back.extraInputSource, 105);
    EXPECT_EQ (back.amount, -0.25f);
    EXPECT_EQ (back.fineAmount, 0.03f);
    EXPECT_EQ (back.outputParameterId, "level_2");
    EXPECT_EQ (back.outputMode, 1);
    EXPECT_TRUE (back.outputSelectPrompt);

    // A tree without any of these properties gives the defaults: no menu choice (-1), full amount
    // and no target.
    const auto other = FixedOutputSettings::fromValueTree (juce::ValueTree ("CurveEditor"));
    EXPECT_EQ (other.inputSourceMenuIndex, -1);
    EXPECT_EQ (other.amount, 1.0f);
    EXPECT_TRUE (other.outputParameterId.isEmpty());
}

// Covers text as well as numbers, since a stored property may be either. 1e300 is finite as a
// double but too large for a float, so a finiteness check before the conversion would miss it.
TEST (CurveConfig, DepthsNoFloatHoldsReadAsTheDefaults)
{
    // The audio routing clamps amount + fine trim, and a clamp passes NaN through.
    for (const juce::var& bad : { juce::var ("nan"), juce::var ("inf"), juce::var ("-1e300"), juce::var (1.0e300) })
    {
        SCOPED_TRACE (bad.toString());
        juce::ValueTree tree ("FixedOutput");
        tree.setProperty ("amount", bad, nullptr);
        tree.setProperty ("fineAmount", bad, nullptr);
        const auto read = FixedOutputSettings::fromValueTree (tree);
        EXPECT_EQ (read.amount, 1.0f);
        EXPECT_EQ (read.fineAmount, 0.0f);

        // The older form has property names of its own for the same two depths and must apply the
        // same defaults.
        juce::ValueTree legacy ("CurveConfig");
        legacy.setProperty ("fixedOutputAmount", bad, nullptr);
        legacy.setProperty ("fixedOutputFineAmount", bad, nullptr);
        const auto config = readCurveConfigTree (legacy);
        EXPECT_EQ (config.outputs[0].amount, 1.0f);
        EXPECT_EQ (config.outputs[0].fineAmount, 0.0f);
    }
}

TEST (CurveConfig, SingleOutputFormAndItsPrecedence)
{
    juce::ValueTree legacy ("CurveConfig");
    legacy.setProperty ("inputSource", 5, nullptr);
    legacy.setProperty ("rightPanelInputSourceMenuIndex", 3, nullptr);
    legacy.setProperty ("fixedOutputAmount", 0.5, nullptr);
    legacy.setProperty ("fixedOutputExtraInputSource", 1, nullptr);
    legacy.setProperty ("outputParameterId", "global_pan_x", nullptr);

    auto r = readCurveConfigTree (legacy);
    EXPECT_TRUE (r.fromSingleOutputForm);
    EXPECT_EQ (r.inputSource, 5);
    // The menu index in the older tree goes to output 0 and does not set this flag, which stands
    // for a separate setting of the whole config.
    EXPECT_FALSE (r.hasInputSourceMenuIndex);
    EXPECT_EQ (r.outputs[0].amount, 0.5f);
    EXPECT_EQ (r.outputs[0].inputSourceMenuIndex, 3);
    EXPECT_EQ (r.outputs[0].extraInputSource, 1);
    EXPECT_EQ (r.outputs[0].outputParameterId, "global_pan_x");
    // The older form fills output 0 only; the others keep their defaults.
    EXPECT_EQ (r.outputs[1].amount, 1.0f);

    // A usable "FixedOutput" child replaces the older form entirely.
    auto modern = legacy.createCopy();
    modern.appendChild (fixedOutput (2, "level_1", 0.75), nullptr);
    r = readCurveConfigTree (modern);
    EXPECT_FALSE (r.fromSingleOutputForm);
    // The child fills slot 2, so slot 0 is back at its default of 1.0 and does not keep the 0.5 of
    // the older form. The two forms are never merged.
    EXPECT_EQ (r.outputs[0].amount, 1.0f);
    EXPECT_TRUE (r.outputs[0].outputParameterId.isEmpty());
    EXPECT_EQ (r.outputs[2].amount, 0.75f);

    // A child with an index outside 0..3 does not count; the older form is read.
    auto badIndex = legacy.createCopy();
    badIndex.appendChild (fixedOutput (7, "level_1"), nullptr);
    EXPECT_TRUE (readCurveConfigTree (badIndex).fromSingleOutputForm);
    EXPECT_EQ (readCurveConfigTree (badIndex).outputs[0].amount, 0.5f);

    // The later of two children with one index wins.
    juce::ValueTree twice ("CurveConfig");
    twice.appendChild (fixedOutput (1, "level_1"), nullptr);
    twice.appendChild (fixedOutput (1, "level_2"), nullptr);
    EXPECT_EQ (readCurveConfigTree (twice).outputs[1].outputParameterId, "level_2");

    const auto none = readCurveConfigTree (juce::ValueTree ("CurveEditor"));
    EXPECT_FALSE (none.isCurveConfig);
    EXPECT_EQ (none.inputSource, 0);
    EXPECT_TRUE (none.outputs[0].outputParameterId.isEmpty());
}

TEST (CurveConfig, TargetResolution)
{
    struct Case
    {
        const char* id;
        int mode;
        int kind;
        // Zero-based, so "vortane_3_speed" gives 2. It is -1 for an unknown name and also for the
        // voice targets, so -1 alone does not mean that there is no target; the kind has to be
        // checked.
        int index;
    };

    // Names ending in "_speed" and "_beats" reach the same rate target, whatever the mode. Names
    // that match nothing, such as "vortane_12_speed", give none instead of a wrong index.
    const Case cases[] = {
        { "", 0, CurveTargetKind::none, -1 },
        { "voice_level", 0, CurveTargetKind::voiceLevel, -1 },
        { "voice_level", 1, CurveTargetKind::voiceLevel, -1 },
        { "voice_tune", 0, CurveTargetKind::voiceTune, -1 },
        { "voice_fine_tune", 0, CurveTargetKind::voiceFineTune, -1 },
        { "voice_filter_cutoff", 1, CurveTargetKind::voiceFilterCutoff, -1 },
        { "voice_filter_resonance", 0, CurveTargetKind::voiceFilterResonance, -1 },
        { "vortane_3_speed", 0, CurveTargetKind::vortaneRate, 2 },
        { "vortane_3_beats", 0, CurveTargetKind::vortaneRate, 2 },
        { "vortane_3_beats", 1, CurveTargetKind::vortaneRate, 2 },
        { "vortane_12_speed", 0, CurveTargetKind::none, -1 },
        { "level_1", 0, CurveTargetKind::parameter, 0 },
        { "tune_2", 0, CurveTargetKind::parameter, 9 }, // the older name of coarse_tune_2
        { "master_panner_x", 0, CurveTargetKind::none, -1 },
        { "no_such_parameter", 0, CurveTargetKind::none, -1 },
    };

    for (const auto& c : cases)
    {
        FixedOutputSettings s;
        s.outputParameterId = c.id;
        s.outputMode = c.mode;
        s.amount = 0.5f;
        // The amount and mode are carried over even when the name resolves to nothing, so they
        // cannot be used to tell whether a route is in use.
        const auto route = resolveCurveOutputRoute (s);
        EXPECT_EQ (route.targetKind, c.kind) << c.id;
        EXPECT_EQ (route.targetIndex, c.index) << c.id;
        EXPECT_EQ (route.amount, 0.5f);
        EXPECT_EQ (route.outputMode, c.mode);
    }
}

// Nine curves with four outputs each make 36 slots, numbered curve * 4 + output.
TEST (CurveConfig, TargetListsFollowRoutesAndKeepTheFirst36)
{
    auto state = std::make_unique<CurveRoutingState>();

    state->routes[0][1].targetKind = CurveTargetKind::voiceLevel;
    state->routes[2][0].targetKind = CurveTargetKind::vortaneRate;
    state->routes[2][0].targetIndex = 4;
    state->rebuildTargetLists();

    // A single voiceLevel output is entered under each of the parameter indices 0 to 7, and index
    // 8 must stay empty.
    for (int k = 0; k < 8; ++k)
    {
        ASSERT_EQ (state->byIndex[k].count, 1) << k;
        EXPECT_EQ (state->byIndex[k].slots[0], curveSlotOf (0, 1));
    }
    EXPECT_EQ (state->byIndex[8].count, 0);
    ASSERT_EQ (state->byUnit[4].count, 1);
    // Curve 2, output 0 is slot 2 * 4 + 0 = 8.
    EXPECT_EQ (state->byUnit[4].slots[0], 8);

    for (int c = 0; c < 9; ++c)
        for (int j = 0; j < 4; ++j)
            state->routes[c][j] = { CurveTargetKind::parameter, 100, 0, 0, 1.0f, 0.0f };
    // Moves the last slot, 8 * 4 + 3 = 35, to another parameter, so index 100 keeps slots 0 to 34
    // in ascending order.
    state->routes[8][3].targetIndex = 101;
    state->rebuildTargetLists();

    ASSERT_EQ (state->byIndex[100].count, 35);
    for (int s = 0; s < 35; ++s)
        EXPECT_EQ (state->byIndex[100].slots[s], s);
    EXPECT_EQ (state->byIndex[101].count, 1);
    // The earlier voiceLevel route was overwritten, so its entries must be gone: a rebuild starts
    // from empty lists and does not add to the old ones.
    EXPECT_EQ (state->byIndex[0].count, 0);

    state->routes[8][3].targetIndex = 100;
    state->rebuildTargetLists();
    // The list must have room for all 36 slots at once.
    EXPECT_EQ (state->byIndex[100].count, 36);

    // Outputs moved elsewhere leave the list, in slot order.
    state->routes[0][0].targetKind = CurveTargetKind::voiceLevel;
    // Slot 0 now drives voice levels and slot 4 drives parameter 3, which leaves 34 at index 100.
    // Index 3 lists both: slot 0, because voice levels cover 0 to 7, and then slot 4.
    state->routes[1][0] = { CurveTargetKind::parameter, 3, 0, 0, 1.0f, 0.0f };
    state->rebuildTargetLists();
    EXPECT_EQ (state->byIndex[100].count, 34);
    EXPECT_EQ (state->byIndex[3].count, 2);
    EXPECT_EQ (state->byIndex[3].slots[1], 4);

    EXPECT_EQ (curveOfSlot (35), 8);
    EXPECT_EQ (outputOfSlot (35), 3);
    // A negative slot gives a negative output, so a caller can detect it by the sign before using
    // it as an index.
    EXPECT_LT (outputOfSlot (-1), 0);
}
} // namespace
