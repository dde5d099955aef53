/*
 * Checks the curve editor without a window: how it evaluates a curve, reacts to mouse events,
 * flips and copies points, and reads or writes its tree. A small wrapper loads a curve, fixes the
 * size so that pixels convert to curve coordinates by simple arithmetic, and counts change
 * callbacks. Mouse handlers are called directly, so a test has to send down, drag and up in the
 * order a real gesture would. Many results are compared exactly, which ties the tests to the
 * editor's float arithmetic.
 */
#include "support/TestSupport.h"
#include "ui/curves/CurveEditor.h"
#include "ui/widgets/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsupport::pointerAt;

// Coordinates are doubles, as the tree stores them, while the editor keeps floats. A value such as
// 0.3 therefore reads back as 0.3f.
struct P
{
    double x, y;
    bool fixed;
};

juce::ValueTree curveTree (std::initializer_list<P> points, int mode)
{
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", mode, nullptr);
    for (const auto& p : points)
        tree.appendChild (CurveEditor::makePointTree (p.x, p.y, p.fixed), nullptr);
    return tree;
}

/** An editor of the given size holding the given curve. 480 x 360 gives the plot
    (40, 40, 400, 280): curve (x, y) is pixel (400x + 40, 320 - 280y). */
struct Editor
{
    CurveEditor editor;
    int changes = 0;

    Editor (std::initializer_list<P> points = {}, int mode = CurveEditor::Smooth, int width = 480, int height = 360)
    {
        // The size comes first because mouse positions are converted through the plot, which
        // depends on it.
        editor.setSize (width, height);
        if (points.size() > 0)
            editor.loadFromValueTree (curveTree (points, mode));
        else
            editor.setInterpolationMode (mode);
        // Installed last, so loading the curve is not counted and a test starts at 0 changes. The
        // lambda holds this object's address, so a copied or moved wrapper would count into the
        // wrong object.
        editor.onChange = [this] { ++changes; };
    }

    void down (int x, int y) { editor.mouseDown (pointerAt (editor, (float) x, (float) y)); }
    void drag (int x, int y) { editor.mouseDrag (pointerAt (editor, (float) x, (float) y)); }
    void up (int x, int y) { editor.mouseUp (pointerAt (editor, (float) x, (float) y)); }
    // Calls the double-click handler alone. A real double click also delivers mouse-down events,
    // which could add or grab a point first.
    void doubleClick (int x, int y)
    {
        editor.mouseDoubleClick (pointerAt (editor, (float) x, (float) y, juce::ModifierKeys::leftButtonModifier, 2));
    }

    size_t count() const { return editor.getPoints().size(); }
    const CurvePoint& point (size_t i) const { return editor.getPoints()[i]; }
};

const P identity[] = { { 0.0, 0.0, true }, { 1.0, 1.0, true } };
} // namespace

//==============================================================================
TEST (CurveEditorEvaluate, IdentityInBothModes)
{
    for (int mode : { CurveEditor::Linear, CurveEditor::Smooth })
    {
        Editor e ({ identity[0], identity[1] }, mode);
        // Equality is exact, so both formulas must return x itself even for 2 to the power of -24
        // and for thirds, which floats cannot hold exactly.
        for (float x : { 0.0f, 0x1p-24f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.7f, 0.999f, 1.0f })
            EXPECT_EQ (e.editor.evaluate (x), x) << mode << " " << x;
    }

    // A new editor is the identity in Smooth mode.
    CurveEditor fresh;
    EXPECT_EQ (fresh.getInterpolationMode(), CurveEditor::Smooth);
    EXPECT_EQ (fresh.evaluate (0.3f), 0.3f);
}

