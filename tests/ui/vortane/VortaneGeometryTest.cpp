/*
 * Checks the geometry behind the vortane editor: how a point is snapped to the grid, limited to
 * the ring, scaled for display, turned with a playing voice and matched to what lies under the
 * pointer. Each test gets a fresh unit and a full editor built on it, changes either one directly
 * and then asks the editor for a result. Changes made to the unit after the editor was built show
 * in the next query.
 */
#include "VortaneTestSupport.h"

#include <gtest/gtest.h>

namespace vortanegeometrytest
{
using vortanetest::polar;
constexpr float pi = juce::MathConstants<float>::pi;

struct VortaneGeometry : ::testing::Test
{
    // The editor is constructed from the unit, so the unit has to stay declared first; it is then
    // also destroyed last.
    VortaneData unit;
    VortaneEditorComponent editor { unit, false };
};

TEST_F (VortaneGeometry, PolarSnapFollowsTheGridRotationAndWrapsTheLastSpoke)
{
    editor.setGridEnabled (true);

    // Spoke 16 (an angle just below a full turn) is spoke 0; the ring is rounded half away.
    auto snapped = editor.snapToGrid (VortanePoint::fromPolar (0.5f, 2.0f * pi - 0.01f));
    // Spoke 0 may come back as an angle just above 0 or just below a full turn, so the upper half
    // is shifted down by 2 pi before comparing with 0.
    EXPECT_NEAR (VortanePoint::angle (snapped) < pi ? VortanePoint::angle (snapped)
                                                    : VortanePoint::angle (snapped) - 2.0f * pi, 0.0f, 1.0e-4f);
    // Rings lie 0.0503125 apart, starting at 0.12: (0.5 - 0.12) / 0.0503125 is about 7.55, which
    // rounds to ring 8 at 0.5225. Sixteen steps reach the outer edge, 0.925.
    EXPECT_NEAR (VortanePoint::radius (snapped), 0.12f + 8.0f * 0.0503125f, 1.0e-4f);

    // Spokes are pi / 8 apart, so this turns the grid by half a step, and a snap that ignored it
    // would miss by the largest possible amount.
    unit.manualGridRotation = pi / 16.0f;
    for (const auto angle : { 0.3f, 1.0f, 3.5f, 6.2f })
    {
        snapped = editor.snapToGrid (VortanePoint::fromPolar (0.7f, angle));
        const auto steps = (VortanePoint::angle (snapped) - pi / 16.0f) / (pi / 8.0f);
        EXPECT_NEAR (steps, std::round (steps), 1.0e-3f) << angle;
        // The nearest spoke is at most half a step away. The remainder measures the difference the
        // short way round, so a pair on either side of angle 0 still compares correctly.
        EXPECT_LT (std::abs (std::remainder (VortanePoint::angle (snapped) - angle, 2.0f * pi)), pi / 16.0f + 1.0e-4f);
    }

    // Rings stop at the band's edges.
    EXPECT_NEAR (VortanePoint::radius (VortaneEditorComponent::snapToPolarGrid (VortanePoint::fromPolar (0.99f, 1.0f))),
                 0.925f, 1.0e-4f);

    // Without the grid the point comes back untouched, hence the exact comparison.
    editor.setGridEnabled (false);
    const VortanePoint free (0.61f, 0.37f);
    EXPECT_EQ (editor.snapToGrid (free).x, free.x);
}

TEST_F (VortaneGeometry, RingClampKeepsStoredPointsInTheUsableBand)
{
    // The centre has no direction to be pushed along, and the result lies on the positive x side.
    // Coordinates use half the polar radius, so the inner limit 0.12 becomes 0.5 + 0.06.
    const auto centre = VortaneEditorComponent::clampToRing ({ 0.5f, 0.5f });
    EXPECT_FLOAT_EQ (centre.x, 0.56f);
    EXPECT_FLOAT_EQ (centre.y, 0.5f);

    // Only 0.03 from the centre, so the point is pushed out to 0.06 along its own direction and x
    // stays put.
    const auto inner = VortaneEditorComponent::clampToRing ({ 0.5f, 0.53f });
    EXPECT_NEAR (inner.y, 0.56f, 1.0e-5f);
    EXPECT_NEAR (inner.x, 0.5f, 1.0e-5f);

    // The outer limit 0.925 is 0.4625 in coordinates, so a distance of 0.49 is cut back to that.
    const auto outer = VortaneEditorComponent::clampToRing ({ 0.99f, 0.5f });
    EXPECT_NEAR (outer.x, 0.9625f, 1.0e-5f);

    const VortanePoint inside (0.7f, 0.6f);
    EXPECT_EQ (VortaneEditorComponent::clampToRing (inside).x, inside.x);
}

TEST_F (VortaneGeometry, PathsOnlyRunClockwise)
{
    const auto at = [] (float r, float a) { return VortanePoint::fromPolar (r, a); };
    struct Case
    {
        VortanePoint a, b;
        bool allowed;
        const char* what;
    };
    // Angles grow clockwise, and the step is judged on the wrapped difference: from 6.1 to 0.2 is
    // about 0.38 forward, not 5.9 back. An equal angle passes only if the radius changes.
    const Case cases[] = {
        { at (0.5f, 1.0f), at (0.5f, 1.5f), true, "a little clockwise" },
        { at (0.5f, 1.0f), at (0.5f, 0.5f), false, "counter-clockwise" },
        { at (0.5f, 1.0f), at (0.8f, 1.0f), true, "purely radial" },
        { at (0.5f, 1.0f), at (0.5f, 1.0f + pi + 0.2f), false, "more than half a turn" },
        { at (0.5f, 1.0f), at (0.5f, 1.0f), false, "the same point" },
        { at (0.5f, 6.1f), at (0.5f, 0.2f), true, "clockwise across the top" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VortaneEditorComponent::isClockwiseStep (c.a, c.b), c.allowed) << c.what;
}

TEST_F (VortaneGeometry, DisplayTransformIsTheOnePointFormOfThePathTransform)
{
    VortanePath path;
    for (const auto& p : { VortanePoint::fromPolar (0.2f, 0.3f), VortanePoint::fromPolar (0.45f, 1.3f),
                           VortanePoint::fromPolar (0.7f, 2.5f), VortanePoint::fromPolar (0.9f, 4.0f) })
        path.appendPoint (p);

    for (const auto [scale, bias] : { std::pair { 1.5f, 0.3f }, std::pair { 0.5f, -0.4f }, std::pair { 1.0f, 0.0f } })
    {
        // The editor takes scale and bias from the unit while the path transform gets them as
        // arguments, so both sides must be given the same pair.
        unit.setScale (scale);
        unit.setBias (bias);
        const auto expected = path.withScaleAndBias (scale, bias);
        for (int i = 0; i < path.getPointCount(); ++i)
        {
            const auto shown = editor.toDisplayPoint (path.getPoint (i));
            EXPECT_NEAR (shown.x, expected.getPoint (i).x, 1.0e-4f) << scale << " " << bias << " " << i;
            EXPECT_NEAR (shown.y, expected.getPoint (i).y, 1.0e-4f);
        }
    }

    // Inside the displayed band the inverse gives the stored point back.
    unit.setScale (0.5f);
    unit.setBias (0.25f);
    const auto stored = VortanePoint::fromPolar (0.5f, 2.0f);
    const auto back = editor.fromDisplayPoint (editor.toDisplayPoint (stored));
    EXPECT_NEAR (back.x, stored.x, 1.0e-4f);
    EXPECT_NEAR (back.y, stored.y, 1.0e-4f);
}

TEST_F (VortaneGeometry, DiscSquareKeepsItsMarginsAndTheFullEditorsMinimum)
{
    // A 400 by 400 area less a margin of 10 on each side.
    EXPECT_EQ (editor.getDiscSquare(), juce::Rectangle<float> (10.0f, 10.0f, 380.0f, 380.0f));

    // 150 - 20 would leave 130, so the full editor's minimum side of 200 takes over.
    editor.setSize (150, 150);
    EXPECT_EQ (editor.getDiscSquare().getWidth(), 200.0f);

    // A thumbnail has margins of 5 and is not held to that minimum: 150 - 10 = 140.
    VortaneEditorComponent thumbnail (unit, true);
    thumbnail.setSize (150, 150);
    EXPECT_EQ (thumbnail.getDiscSquare(), juce::Rectangle<float> (5.0f, 5.0f, 140.0f, 140.0f));

    // The shorter side sets the size and the square is centred along the longer one: (300 - 140) /
    // 2 = 80.
    thumbnail.setSize (300, 150);
    EXPECT_EQ (thumbnail.getDiscSquare(), juce::Rectangle<float> (80.0f, 5.0f, 140.0f, 140.0f));

    VortaneLayoutMetrics metrics;
    metrics.padding = 20.0f;
    editor.setSize (400, 400);
    editor.setLayoutMetrics (metrics);
    EXPECT_EQ (editor.getDiscSquare(), juce::Rectangle<float> (20.0f, 20.0f, 360.0f, 360.0f));
}

TEST_F (VortaneGeometry, HitTestPriorities)
{
    using H = VortaneEditorComponent;
    const auto c = editor.getDiscSquare().getCentre();

    // A point right by the centre still leaves the centre to tap creation.
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.12f, 0.0f));
    EXPECT_EQ (editor.findHit (c + juce::Point<float> (0.0f, -15.0f)).kind, H::Centre);
    unit.attackPath.clear();

