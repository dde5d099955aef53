/*
 * Exercises the helpers that turn plugin state into section bodies: two value-tree builders, and
 * three memory-block formats that each have a writer and a reader. The tree tests feed in partly
 * filled input and check the shape that comes out. The block tests check the size or exact text,
 * read the result back, then hand the reader damaged bodies. Outputs are filled with a marker
 * before a read that should leave some or all of them alone, so a stray write shows. The tests
 * share no state.
 */
#include "persistence/StateSections.h"

#include <gtest/gtest.h>

using namespace statesections;

TEST (StateSections, ControlCurvesTreeHoldsNineCurvesWithEmptyTreesForMissingOnes)
{
    // A default-constructed ValueTree is invalid, so apart from editors[2] and configs[8] each
    // slot stands for a missing half of a curve.
    juce::ValueTree editors[numCurves], configs[numCurves];
    editors[2] = juce::ValueTree ("CurveEditor");
    editors[2].setProperty ("points", "0 0 1 1", nullptr);
    configs[8] = juce::ValueTree ("CurveConfig");
    configs[8].appendChild (juce::ValueTree ("FixedOutput"), nullptr);

    const auto tree = buildControlCurvesTree (editors, configs);
    ASSERT_TRUE (tree.hasType ("ControlCurves"));
    ASSERT_EQ (tree.getNumChildren(), 9);

    // A missing half must still appear as an empty tree of the right type. That keeps the editor
    // at child 0 and the config at child 1 for each curve, whatever was stored.
    for (int i = 0; i < 9; ++i)
    {
        const auto curve = tree.getChild (i);
        EXPECT_TRUE (curve.hasType ("Curve"));
        EXPECT_EQ ((int) curve["index"], i);
        ASSERT_EQ (curve.getNumChildren(), 2);
        EXPECT_TRUE (curve.getChild (0).hasType ("CurveEditor"));
        EXPECT_TRUE (curve.getChild (1).hasType ("CurveConfig"));
    }

    EXPECT_EQ (tree.getChild (2).getChild (0)["points"].toString(), "0 0 1 1");
    EXPECT_EQ (tree.getChild (8).getChild (1).getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getChild (0).getNumProperties(), 0);

    // The stored trees are copied, not shared.
    tree.getChild (2).getChild (0).setProperty ("points", "changed", nullptr);
    // A juce::ValueTree is a handle to shared data, so appending editors[2] itself instead of a
    // copy would let the edit above show up here.
    EXPECT_EQ (editors[2]["points"].toString(), "0 0 1 1");
}

TEST (StateSections, OutputLayoutBodyAppliesOnlyTheOverrideWidth)
{
    const auto body = writeOutputLayoutBody (12, 26, 10);
    // Twelve bytes is the room three 32-bit integers take, one for each argument. Only the last
    // argument, 10, comes back through the reader.
    ASSERT_EQ (body.getSize(), 12u);

    int width = -1;
    EXPECT_TRUE (readOutputLayoutOverrideWidth (body, width));
    EXPECT_EQ (width, 10);

    width = -1;
    // A body shorter than twelve bytes is refused as a whole, even at 11 where a single byte is
    // missing, and the caller's width keeps its -1.
    EXPECT_FALSE (readOutputLayoutOverrideWidth (juce::MemoryBlock (body.getData(), 8), width));
    EXPECT_FALSE (readOutputLayoutOverrideWidth (juce::MemoryBlock (body.getData(), 11), width));
    EXPECT_FALSE (readOutputLayoutOverrideWidth ({}, width));
    EXPECT_EQ (width, -1);
}

TEST (StateSections, VortanePhasesBodyIsTheCountAndNineFloats)
{
    const float phases[numVortanePhases] = { 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 7.0f };
    const auto body = writeVortanePhasesBody (phases);
    // Four bytes for the count plus nine floats of four bytes each: 4 + 36 = 40.
    ASSERT_EQ (body.getSize(), 40u);

    float back[numVortanePhases] {};
    EXPECT_TRUE (readVortanePhasesBody (body, back));
    for (int i = 0; i < numVortanePhases; ++i)
        EXPECT_EQ (back[i], phases[i]);

    // The stored count and the floats that really follow may disagree. The reader takes the
    // smallest of the count, the floats present and nine, with a negative count read as none:
    // count 9 with 2 floats gives 2, count 20 with 12 floats gives 9, count -3 gives 0. Each of
    // these still succeeds.
    struct Case
    {
        int count;
        int floats;
        int expectRead;
    };
    for (const auto& c : { Case { 4, 9, 4 }, Case { 0, 9, 0 }, Case { -3, 9, 0 }, Case { 9, 2, 2 }, Case { 20, 12, 9 } })
    {
        juce::MemoryOutputStream out;
        out.writeInt (c.count);
        for (int i = 0; i < c.floats; ++i)
            out.writeFloat (10.0f + (float) i);

        // The written values start at 10, so a slot still holding -1 was not touched by the
        // reader.
        float got[numVortanePhases];
        std::fill (std::begin (got), std::end (got), -1.0f);
        EXPECT_TRUE (readVortanePhasesBody (out.getMemoryBlock(), got)) << c.count;

        for (int i = 0; i < numVortanePhases; ++i)
            EXPECT_EQ (got[i], i < c.expectRead ? 10.0f + (float) i : -1.0f) << c.count << " " << i;
    }

    float untouched[numVortanePhases] {};
    // Three bytes cannot hold the four-byte count. This is a failure, unlike a complete count of
    // zero, which reads successfully.
    EXPECT_FALSE (readVortanePhasesBody (juce::MemoryBlock ("\x01\x00\x00", 3), untouched));
}