TEST (CurveEditorEvaluate, GoldenValuesOfSmoothCurves)
{
    // The middle secants have opposite signs: a flat tangent, and a peak of exactly 1.
    Editor peak ({ { 0, 0, true }, { 0.5, 1, false }, { 1, 0, true } });
    // Hexadecimal literals give the expected float bit for bit. At x = 0.25, halfway through the
    // first segment, the start tangent is 2 and the peak's is 0: 0.5 + 0.125 * 0.5 * 2 = 0.625,
    // which is 0x1.4p-1.
    const std::pair<float, float> peakCases[] = {
        { 0.1f, 0x1.db22dp-3f }, { 0.25f, 0x1.4p-1f }, { 0.5f, 1.0f }, { 0.75f, 0x1.4p-1f }, { 1.0f, 0.0f },
    };
    for (const auto& [x, y] : peakCases)
        EXPECT_EQ (peak.editor.evaluate (x), y) << x;

    // (0.5, 0.5) sits between a secant of 1 and one of 5: r > 9, so its tangent is scaled to
    // 3 / sqrt (r) * s; the flat last segment gives the third point a tangent of 0.
    Editor steep ({ { 0, 0, true }, { 0.5, 0.5, false }, { (double) 0.6f, 1, false }, { 1, 1, true } });
    // The limited tangent at (0.5, 0.5) is about 2.942, just under the mean 3 of the two secants.
    // Halfway through the first segment this gives 0.25 + 0.0625 * (1 - 2.942), about 0.1286, and
    // at x = 0.55 it gives 0.75 + 0.0125 * 2.942, about 0.7868.
    const std::pair<float, float> steepCases[] = {
        { 0.25f, 0x1.0775p-3f }, { 0.55f, 0x1.92d3cp-1f }, { 0.58f, 0x1.ea321ap-1f }, { 0.8f, 1.0f },
    };
    for (const auto& [x, y] : steepCases)
        EXPECT_EQ (steep.editor.evaluate (x), y) << x;

    // The same points in Linear mode.
    steep.editor.setInterpolationMode (CurveEditor::Linear);
    // Linear mode ignores the tangents: 0.55 is halfway from 0.5 to 0.6, so y is halfway from 0.5
    // to 1. The value at 0.58 lies just below 0.9 because of float rounding in the division.
    EXPECT_EQ (steep.editor.evaluate (0.25f), 0.25f);
    EXPECT_EQ (steep.editor.evaluate (0.55f), 0.75f);
    EXPECT_EQ (steep.editor.evaluate (0.58f), 0x1.ccccc8p-1f);
}

TEST (CurveEditorEvaluate, ClampsTheInputButNotTheLinearOutput)
{
    for (int mode : { CurveEditor::Linear, CurveEditor::Smooth })
    {
        Editor e ({ { 0, 0.2, true }, { 0.4, 0.9, false }, { 1, 0.6, true } }, mode);
        EXPECT_EQ (e.editor.evaluate (-0.3f), e.editor.evaluate (0.0f));
        EXPECT_EQ (e.editor.evaluate (1.7f), e.editor.evaluate (1.0f));
        // Negative infinity clamps to the left end. NaN fails ordinary comparisons, and the rule
        // kept here is that it gives the value of the last point, 0.6, and not NaN.
        EXPECT_EQ (e.editor.evaluate (-INFINITY), 0.2f);
        EXPECT_EQ (e.editor.evaluate (NAN), 0.6f);
    }

    // Out-of-range outputs from a tree reach the table unchanged in Linear mode only.
    Editor wide ({ { 0, -0.5, true }, { 0.5, 1.5, false }, { 1, -0.5, true } }, CurveEditor::Linear);
    // Halfway between -0.5 and 1.5 lies 0.5, so the values outside 0 to 1 take part in the
    // interpolation without being cut first.
    EXPECT_EQ (wide.editor.evaluate (0.0f), -0.5f);
    EXPECT_EQ (wide.editor.evaluate (0.5f), 1.5f);
    EXPECT_EQ (wide.editor.evaluate (0.25f), 0.5f);

    wide.editor.setInterpolationMode (CurveEditor::Smooth);
    // Smooth mode limits the result: 1.5 becomes 1, and the roughly -0.42 at x = 0.02 becomes 0.
    EXPECT_EQ (wide.editor.evaluate (0.5f), 1.0f);
    EXPECT_EQ (wide.editor.evaluate (0.02f), 0.0f);
}

