/*
 * Checks how a path stores its points and what it derives from them: the sampled outline,
 * interpolated positions and the winding around the square's centre. Each test builds its own
 * paths, edits them through the point and closure calls, then reads the derived data back, so no
 * state passes between tests. Refused edits are checked by comparing revision numbers taken before
 * and after. Outline tests rely on fixed sample counts, which differ for open paths, full loops
 * and loops that close on an inner point.
 */
#include "VortaneTestPaths.h"

#include <gtest/gtest.h>

using namespace vortanetest;

namespace
{
    constexpr float tol = 1e-4f;

    // Compares coordinates only; the cached radius and angle are not looked at, so a stale polar
    // form would pass here.
    void expectNear (const VortanePoint& actual, const VortanePoint& expected, float tolerance = tol)
    {
        EXPECT_NEAR (actual.x, expected.x, tolerance);
        EXPECT_NEAR (actual.y, expected.y, tolerance);
    }

    // The pair does not own the samples, so callers keep the path alive and read them before the
    // next edit.
    std::pair<const VortanePoint*, int> outlineOf (const VortanePath& path)
    {
        int count = 0;
        const auto* samples = path.getOutline (count);
        return { samples, count };
    }
}

TEST (VortanePoint, ClampsCoordinatesAndKeepsThePolarFormGivenToFromPolar)
{
    const VortanePoint clamped (1.5f, -0.2f);
    EXPECT_EQ (clamped.x, 1.0f);
    EXPECT_EQ (clamped.y, 0.0f);

    // Radius 1.2 at angle 0 would put y at 0.5 - 0.6 = -0.1, which clamps to 0. The cached radius
    // keeps the 1.2 it was given, while the radius computed from the clamped coordinates is 1.0.
    const auto polar = VortanePoint::fromPolar (1.2f, 0.0f);
    EXPECT_NEAR (polar.x, 0.5f, 1e-6f);
    EXPECT_EQ (polar.y, 0.0f);
    EXPECT_EQ (polar.cachedRadius, 1.2f);
    EXPECT_NEAR (VortanePoint::radius (polar), 1.0f, 1e-6f);

    // A default point sits in the corner (0, 0), not at the centre. Its distance to the centre is
    // sqrt(0.5), doubled to sqrt(2), and its angle is seven eighths of a turn.
    const VortanePoint zero;
    EXPECT_EQ (zero.x, 0.0f);
    EXPECT_NEAR (zero.cachedRadius, std::sqrt (2.0f), 1e-6f);
    EXPECT_NEAR (zero.cachedAngle, 7.0f * pi / 4.0f, 1e-6f);
    // The polar values a default point starts with must equal the computed ones exactly, hence no
    // tolerance.
    auto recomputed = zero;
    recomputed.updatePolar();
    EXPECT_EQ (recomputed.cachedRadius, zero.cachedRadius);
    EXPECT_EQ (recomputed.cachedAngle, zero.cachedAngle);

    // Angle 0 points to smaller y, pi/2 to larger x.
    EXPECT_NEAR (VortanePoint (0.5f, 0.25f).cachedAngle, 0.0f, 1e-6f);
    EXPECT_NEAR (VortanePoint (0.75f, 0.5f).cachedAngle, pi / 2.0f, 1e-6f);
    EXPECT_NEAR (VortanePoint (0.25f, 0.5f).cachedAngle, 3.0f * pi / 2.0f, 1e-6f);
}

TEST (VortanePath, FullPathRefusesMorePointsWithoutChangingItsRevision)
{
    VortanePath path;

    for (int i = 0; i < VortanePath::maxPoints; ++i)
        ASSERT_TRUE (path.appendPoint (VortanePoint (0.5f, (float) i / 256.0f)));

    // Taken once the path is full, so any later difference could only come from the refused calls.
    const auto revision = path.getRevision();
    EXPECT_FALSE (path.appendPoint (VortanePoint (0.1f, 0.1f)));
    EXPECT_FALSE (path.insertPoint (0, VortanePoint (0.1f, 0.1f)));
    EXPECT_EQ (path.getRevision(), revision);
    EXPECT_EQ (path.getPointCount(), VortanePath::maxPoints);
}

