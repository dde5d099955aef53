/*
 * Checks the set of nine units: what it holds by default, how it is saved to a tree, and what a
 * restore makes of complete, partial and malformed trees. A restore begins with the default set
 * and replaces only the units that a child addresses, so unit 0 keeps its built-in paths unless a
 * child names it. Units are compared through their saved form, and small helpers recognise a
 * default unit 0 and an empty unit.
 */
#include "persistence/VortaneDefinitions.h"

#include <gtest/gtest.h>

namespace vortanedefinitionstest
{
// Compares the saved form only, so a field that toValueTree left out could differ without being
// noticed here.
bool sameUnit (const VortaneData& a, const VortaneData& b)
{
    return a.toValueTree().isEquivalentTo (b.toValueTree());
}

bool hasDefaultPaths (const VortaneData& unit)
{
    // A spot check: both point counts plus one coordinate from each path. The floats are compared
    // exactly, so the stored constants must match to the last bit.
    return unit.attackPath.getPointCount() == 3 && unit.releasePath.getPointCount() == 4
        && unit.attackPath.getPoint (1).x == 0.481410503f && unit.releasePath.getPoint (3).y == 0.536577284f;
}

bool isEmptyUnit (const VortaneData& unit)
{
    return sameUnit (unit, VortaneData());
}

TEST (VortaneDefinitions, DefaultsGiveOnlyUnitZeroItsPaths)
{
    const VortaneDefinitions defs;

    EXPECT_TRUE (hasDefaultPaths (defs[0]));
    EXPECT_EQ (defs[0].attackPath.getPoint (0).x, 0.301020414f);
    EXPECT_EQ (defs[0].releasePath.getPoint (0).y, 0.112281702f);
    EXPECT_EQ (defs[0].getNumTaps(), 0);

    for (int i = 1; i < VortaneDefinitions::numUnits; ++i)
        EXPECT_TRUE (isEmptyUnit (defs[i])) << i;
}

TEST (VortaneDefinitions, TreeRoundTripKeepsEveryUnit)
{
    // Three units are changed in different fields, so a lost field or two swapped units would show
    // in the comparison.
    VortaneDefinitions defs;
    defs[3].setBeats (4.0f);
    defs[3].sync = true;
    defs[3].addTap (ModulationTap (1.0f, 0.5f, "dest:8", 1));
    defs[8].scope = 1;
    defs[8].attackPath.appendPoint (VortanePoint (0.2f, 0.9f));
    defs[0].addTap (ModulationTap (0.0f, 1.0f, "dest:2", 1));

    const auto tree = createVortaneDefinitionsTree (defs);

    ASSERT_TRUE (tree.hasType ("VortaneDefinitions"));
    ASSERT_EQ (tree.getNumChildren(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_TRUE (tree.getChild (i).hasType ("VortaneData"));
        // The index property is what ties a child to its unit on restore.
        EXPECT_EQ ((int) tree.getChild (i).getProperty ("index"), i);
    }

    const auto restored = restoreVortaneDefinitionsFromTree (tree);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (sameUnit (restored[i], defs[i])) << i;

    // Through XML text as the state chunk stores it.
    const auto reparsed = restoreVortaneDefinitionsFromTree (juce::ValueTree::fromXml (tree.toXmlString()));
    // XML attributes come back as strings, so this pass shows that numbers and flags survive the
    // trip through text.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (sameUnit (reparsed[i], defs[i])) << i;
}

juce::ValueTree unitTree (float beats, const juce::var& index = {})
{
    VortaneData unit;
    unit.setBeats (beats);
    auto tree = unit.toValueTree();
    // A void index leaves the property out altogether, which a restore treats differently from any
    // number.
    if (! index.isVoid())
        tree.setProperty ("index", index, nullptr);
    return tree;
}

TEST (VortaneDefinitions, RestoreTable)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        int replacedUnit; // -1: none
    };

    auto withChildren = [] (std::initializer_list<juce::ValueTree> children) {
        juce::ValueTree tree ("VortaneDefinitions");
        for (const auto& c : children)
            tree.appendChild (c, nullptr);
        return tree;
    };

    // Without an index a child addresses the unit at its own position, and children of other types
    // count towards that position: a unit tree behind "Other" replaces unit 1. Indices outside 0
    // to 8 are skipped. A unit tree on its own is not taken as a set.
    const Case cases[] = {
        { "invalid tree", juce::ValueTree(), -1 },
        { "empty definitions", juce::ValueTree ("VortaneDefinitions"), -1 },
        { "lone unit tree", unitTree (2.0f), -1 },
        { "other type", juce::ValueTree ("Something"), -1 },
        { "index-less child", withChildren ({ unitTree (2.0f) }), 0 },
        { "index 9", withChildren ({ unitTree (2.0f, 9) }), -1 },
        { "index -1", withChildren ({ unitTree (2.0f, -1) }), -1 },
        { "other child first", withChildren ({ juce::ValueTree ("Other"), unitTree (2.0f) }), 1 },
        { "unit 4 only", withChildren ({ unitTree (2.0f, 4) }), 4 },
    };

    for (const auto& c : cases)
    {
        const auto defs = restoreVortaneDefinitionsFromTree (c.tree);

        for (int i = 0; i < 9; ++i)
        {
            if (i == c.replacedUnit)
            {
                EXPECT_EQ (defs[i].beats, 2.0f) << c.name << " unit " << i;
                // A replaced unit is taken over whole, not merged: the saved unit has no points,
                // so unit 0 loses its default paths here.
                EXPECT_EQ (defs[i].attackPath.getPointCount(), 0) << c.name;
            }
            else if (i == 0)
            {
                EXPECT_TRUE (hasDefaultPaths (defs[0])) << c.name;
            }
            else
            {
                EXPECT_TRUE (isEmptyUnit (defs[i])) << c.name << " unit " << i;
            }
        }
    }
}

TEST (VortaneDefinitions, LaterChildWithTheSameIndexWins)
{
    juce::ValueTree tree ("VortaneDefinitions");
    tree.appendChild (unitTree (2.0f, 6), nullptr);
    tree.appendChild (unitTree (32.0f, 6), nullptr);

    // Children are applied in order, so the 32 beats of the second overwrite the 2 of the first.
    EXPECT_EQ (restoreVortaneDefinitionsFromTree (tree)[6].beats, 32.0f);
}

TEST (VortaneDefinitions, CopiesAreIndependent)
{
    VortaneDefinitions a;
    VortaneDefinitions b = a;
    // Clearing the path and adding a tap touch both kinds of content, so shared storage in either
    // would be seen through a.
    b[0].attackPath.clear();
    b[2].addTap (ModulationTap (0.0f, 1.0f, "dest:1"));

    EXPECT_TRUE (hasDefaultPaths (a[0]));
    EXPECT_EQ (a[2].getNumTaps(), 0);

    // Assignment must carry over the cleared path as well as the added tap, replacing the defaults
    // that a still held.
    a = b;
    EXPECT_EQ (a[0].attackPath.getPointCount(), 0);
    EXPECT_EQ (a[2].getNumTaps(), 1);
}
} // namespace