//==============================================================================
TEST (CurveEditorMouse, AClickNearTheCurveAddsAPointOnItAndDragsIt)
{
    Editor e ({ identity[0], identity[1] });

    e.down (240, 191); // 11 pixels below the curve
    EXPECT_EQ (e.count(), 2u);
    EXPECT_EQ (e.editor.getDragIndex(), -1);
    EXPECT_EQ (e.changes, 0);

    // The mouse height alone would give (320 - 185) / 280, about 0.48. Taking 0.5 from the curve
    // means that adding a point does not bend it. The same press starts the drag, so no second
    // click is needed.
    e.down (240, 185); // 5 pixels below: the point takes the curve's height
    ASSERT_EQ (e.count(), 3u);
    EXPECT_EQ (e.point (1).x, 0.5f);
    EXPECT_EQ (e.point (1).y, 0.5f);
    EXPECT_FALSE (e.point (1).isFixed);
    EXPECT_EQ (e.editor.getDragIndex(), 1);
    EXPECT_EQ (e.changes, 1);

    // From here the point follows the mouse: (300 - 40) / 400 = 0.65 and (320 - 110) / 280 = 0.75.
    // Adding the point and moving it count as one change each.
    e.drag (300, 110);
    EXPECT_FLOAT_EQ (e.point (1).x, 0.65f);
    EXPECT_FLOAT_EQ (e.point (1).y, 0.75f);
    EXPECT_EQ (e.changes, 2);

    e.up (300, 110);
    EXPECT_EQ (e.editor.getDragIndex(), -1);
    // After the release there is no dragged index, so a late drag event has nothing to move.
    e.drag (100, 100);
    EXPECT_FLOAT_EQ (e.point (1).x, 0.65f);

    // Outside the plot sideways nothing happens.
    e.down (30, 330);
    e.down (455, 40);
    EXPECT_EQ (e.count(), 3u);
}

TEST (CurveEditorMouse, NoPointWithin002OfAnother)
{
    // Wide, so that 0.02 is more than the 10-pixel hit radius: plot width 1160.
    Editor e ({ { 0, 0, true }, { 0.5, 0.5, false }, { 1, 1, true } }, CurveEditor::Linear, 1240, 360);
    // The pixel of the middle point, 620. The minimum distance of 0.02 is 0.02 * 1160 = 23.2
    // pixels here, which leaves a zone where a click misses the point and still may not add one.
    const float sx = 0.5f * 1160.0f + 40.0f;

    // Pixel 635 is x = 595 / 1160, about 0.513, which is 0.013 from the point and too close.
    e.down ((int) sx + 15, 180 - 4); // x about 0.513, on the curve, 15 pixels from the point
    EXPECT_EQ (e.count(), 3u);
    EXPECT_EQ (e.editor.getDragIndex(), -1);
    EXPECT_EQ (e.changes, 0);

    // Pixel 650 is about 0.026 away, so a point is added. It goes between the middle and the last
    // point and gets index 2, because the list stays sorted by x.
    e.down ((int) sx + 30, 180 - 7); // x about 0.526
    EXPECT_EQ (e.count(), 4u);
    EXPECT_EQ (e.editor.getDragIndex(), 2);
}