TEST (VortanePath, RefusesIndicesOutOfRange)
{
    auto path = pathOf ({ { 0.2f, 0.2f }, { 0.8f, 0.2f } });
    const auto revision = path.getRevision();

    EXPECT_FALSE (path.setPoint (2, VortanePoint (0.5f, 0.5f)));
    EXPECT_FALSE (path.setPoint (-1, VortanePoint (0.5f, 0.5f)));
    EXPECT_FALSE (path.removePoint (2));
    EXPECT_FALSE (path.insertPoint (3, VortanePoint (0.5f, 0.5f)));
    EXPECT_FALSE (path.insertPoint (-1, VortanePoint (0.5f, 0.5f)));
    EXPECT_EQ (path.getRevision(), revision);
    EXPECT_EQ (path.getPointCount(), 2);
    EXPECT_EQ (path.getPoint (5).x, 0.0f);

    // An index equal to the point count is a valid insertion and appends; one more is refused
    // above.
    EXPECT_TRUE (path.insertPoint (2, VortanePoint (0.5f, 0.9f)));
    EXPECT_EQ (path.getPoint (2).y, 0.9f);
    EXPECT_NE (path.getRevision(), revision);
}

TEST (VortanePath, RemovingPointsKeepsTheClosureConsistent)
{
    auto path = polarPath (5, 0.0f, 0.5f, 0.5f, 0.5f);
    path.closeAt (2);

    // Removing a point before the closure point shifts the closure index down, 2 to 1, so it still
    // names the same point. Removing one after it leaves the index alone, and removing the closure
    // point itself opens the path.
    path.removePoint (0);
    EXPECT_TRUE (path.isClosed());
    EXPECT_EQ (path.getClosureIndex(), 1);

    path.removePoint (3);
    EXPECT_EQ (path.getClosureIndex(), 1);

    // The outline is built for the closure it carries: the closing curve ends on point 1.
    auto [samples, count] = outlineOf (path);
    EXPECT_EQ (count, 230);
    expectNear (samples[count - 1], path.getPoint (1));

    path.removePoint (1);
    EXPECT_FALSE (path.isClosed());
    EXPECT_EQ (path.getClosureIndex(), -1);
    EXPECT_EQ (outlineOf (path).second, 200);
}

TEST (VortanePath, OutlineSampleCountsAndEndPoints)
{
    const auto open3 = pathOf ({ { 0.3f, 0.1f }, { 0.48f, 0.06f }, { 0.67f, 0.09f } });
    auto [openSamples, openCount] = outlineOf (open3);
    ASSERT_EQ (openCount, 200);
    expectNear (openSamples[0], open3.getPoint (0));
    expectNear (openSamples[199], open3.getPoint (2));

    auto loop = pathOf ({ { 0.5f, 0.2f }, { 0.8f, 0.5f }, { 0.5f, 0.8f }, { 0.2f, 0.5f } });
    loop.closeAt (-1);
    auto [loopSamples, loopCount] = outlineOf (loop);
    // A full loop repeats its first sample at the end, bit for bit, giving 200 + 1 samples.
    ASSERT_EQ (loopCount, 201);
    EXPECT_EQ (loopSamples[200].x, loopSamples[0].x);
    EXPECT_EQ (loopSamples[200].y, loopSamples[0].y);
    // The full loop has four segments: it reaches the last point three quarters along.
    expectNear (loop.sampleAt (0.75f), loop.getPoint (3));

    auto tail = pathOf ({ { 0.5f, 0.2f }, { 0.8f, 0.5f }, { 0.5f, 0.8f }, { 0.2f, 0.5f } });
    tail.closeAt (1);
    auto [tailSamples, tailCount] = outlineOf (tail);
    // Closing on an inner point adds 30 samples after the open outline's 200: sample 199 is still
    // the last point, and sample 229 reaches the closure point.
    ASSERT_EQ (tailCount, 230);
    expectNear (tailSamples[199], tail.getPoint (3));
    expectNear (tailSamples[229], tail.getPoint (1));

    // A closure index beyond the points is treated as a full loop.
    auto beyond = tail;
    beyond.closeAt (9);
    EXPECT_EQ (outlineOf (beyond).second, 201);

    const auto single = pathOf ({ { 0.2f, 0.3f } });
    // One point gives no outline, and its winding has a zero total angle with the
    // counter-clockwise flag set.
    EXPECT_EQ (outlineOf (single).second, 0);
    EXPECT_FALSE (single.getWinding().wrapsCentre);
    EXPECT_TRUE (single.getWinding().isCounterClockwise);
    EXPECT_EQ (single.getWinding().signedTotalAngle, 0.0f);
}