TEST (StateSections, SurroundPannerTreeListsInputsAndANonEmptyZOrder)
{
    // A ZOrder without children is left out, so with no inputs the state tree stays bare.
    const auto empty = buildSurroundPannerTree ({}, juce::ValueTree ("ZOrder"));
    EXPECT_TRUE (empty.hasType ("SurroundPannerState"));
    EXPECT_EQ (empty.getNumChildren(), 0);
    EXPECT_EQ (empty.getNumProperties(), 0);

    juce::ValueTree zOrder ("ZOrder");
    zOrder.appendChild (juce::ValueTree ("Item"), nullptr);

    // The leading flag selects the kind: false is written as "channel", true as "delay". The
    // inputs come first in the given order, and the ZOrder follows as the last child.
    const auto tree = buildSurroundPannerTree ({ { false, 3, 0.25f, -0.5f, 0.1f, true }, { true, 1, 0, 0, 0, false } }, zOrder);
    ASSERT_EQ (tree.getNumChildren(), 3);

    const auto layer = tree.getChild (0);
    EXPECT_EQ (layer["kind"].toString(), "channel");
    EXPECT_EQ ((int) layer["key"], 3);
    EXPECT_EQ ((double) layer["x"], 0.25);
    // 0.1f has no exact binary form, so the expected value is the float widened to double; the
    // literal 0.1 would not compare equal. 0.25 is exact and needs no such care.
    EXPECT_EQ ((double) layer["z"], (double) 0.1f);
    EXPECT_EQ ((int) layer["enabled"], 1);
    EXPECT_EQ (layer.getPropertyName (0).toString(), "kind");
    EXPECT_EQ (layer.getPropertyName (5).toString(), "enabled");

    EXPECT_EQ (tree.getChild (1)["kind"].toString(), "delay");
    EXPECT_EQ ((int) tree.getChild (1)["enabled"], 0);
    EXPECT_TRUE (tree.getChild (2).hasType ("ZOrder"));
    EXPECT_EQ (tree.getChild (2).getNumChildren(), 1);
}

TEST (StateSections, CurrentPresetBodyIsUtf8JsonWithoutNul)
{
    const CurrentPreset preset { juce::String (juce::CharPointer_UTF8 ("Dr\xc3\xb6hnen")), "/p/x.cvp", true };
    const auto body = writeCurrentPresetBody (preset);
    const auto text = juce::String::fromUTF8 ((const char*) body.getData(), (int) body.getSize());

    // Comparing the whole text pins the line endings, the indentation and the key order, and shows
    // that the non-ASCII letter is stored as its two UTF-8 bytes and not as an escape.
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 (
                         "{\r\n  \"name\": \"Dr\xc3\xb6hnen\",\r\n  \"file\": \"/p/x.cvp\",\r\n  \"modified\": true\r\n}")));
    EXPECT_NE (static_cast<const char*> (body.getData())[body.getSize() - 1], 0);

    CurrentPreset back;
    EXPECT_TRUE (readCurrentPresetBody (body, back));
    EXPECT_EQ (back.name, preset.name);
    EXPECT_EQ (back.file, preset.file);
    EXPECT_TRUE (back.modified);

    // Text that parses but is no JSON object (an array, a string, a number) is refused just like
    // broken text, and the caller's preset keeps its values.
    for (const char* bad : { "", "[1, 2]", "\"text\"", "{ broken", "42" })
    {
        CurrentPreset untouched { "keep", "f", false };
        EXPECT_FALSE (readCurrentPresetBody (juce::MemoryBlock (bad, std::strlen (bad)), untouched)) << bad;
        EXPECT_EQ (untouched.name, "keep");
    }

    // Text ends at the first NUL.
    const char withNul[] = "{\"name\": \"A\"}\0garbage";
    CurrentPreset cut;
    // The size drops only the literal's own terminator, so the embedded NUL and the text behind it
    // do reach the reader. An object holding nothing but a name is accepted.
    EXPECT_TRUE (readCurrentPresetBody (juce::MemoryBlock (withNul, sizeof (withNul) - 1), cut));
    EXPECT_EQ (cut.name, "A");
    EXPECT_FALSE (cut.modified);
}