TEST (CurveEditorMouse, DragsStopShortOfNeighboursAndEnds)
{
    Editor e ({ { 0, 0, true }, { 0.3, 0.3, false }, { 0.6, 0.6, false }, { 1, 1, true } }, CurveEditor::Linear);

    e.down (160, 236); // point 1 at (160, 236)
    ASSERT_EQ (e.editor.getDragIndex(), 1);
    // The mouse asks for x = 1.075 and y above 1. The point stops 0.01 before its right neighbour,
    // at 0.59, and at y = 1, so a drag cannot change the order of the points.
    e.drag (470, 20);
    EXPECT_EQ (e.point (1).x, e.point (2).x - 0.01f);
    EXPECT_EQ (e.point (1).y, 1.0f);
    e.drag (0, 400);
    EXPECT_EQ (e.point (1).x, 0.0f + 0.01f);
    EXPECT_EQ (e.point (1).y, 0.0f);
    e.up (0, 400);

    // Movable ends, possible after loading a tree.
    Editor ends ({ { 0.2, 0.2, false }, { 0.8, 0.8, false } }, CurveEditor::Linear);
    // A first or last point that is not fixed has no neighbour on one side. It is held 0.01 away
    // from the plot's edge instead, which gives the limits 0.01 and 0.99.
    ends.down (120, 264);
    ASSERT_EQ (ends.editor.getDragIndex(), 0);
    ends.drag (0, 264);
    EXPECT_EQ (ends.point (0).x, 0.01f);
    ends.up (0, 264);
    ends.down (360, 96);
    ASSERT_EQ (ends.editor.getDragIndex(), 1);
    ends.drag (479, 96);
    EXPECT_EQ (ends.point (1).x, 0.99f);
}

TEST (CurveEditorMouse, FixedPointsMoveOnlyVerticallyAndSurviveDoubleClicks)
{
    Editor e ({ { 0, 0, true }, { 0.5, 0.5, false }, { 1, 1, true } });

    e.down (40, 320);
    ASSERT_EQ (e.editor.getDragIndex(), 0);
    // The drag asks for x = 0.4, but a fixed point takes over just the height, (320 - 110) / 280 =
    // 0.75. The curve thus keeps its end at x = 0.
    e.drag (200, 110);
    EXPECT_EQ (e.point (0).x, 0.0f);
    EXPECT_EQ (e.point (0).y, 0.75f);
    e.up (200, 110);

    // This hits the fixed point at its new height; it must stay, since removing it would leave the
    // curve without its end.
    e.doubleClick (40, 110);
    EXPECT_EQ (e.count(), 3u);
    EXPECT_EQ (e.editor.getHoverIndex(), -1);

    const int before = e.changes;
    e.doubleClick (100, 100); // empty space
    EXPECT_EQ (e.count(), 3u);
    EXPECT_EQ (e.changes, before);

    e.doubleClick (240, 180); // the movable point goes
    ASSERT_EQ (e.count(), 2u);
    EXPECT_EQ (e.changes, before + 1);
    EXPECT_TRUE (e.point (0).isFixed && e.point (1).isFixed);
}

TEST (CurveEditorMouse, IgnoresInputWithoutAPlotOrWhenReadOnly)
{
    // With a margin of 40 on both sides a width of 60 or a height of 80 leaves no plot. Converting
    // a pixel would then divide by zero or a negative size, so the events have to be dropped
    // before that.
    for (const auto& size : { std::pair<int, int> { 60, 360 }, std::pair<int, int> { 480, 80 }, std::pair<int, int> { 0, 0 } })
    {
        Editor e ({}, CurveEditor::Smooth, size.first, size.second);
        for (int x : { 0, 20, 40, 59 })
        {
            e.down (x, 30);
            e.drag (x + 5, 10);
            e.doubleClick (x, 30);
        }
        EXPECT_EQ (e.count(), 2u);
        EXPECT_EQ (e.changes, 0);
        EXPECT_EQ (e.point (0).x, 0.0f);
        EXPECT_EQ (e.point (1).y, 1.0f);
    }

    Editor e ({ identity[0], identity[1] });
    // Read-only mode has to stop the press itself: with no drag index set, the drag that follows
    // has no effect either.
    e.editor.readOnly = true;
    e.editor.setSize (480, 360);
    e.down (20, 340); // on the first point with the 10-pixel margin
    e.drag (200, 100);
    EXPECT_EQ (e.editor.getDragIndex(), -1);
    EXPECT_EQ (e.changes, 0);
}