    // Two taps near the pointer: the earlier one.
    unit.addTap ({ 1.0f, 1.0f, {} });
    unit.addTap ({ 1.03f, 1.0f, {} });
    // The pointer is exactly on the second tap's angle, yet index 0 is expected: order in the list
    // decides here, not distance.
    auto hit = editor.findHit (polar (editor, 1.0f, 1.03f));
    EXPECT_EQ (hit.kind, H::Tap);
    EXPECT_EQ (hit.index, 0);
    unit.clearTaps();

    // An attack and a release point at the same distance: the attack point.
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 1.0f));
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 2.0f));
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.6f, 1.0f));
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.6f, 2.0f));
    hit = editor.findHit (polar (editor, 0.55f, 1.0f));
    EXPECT_EQ (hit.kind, H::Point);
    EXPECT_EQ (hit.path, 0);
    EXPECT_EQ (hit.index, 0);
    // The pointer is 0.01 from the release point in radius but 0.09 from the attack point. Path 1
    // is the release path.
    hit = editor.findHit (polar (editor, 0.59f, 2.0f));
    EXPECT_EQ (hit.path, 1);
    EXPECT_EQ (hit.index, 1);

    // Between the points lies the attack segment; away from every path, the band and the rim.
    const auto middle = editor.unitToPixel (unit.attackPath.sampleAt (0.5f));
    hit = editor.findHit (middle);
    EXPECT_EQ (hit.kind, H::Segment);
    EXPECT_EQ (hit.path, 0);
    EXPECT_EQ (hit.index, 0);
    EXPECT_NEAR (hit.t, 0.5f, 0.11f);

    EXPECT_EQ (editor.findHit (polar (editor, 0.5f, 4.0f)).kind, H::Disc);
    // 0.96 is past the band's outer edge at 0.925 but still on the rim, while 0.1 below is inside
    // the inner edge yet too far out to count as the centre.
    EXPECT_EQ (editor.findHit (polar (editor, 0.96f, 4.0f)).kind, H::Rim);
    EXPECT_EQ (editor.findHit (polar (editor, 1.1f, 4.0f)).kind, H::None);
    EXPECT_EQ (editor.findHit (polar (editor, 0.1f, 4.0f)).kind, H::None);
}

