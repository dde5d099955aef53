/*
 * Checks how curve settings travel to a ValueTree and back: the defaults written, the round trip,
 * the repair of missing or older properties, and the renaming of legacy parameter ids. Most tests
 * build a tree, by hand or with toValueTree, pass it to fromValueTree and compare the result with
 * expected settings. The last test does the same kind of check for the default curve, loading its
 * tree into a CurveEditor and comparing it with what a fresh editor writes.
 */
#include "params/LegacyParameterIds.h"
#include "support/TestSupport.h"
#include "ui/curves/CurveConfigSettings.h"
#include "ui/curves/CurveEditor.h"

#include <gtest/gtest.h>

namespace
{
// Compares field by field and prints the output index k on failure, so a mismatch inside a loop
// can be traced to its output.
void expectEqual (const FixedOutputSettings& a, const FixedOutputSettings& b, int k)
{
    EXPECT_EQ (a.inputSourceMenuIndex, b.inputSourceMenuIndex) << k;
    EXPECT_EQ (a.extraInputSource, b.extraInputSource) << k;
    EXPECT_EQ (a.amount, b.amount) << k;
    EXPECT_EQ (a.fineAmount, b.fineAmount) << k;
    EXPECT_EQ (a.outputParameterId, b.outputParameterId) << k;
    EXPECT_EQ (a.outputMode, b.outputMode) << k;
    EXPECT_EQ (a.outputSelectPrompt, b.outputSelectPrompt) << k;
}

// Builds a tree with a source but no menu index and no FixedOutput children, which is what drives
// the derivation and older-key paths of fromValueTree.
juce::ValueTree configWithSource (int source)
{
    juce::ValueTree tree ("CurveConfig");
    tree.setProperty ("inputSource", source, nullptr);
    return tree;
}
} // namespace

TEST (CurveConfigSettings, WritesTheDefaults)
{
    const auto tree = CurveConfigSettings().toValueTree();
    EXPECT_TRUE (tree.hasType ("CurveConfig"));
    EXPECT_EQ ((int) tree["inputSource"], 0);
    EXPECT_EQ ((int) tree["inputSourceMenuIndex"], -1);
    ASSERT_EQ (tree.getNumChildren(), 4);

    for (int k = 0; k < 4; ++k)
    {
        const auto child = tree.getChild (k);
        EXPECT_TRUE (child.hasType ("FixedOutput"));
        EXPECT_EQ ((int) child["index"], k);
        EXPECT_EQ ((int) child["inputSourceMenuIndex"], -1);
        EXPECT_EQ ((int) child["extraInputSource"], 0);
        // The type is checked as well as the value, since the cast on the next line would also
        // accept an integer or numeric text.
        EXPECT_TRUE (child["amount"].isDouble());
        EXPECT_EQ ((double) child["amount"], 1.0);
        EXPECT_EQ ((double) child["fineAmount"], 0.0);
        EXPECT_EQ (child["outputParameterId"].toString(), "");
        EXPECT_EQ ((int) child["outputMode"], 0);
        EXPECT_TRUE (child["outputSelectPrompt"].isBool());
        EXPECT_FALSE ((bool) child["outputSelectPrompt"]);
    }
}

TEST (CurveConfigSettings, RoundTripsCurrentIds)
{
    CurveConfigSettings s;
    s.inputSource = 107;
    s.inputSourceMenuIndex = 14;
    s.outputs[1].outputParameterId = "master_panner_x";
    s.outputs[1].amount = -0.25f;
    s.outputs[1].fineAmount = 0.125f;
    s.outputs[1].outputMode = 1;
    s.outputs[2].extraInputSource = 5;
    s.outputs[2].inputSourceMenuIndex = 6;
    s.outputs[3].outputSelectPrompt = true;
    // An id that is not a legacy name, such as this one with a prefix and a number, must come back
    // unchanged.
    s.outputs[3].outputParameterId = "dest:60";

    // Outputs left at their defaults are compared too, so a menu index of -1 in an output must
    // survive the trip and not be replaced by a derived one.
    const auto back = CurveConfigSettings::fromValueTree (s.toValueTree());
    EXPECT_EQ (back.inputSource, 107);
    EXPECT_EQ (back.inputSourceMenuIndex, 14);
    for (int k = 0; k < 4; ++k)
        expectEqual (back.outputs[k], s.outputs[k], k);
}

TEST (CurveConfigSettings, DerivesAMissingMenuIndexFromTheSource)
{
    // Each pair is a source and the menu position derived for it: 5 gives 6 and 107 gives 14. Both
    // 132 and 0 fall back to position 1.
    for (const auto& [source, position] : { std::pair<int, int> { 5, 6 }, { 107, 14 }, { 132, 1 }, { 0, 1 } })
        EXPECT_EQ (CurveConfigSettings::fromValueTree (configWithSource (source)).inputSourceMenuIndex, position)
            << source;

    // A stored index wins over the derived one: source 5 alone would give 6, but the 3 kept here
    // is returned.
    auto stored = configWithSource (5);
    stored.setProperty ("inputSourceMenuIndex", 3, nullptr);
    EXPECT_EQ (CurveConfigSettings::fromValueTree (stored).inputSourceMenuIndex, 3);

    // Other types, the invalid tree included, give the defaults.
    for (const auto& tree : { juce::ValueTree(), juce::ValueTree ("CurveEditor") })
    {
        const auto s = CurveConfigSettings::fromValueTree (tree);
        EXPECT_EQ (s.inputSource, 0);
        EXPECT_EQ (s.inputSourceMenuIndex, -1);
        expectEqual (s.outputs[0], FixedOutputSettings(), 0);
    }
}