TEST (CurveEditorMouse, HoverFollowsTheFirstPointInIndexOrder)
{
    Editor e ({ { 0, 0, true }, { 0.01, 0.01, false }, { 1, 1, true } });
    // Point 0 is at (40, 320) and point 1 at (44, 317.2), so the mouse is about 3.6 pixels from
    // the first and 1.3 from the second. Both are within reach, and the search stops at the first
    // hit.
    e.editor.mouseMove (pointerAt (e.editor, 43.0f, 318.0f));
    EXPECT_EQ (e.editor.getHoverIndex(), 0); // nearer to point 1, but point 0 comes first
    e.editor.mouseMove (pointerAt (e.editor, 200.0f, 100.0f));
    EXPECT_EQ (e.editor.getHoverIndex(), -1);
    e.editor.mouseMove (pointerAt (e.editor, 440.0f, 40.0f));
    EXPECT_EQ (e.editor.getHoverIndex(), 2);
    e.editor.mouseExit (pointerAt (e.editor, 500.0f, 40.0f));
    EXPECT_EQ (e.editor.getHoverIndex(), -1);
}

//==============================================================================
TEST (CurveEditorEdits, FlipsAndMirrors)
{
    Editor e ({ { 0.2, 0.1, false }, { 0.5, 0.7, false }, { 1, 1, true } }, CurveEditor::Linear);

    // Mirroring x reverses the order, so the points are also put back into ascending x: (1, 1)
    // becomes (0, 1) at index 0 and (0.2, 0.1) becomes (0.8, 0.1) at index 2.
    e.editor.flipX();
    ASSERT_EQ (e.count(), 3u);
    EXPECT_EQ (e.point (0).x, 0.0f);
    EXPECT_EQ (e.point (0).y, 1.0f);
    EXPECT_EQ (e.point (1).x, 0.5f);
    EXPECT_EQ (e.point (2).x, 1.0f - 0.2f);
    EXPECT_EQ (e.point (2).y, 0.1f);
    EXPECT_TRUE (e.point (0).isFixed);
    EXPECT_FALSE (e.point (1).isFixed);
    // This point was movable before the flip. The flip leaves both ends fixed, whatever they were.
    EXPECT_TRUE (e.point (2).isFixed);
    EXPECT_EQ (e.changes, 1);

    e.editor.flipY();
    EXPECT_EQ (e.point (0).y, 0.0f);
    EXPECT_EQ (e.point (1).y, 1.0f - 0.7f);
    // At the x of a point the curve returns that point's y exactly.
    EXPECT_EQ (e.editor.evaluate (0.5f), 1.0f - 0.7f);
    EXPECT_EQ (e.changes, 2);

    // Setting the mode it already has is not a change and calls nothing; the switch to Smooth that
    // follows calls once.
    e.editor.setInterpolationMode (CurveEditor::Linear);
    EXPECT_EQ (e.changes, 2);
    e.editor.setInterpolationMode (CurveEditor::Smooth);
    EXPECT_EQ (e.changes, 3);

    // copyFrom mirrors points and mode without calling onChange.
    Editor mirror;
    mirror.editor.copyFrom (e.editor);
    EXPECT_EQ (mirror.changes, 0);
    EXPECT_EQ (mirror.editor.getInterpolationMode(), CurveEditor::Smooth);
    ASSERT_EQ (mirror.count(), 3u);
    EXPECT_EQ (mirror.editor.evaluate (0.3f), e.editor.evaluate (0.3f));
    // Copying an editor onto itself must not clear the points before they are read.
    mirror.editor.copyFrom (mirror.editor);
    EXPECT_EQ (mirror.count(), 3u);
}