TEST (VortanePath, ClearedAndTreeReadPathsRebuildTheirOutlineOnDemand)
{
    auto path = pathOf ({ { 0.3f, 0.1f }, { 0.48f, 0.06f }, { 0.67f, 0.09f } });
    path.clear();
    EXPECT_EQ (path.getPointCount(), 0);
    EXPECT_EQ (outlineOf (path).second, 0);

    const auto read = VortanePath::fromValueTree (pathOf ({ { 0.3f, 0.1f }, { 0.6f, 0.1f }, { 0.8f, 0.3f } }).toValueTree());
    EXPECT_EQ (outlineOf (read).second, 200);
}

TEST (VortanePath, SamplingTwoPointsIsAStraightLineIgnoringClosure)
{
    auto path = pathOf ({ { 0.2f, 0.4f }, { 0.6f, 0.8f } });
    path.closeAt (-1);

    // A quarter of the way is (0.2 + 0.25 * 0.4, 0.4 + 0.25 * 0.4). Positions outside 0 to 1 clamp
    // to the end points, and an empty path yields the centre.
    expectNear (path.sampleAt (0.25f), VortanePoint (0.3f, 0.5f));
    expectNear (path.sampleAt (-3.0f), path.getPoint (0));
    expectNear (path.sampleAt (7.0f), path.getPoint (1));
    expectNear (VortanePath().sampleAt (0.3f), VortanePoint (0.5f, 0.5f));
}

TEST (VortanePath, SegmentInterpolationSurvivesCoincidentControlPoints)
{
    const VortanePoint p (0.3f, 0.3f);
    const VortanePoint q (0.7f, 0.4f);

    // The curve runs from the second control point to the third, so with both at p every t must
    // give p. The finite check comes first because zero distances between control points can turn
    // a division into NaN.
    for (float t : { 0.0f, 0.5f, 1.0f })
    {
        const auto s = interpolatePathSegment (p, p, p, q, t);
        EXPECT_TRUE (std::isfinite (s.x) && std::isfinite (s.y));
        expectNear (s, p);
    }

    expectNear (interpolatePathSegment (p, p, q, q, 1.0f), q);
}

TEST (VortanePath, WindingTable)
{
    // An eighth of a turn, so eight points span seven steps, or 315 degrees.
    const float q = pi / 4.0f;

    // The first point lies on the centre and has no direction of its own. Counted as angle 0, the
    // step to the second point at pi/2 gives a total of -pi/2.
    auto centreFirst = pathOf ({ { 0.5f, 0.5f }, { 0.75f, 0.5f } });

    auto closedRing = polarPath (8, 0.0f, q, 0.5f, 0.5f);
    closedRing.appendPoint (closedRing.getPoint (0));

    // 33 points make 32 steps of pi/8, which is 4 pi or two whole turns.
    auto outwardSpiral = polarPath (33, 0.0f, pi / 8.0f, 0.2f, 0.8f);
    auto inwardSpiral = polarPath (33, 0.0f, pi / 8.0f, 0.8f, 0.2f);

    struct Case
    {
        const char* name;
        VortanePath path;
        float signedTotal;
        bool wraps;
        int turns; // -1: a whole number of turns, where rounding decides
        bool counterClockwise;
        bool inward;
    };

    // Growing angles give a negative total and falling ones a positive total. The inward flag is
    // also expected for constant radii, and for the centre point case although its radius grows;
    // only the outward spiral clears it.
    const Case cases[] = {
        { "eight points, growing angle", polarPath (8, 0.0f, q, 0.5f, 0.5f), -7.0f * q, true, 0, false, true },
        { "eight points and the first again", closedRing, -2.0f * pi, true, -1, false, true },
        { "half a turn", polarPath (5, 0.0f, q, 0.5f, 0.5f), -pi, false, 0, false, true },
        { "falling angle", polarPath (5, 0.0f, -q, 0.5f, 0.5f), pi, false, 0, true, true },
        { "centre point counts as angle 0", centreFirst, -pi / 2.0f, false, 0, false, true },
        { "two turns outward", outwardSpiral, -4.0f * pi, true, -1, false, false },
        { "two turns inward", inwardSpiral, -4.0f * pi, true, -1, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& w = c.path.getWinding();
        EXPECT_NEAR (w.signedTotalAngle, c.signedTotal, 1e-4f);
        EXPECT_EQ (w.wrapsCentre, c.wraps);
        EXPECT_EQ (w.isCounterClockwise, c.counterClockwise);
        EXPECT_EQ (w.spiralsInward, c.inward);

        // At a whole number of turns a tiny rounding error can tip the count either way, so those
        // rows leave it unchecked.
        if (c.turns >= 0)
            EXPECT_EQ (w.turns, c.turns);
    }
}