TEST (CurveConfigSettings, ReadsOlderKeysOnlyWithoutAUsableFixedOutput)
{
    // These keys sit on the parent tree and describe a single output, so they fill outputs[0] and
    // leave the other three at their defaults. The older id is renamed on the way in, from
    // global_pan_x to master_panner_x.
    auto old = configWithSource (1);
    old.setProperty ("rightPanelInputSourceMenuIndex", 3, nullptr);
    old.setProperty ("fixedOutputAmount", 0.5, nullptr);
    old.setProperty ("outputParameterId", "global_pan_x", nullptr);

    auto s = CurveConfigSettings::fromValueTree (old);
    EXPECT_EQ (s.outputs[0].inputSourceMenuIndex, 3);
    EXPECT_EQ (s.outputs[0].amount, 0.5f);
    EXPECT_EQ (s.outputs[0].fineAmount, 0.0f);
    EXPECT_EQ (s.outputs[0].outputParameterId, "master_panner_x");
    for (int k = 1; k < 4; ++k)
        expectEqual (s.outputs[k], FixedOutputSettings(), k);

    // A child with an index outside 0..3 is not usable: the older keys still apply.
    juce::ValueTree stray ("FixedOutput");
    stray.setProperty ("index", 7, nullptr);
    stray.setProperty ("amount", 0.1, nullptr);
    old.appendChild (stray, nullptr);
    EXPECT_EQ (CurveConfigSettings::fromValueTree (old).outputs[0].amount, 0.5f);

    // A usable child: the older keys are ignored; later duplicates win; unnamed outputs default.
    FixedOutputSettings first, second;
    // Both children are written with index 2, so the order of appending decides the result: -0.5
    // replaces 0.75, and the id comes from the second child.
    first.amount = 0.75f;
    first.outputParameterId = "tune_3";
    second.amount = -0.5f;
    second.outputParameterId = "delay_b_note_value";
    old.appendChild (first.toValueTree (2), nullptr);
    old.appendChild (second.toValueTree (2), nullptr);

    s = CurveConfigSettings::fromValueTree (old);
    // Output 0 has no child of its own, yet the older amount of 0.5 must not reach it now that a
    // usable child exists.
    expectEqual (s.outputs[0], FixedOutputSettings(), 0);
    EXPECT_EQ (s.outputs[2].amount, -0.5f);
    EXPECT_EQ (s.outputs[2].outputParameterId, "delay_b_sync_division");
}

TEST (CurveConfigSettings, RenamesLegacyIdsCaseSensitively)
{
    // The first six ids are renamed and the last four stay as they are. A current id such as
    // coarse_tune_3 passes through unchanged, so migrating twice does no harm, and the capital in
    // Global_pan_x keeps it from matching.
    const std::pair<const char*, const char*> cases[] = {
        { "tune_3", "coarse_tune_3" },
        { "layer_mode_2", "content_mode_2" },
        { "start_position_8", "impact_start_position_8" },
        { "delay_b_note_value", "delay_b_sync_division" },
        { "global_surr_width_y", "master_panner_extent_y" },
        { "global_pan_z", "master_panner_z" },
        { "coarse_tune_3", "coarse_tune_3" },
        { "delay_b_time_ms", "delay_b_time_ms" },
        { "Global_pan_x", "Global_pan_x" },
        { "", "" },
    };

    for (const auto& [id, expected] : cases)
    {
        EXPECT_EQ (migrateLegacyParameterId (id), juce::String (expected)) << id;

        // Runs the same id through a full save and load, so the rename is checked where settings
        // are read and not just in the helper.
        CurveConfigSettings s;
        s.outputs[3].outputParameterId = id;
        EXPECT_EQ (CurveConfigSettings::fromValueTree (s.toValueTree()).outputs[3].outputParameterId,
                   juce::String (expected))
            << id;
    }
}

TEST (CurveConfigSettings, DefaultCurveTreeIsTheIdentity)
{
    const auto tree = makeDefaultCurveEditorTree();
    EXPECT_TRUE (tree.hasType ("CurveEditor"));
    EXPECT_EQ ((int) tree["interpolationMode"], 1);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (1)["x"].isDouble());

    CurveEditor editor;
    editor.loadFromValueTree (makeDefaultCurveEditorTree());
    // The size is asserted before the loop indexes both points, so a failed load stops here
    // instead of reading past the end.
    ASSERT_EQ (editor.getPoints().size(), 2u);
    EXPECT_EQ (editor.getInterpolationMode(), CurveEditor::Smooth);
    // The identity curve runs from (0, 0) to (1, 1), so one value v serves for both x and y. Both
    // end points must be marked as fixed.
    for (const auto& [i, v] : { std::pair<int, float> { 0, 0.0f }, { 1, 1.0f } })
    {
        EXPECT_EQ (editor.getPoints()[(size_t) i].x, v);
        EXPECT_EQ (editor.getPoints()[(size_t) i].y, v);
        EXPECT_TRUE (editor.getPoints()[(size_t) i].isFixed);
    }

    // An untouched editor must save the same type, properties and children as the default tree, so
    // the two definitions of the default cannot drift apart.
    CurveEditor fresh;
    EXPECT_TRUE (fresh.toValueTree().isEquivalentTo (tree));
}