TEST_F (VortaneGeometry, PlayingVoiceRotatesLongPathsButNotALonePoint)
{
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 1.0f));
    VortaneVoiceRecord voice;
    voice.rotationAngle = 0.8f;
    voice.isRotationActive = true;
    editor.setVoiceDisplay (&voice, true);

    // One point is shown, and hit, where it is stored.
    EXPECT_EQ (editor.findHit (polar (editor, 0.5f, 1.0f)).kind, VortaneEditorComponent::Point);

    // The second point makes the path long enough to turn with the voice. The rotation is
    // subtracted from the stored angle, so 2.0 is shown at 1.2.
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 2.0f));
    EXPECT_FLOAT_EQ (editor.displayRotation (0), 0.8f);
    const auto shown = editor.displayedPointPixel (0, 1);
    const auto expected = polar (editor, 0.5f, 2.0f - 0.8f);
    EXPECT_NEAR (shown.x, expected.x, 0.05f);
    EXPECT_NEAR (shown.y, expected.y, 0.05f);

    // Static mode holds the rotation at 0 even though the voice is still set.
    editor.setStaticMode (true);
    EXPECT_EQ (editor.displayRotation (0), 0.0f);
    editor.setVoiceDisplay (nullptr, false);
    editor.setStaticMode (false);
    EXPECT_EQ (editor.displayRotation (1), 0.0f);
}
} // namespace