//==============================================================================
TEST (CurveEditorTree, RoundTrips)
{
    Editor e ({ { 0, 0.25, true }, { 0.3, 0.8, false }, { 1, 0.5, true } }, CurveEditor::Linear);

    const auto tree = e.editor.toValueTree();
    EXPECT_TRUE (tree.hasType ("CurveEditor"));
    EXPECT_TRUE (tree["interpolationMode"].isInt());
    EXPECT_EQ ((int) tree["interpolationMode"], 0);
    ASSERT_EQ (tree.getNumChildren(), 3);
    const auto middle = tree.getChild (1);
    EXPECT_TRUE (middle["x"].isDouble());
    EXPECT_TRUE (middle["isFixed"].isBool());
    // The tree holds the float widened to double and not the original 0.3. Going back to float
    // loses nothing, which is why the round trip below can be an equal tree.
    EXPECT_EQ ((double) middle["x"], (double) 0.3f);

    Editor copy;
    copy.editor.loadFromValueTree (tree);
    EXPECT_EQ (copy.changes, 1);
    EXPECT_TRUE (copy.editor.toValueTree().isEquivalentTo (tree));

    // Loading calls onChange even when nothing changed; another type is ignored.
    copy.editor.loadFromValueTree (tree);
    EXPECT_EQ (copy.changes, 2);
    copy.editor.loadFromValueTree (juce::ValueTree ("CurveConfig"));
    EXPECT_EQ (copy.changes, 2);

    // Without "interpolationMode" the mode is Smooth.
    auto noMode = tree.createCopy();
    // Done on a deep copy, because assigning a ValueTree shares the same node and would change the
    // original as well.
    noMode.removeProperty ("interpolationMode", nullptr);
    // The editor was in Linear mode until now, so Smooth shows that a missing property resets the
    // mode and does not keep the old one.
    copy.editor.loadFromValueTree (noMode);
    EXPECT_EQ (copy.editor.getInterpolationMode(), CurveEditor::Smooth);
}

TEST (CurveEditorTree, FewerThanTwoUsablePointsKeepThePoints)
{
    Editor e ({ { 0, 0.25, true }, { 0.3, 0.8, false }, { 1, 0.5, true } }, CurveEditor::Smooth);
    const auto pointsNow = [&e]
    {
        std::vector<float> values;
        for (const auto& p : e.editor.getPoints())
            values.insert (values.end(), { p.x, p.y, p.isFixed ? 1.0f : 0.0f });
        return values;
    };
    const auto before = pointsNow();

    // The mode and the points are handled separately: a tree with a single point still switches
    // the mode to Linear, while the old points stay.
    e.editor.loadFromValueTree (curveTree ({ { 0.5, 0.5, false } }, CurveEditor::Linear));
    EXPECT_EQ (e.editor.getInterpolationMode(), CurveEditor::Linear);
    EXPECT_EQ (pointsNow(), before);

    // Only usable "Point" children count: another child or a point that cannot be drawn does
    // not make one point a curve.
    auto mixed = curveTree ({ { 0.5, 0.9, false } }, CurveEditor::Smooth);
    mixed.appendChild (juce::ValueTree ("Other"), nullptr);
    auto unusable = curveTree ({ { 0.5, 0.9, false }, { NAN, 0.2, false } }, CurveEditor::Smooth);
    // Both trees have two children but one usable point, so counting children would accept them.
    // The check function and the loader have to agree on this.
    for (const auto& tree : { mixed, unusable })
    {
        EXPECT_FALSE (CurveEditor::holdsUsableCurve (tree));
        e.editor.loadFromValueTree (tree);
        EXPECT_EQ (pointsNow(), before) << tree.toXmlString();
    }
    EXPECT_TRUE (CurveEditor::holdsUsableCurve (e.editor.toValueTree()));
    EXPECT_FALSE (CurveEditor::holdsUsableCurve (juce::ValueTree ("CurveConfig")));

    // A point without properties reads as (0, 0), movable.
    juce::ValueTree bare ("CurveEditor");
    // Two points at the same place count as a curve, since their coordinates are finite;
    // duplicates are no reason to refuse a tree.
    bare.appendChild (juce::ValueTree ("Point"), nullptr);
    bare.appendChild (juce::ValueTree ("Point"), nullptr);
    e.editor.loadFromValueTree (bare);
    ASSERT_EQ (e.count(), 2u);
    EXPECT_EQ (e.point (1).x, 0.0f);
    EXPECT_FALSE (e.point (1).isFixed);
}

