/*
 * Checks how the stored settings of a curve's four fixed outputs are read back from a tree, and
 * how a destination id resolves to a kind and an index. The reading tests build trees in two
 * forms, child nodes made by FixedOutputSettings::toValueTree and flat properties on the parent,
 * and pass them to readCurveFixedOutputs. A child with a usable index decides the result. Without
 * one, the flat properties fill output 0 alone.
 */
#include "engine/ModulationDestinationHandle.h"

#include <gtest/gtest.h>

namespace modulationdestinationhandletest
{
juce::ValueTree fixedOutput (int index, const juce::String& id, float amount)
{
    FixedOutputSettings s;
    s.outputParameterId = id;
    s.amount = amount;
    return s.toValueTree (index);
}

// A ValueTree is a handle to shared data, so this changes the caller's tree as well and returns
// the same node for chaining.
juce::ValueTree withOlderProperties (juce::ValueTree tree)
{
    tree.setProperty ("rightPanelInputSourceMenuIndex", 3, nullptr);
    tree.setProperty ("fixedOutputExtraInputSource", 5, nullptr);
    tree.setProperty ("fixedOutputAmount", 0.25, nullptr);
    tree.setProperty ("fixedOutputFineAmount", 0.125, nullptr);
    tree.setProperty ("outputParameterId", "level_2", nullptr);
    tree.setProperty ("outputMode", 1, nullptr);
    tree.setProperty ("outputSelectPrompt", true, nullptr);
    return tree;
}

TEST (CurveFixedOutputs, ChildrenWinOverOlderProperties)
{
    auto tree = withOlderProperties (juce::ValueTree ("CurveConfig"));
    // The children are added out of index order, so the index stored in each one, not its
    // position, must choose the output.
    tree.appendChild (fixedOutput (2, "voice_tune", 0.5f), nullptr);
    tree.appendChild (fixedOutput (0, "level_1", 0.1f), nullptr);
    tree.appendChild (fixedOutput (0, "level_3", 0.3f), nullptr); // a later child replaces

    const auto outputs = readCurveFixedOutputs (tree);

    EXPECT_EQ (outputs[0].outputParameterId, "level_3");
    EXPECT_FLOAT_EQ (outputs[0].amount, 0.3f);
    EXPECT_EQ (outputs[2].outputParameterId, "voice_tune");
    // Outputs named by no child keep the plain defaults with menu index -1, although the tree also
    // carries the older properties.
    for (int i : { 1, 3 })
    {
        EXPECT_EQ (outputs[(size_t) i].inputSourceMenuIndex, -1);
        EXPECT_TRUE (outputs[(size_t) i].outputParameterId.isEmpty());
        EXPECT_EQ (outputs[(size_t) i].amount, 1.0f);
    }
}

TEST (CurveFixedOutputs, OlderPropertiesFillOutputZero)
{
    // Only an index outside 0..3: the child is skipped, the older form applies.
    auto older = withOlderProperties (juce::ValueTree ("CurveConfig"));
    older.appendChild (fixedOutput (4, "level_1", 0.1f), nullptr);
    auto outputs = readCurveFixedOutputs (older);

    EXPECT_EQ (outputs[0].inputSourceMenuIndex, 3);
    EXPECT_EQ (outputs[0].extraInputSource, 5);
    EXPECT_FLOAT_EQ (outputs[0].amount, 0.25f);
    EXPECT_FLOAT_EQ (outputs[0].fineAmount, 0.125f);
    EXPECT_EQ (outputs[0].outputParameterId, "level_2");
    EXPECT_EQ (outputs[0].outputMode, 1);
    EXPECT_TRUE (outputs[0].outputSelectPrompt);
    EXPECT_EQ (outputs[1].inputSourceMenuIndex, -1);

    // Without them output 0 takes the older form's defaults.
    outputs = readCurveFixedOutputs (juce::ValueTree ("CurveConfig"));
    // Menu index 0 here differs from the -1 of the other outputs: output 0 is still read through
    // the older form even when the tree is empty.
    EXPECT_EQ (outputs[0].inputSourceMenuIndex, 0);
    EXPECT_EQ (outputs[0].amount, 1.0f);
    EXPECT_EQ (outputs[0].fineAmount, 0.0f);
    EXPECT_EQ (outputs[0].outputMode, 0);
    EXPECT_EQ (outputs[3].inputSourceMenuIndex, -1);
}

TEST (ModulationDestinationHandles, Resolve)
{
    // Kinds without an index expect -1. The number in a vortane id counts from 1 and the index
    // from 0, so vortane_3_speed gives 2 and vortane_9_beats gives 8, while the numbers 0 and 12
    // are rejected as kind 0.
    const struct { const char* id; int mode; int kind; int index; } cases[] = {
        { "", 0, 0, -1 },
        { "voice_level", 1, 2, -1 },         { "voice_level", 0, 2, -1 },
        { "voice_tune", 0, 3, -1 },          { "voice_fine_tune", 0, 4, -1 },
        { "voice_filter_cutoff", 0, 5, -1 }, { "voice_filter_resonance", 0, 6, -1 },
        { "vortane_3_speed", 0, 7, 2 },      { "vortane_9_beats", 0, 7, 8 },
        { "vortane_0_beats", 0, 0, -1 },     { "vortane_12_beats", 0, 0, -1 },
        { "level_1", 0, 1, 0 },              { "fine_tune_3", 0, 1, 454 },
        { "pan_x_2", 0, 1, 33 },             { "no_such_parameter", 0, 0, -1 },
    };

    for (const auto& c : cases)
    {
        const auto h = resolveModulationDestination (c.id, c.mode);
        EXPECT_EQ (h.kind, c.kind) << c.id;
        EXPECT_EQ (h.index, c.index) << c.id;
    }

    // A time id is not a rate: it resolves as a parameter id, and names a parameter or none.
    const auto time = resolveModulationDestination ("vortane_3_time", 0);
    // Comparing with the lookup itself keeps this check true whether or not the parameter table
    // holds the id.
    EXPECT_NE (time.kind, 7);
    EXPECT_EQ (time.index, parameterIndexFromId ("vortane_3_time"));
}
} // namespace