TEST (CurveEditorTree, HostileTreesStayDrawableAndFinite)
{
    // Non-finite coordinates are dropped, the rest sorted (stably) by x, x clamped to 0..1.
    Editor e ({ { 1, 1, true }, { NAN, 0.5, false }, { 0.4, INFINITY, false }, { 0.5, 0.2, false },
                { -2.0, 0.3, true }, { 0.5, 0.7, false }, { 7.0, 0.9, true } },
              CurveEditor::Linear);
    // Seven points go in and the two with NaN or infinity drop out. An x of -2 becomes 0 and one
    // of 7 becomes 1, which creates a second pair with equal x besides the one at 0.5.
    ASSERT_EQ (e.count(), 5u);
    const float xs[] = { 0.0f, 0.5f, 0.5f, 1.0f, 1.0f };
    const float ys[] = { 0.3f, 0.2f, 0.7f, 1.0f, 0.9f };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (e.point (i).x, xs[i]) << i;
        EXPECT_EQ (e.point (i).y, ys[i]) << i;
    }

    // Duplicate x: the zero-width segment gives its left y instead of 0/0.
    for (int mode : { CurveEditor::Linear, CurveEditor::Smooth })
    {
        e.editor.setInterpolationMode (mode);
        // Samples at steps of 1 / 256 hit 0.5 and 1 exactly, where the zero-width segments lie.
        for (int i = 0; i <= 256; ++i)
            EXPECT_TRUE (std::isfinite (e.editor.evaluate ((float) i / 256.0f))) << mode << " " << i;
    }
    e.editor.setInterpolationMode (CurveEditor::Linear);
    // Where two points share an x, the one earlier in the list decides: 0.2 and not 0.7 at 0.5,
    // and 1.0 and not 0.9 at the end.
    EXPECT_EQ (e.editor.evaluate (0.5f), 0.2f);
    EXPECT_EQ (e.editor.evaluate (1.0f), 1.0f);

    // 10 000 points: the first 256 are kept.
    juce::ValueTree many ("CurveEditor");
    for (int i = 0; i < 10000; ++i)
    {
        juce::ValueTree point ("Point");
        // The x values fall from 1 as i grows, so the order in the tree is the reverse of the
        // sorted one and shows which happens first, the cut or the sort.
        point.setProperty ("x", 1.0 - i / 10000.0, nullptr);
        point.setProperty ("y", 0.5, nullptr);
        many.appendChild (point, nullptr);
    }
    e.editor.loadFromValueTree (many);
    ASSERT_EQ (e.count(), (size_t) CurveEditor::maxLoadedPoints);
    // The cut comes before the sort: children 0 to 255 remain, from 1.0 down to 0.9745. Sorting
    // first would have kept the smallest values, starting at 0.0001.
    EXPECT_EQ (e.point (0).x, (float) (1.0 - 255 / 10000.0));
    EXPECT_EQ (e.point (255).x, 1.0f);

    // Text and other non-numbers read as 0.
    auto words = curveTree ({ { 0, 0, true }, { 1, 1, true } }, CurveEditor::Smooth);
    // Both points now sit at x = 0, so evaluating at 0.5 is beyond the last point and must still
    // give a finite number.
    words.getChild (1).setProperty ("x", "far right", nullptr);
    e.editor.loadFromValueTree (words);
    ASSERT_EQ (e.count(), 2u);
    EXPECT_TRUE (std::isfinite (e.editor.evaluate (0.5f)));
}
