#include "VortaneTestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace vortanetest;

TEST (VortanePathQueries, RaySegmentMeetsOnlyCrossingSegments)
{
    const VortanePoint centre (0.5f, 0.5f);
    float radius = -1.0f;

    // Parallel, collinear and behind the origin: no meeting.
    EXPECT_FALSE (VortanePath::raySegmentRadius (centre, 0.0f, VortanePoint (0.6f, 0.2f), VortanePoint (0.6f, 0.4f), radius));
    EXPECT_FALSE (VortanePath::raySegmentRadius (centre, 0.0f, VortanePoint (0.5f, 0.2f), VortanePoint (0.5f, 0.4f), radius));
    EXPECT_FALSE (VortanePath::raySegmentRadius (centre, 0.0f, VortanePoint (0.4f, 0.8f), VortanePoint (0.6f, 0.8f), radius));
    EXPECT_FALSE (VortanePath::raySegmentRadius (centre, 0.0f, VortanePoint (0.6f, 0.3f), VortanePoint (0.8f, 0.3f), radius));
    EXPECT_EQ (radius, -1.0f);

    ASSERT_TRUE (VortanePath::raySegmentRadius (centre, 0.0f, VortanePoint (0.4f, 0.3f), VortanePoint (0.6f, 0.3f), radius));
    EXPECT_NEAR (radius, 0.4f, 1e-6f);

    // The radius is measured from the square's centre, not from the origin.
    ASSERT_TRUE (VortanePath::raySegmentRadius (VortanePoint (0.5f, 0.4f), pi / 2.0f,
                                                VortanePoint (0.8f, 0.3f), VortanePoint (0.8f, 0.5f), radius));
    EXPECT_NEAR (radius, 2.0f * std::sqrt (0.09f + 0.01f), 1e-5f);
}

TEST (VortanePathQueries, RayHitRules)
{
    struct Case
    {
        const char* name;
        std::function<VortanePath()> make;
        float theta;
        bool hits;
        float radius;
        float tolerance;
    };

    const Case cases[] = {
        { "closed circle around the centre, met once", [] { return circle (0.6f); }, 1.0f, true, 0.6f, 1e-3f },
        { "closed loop beside the centre keeps the farther crossing",
          [] { return loopBeside (0.5f, 0.25f, 0.1f, true); }, 0.0f, true, 0.7f, 0.01f },
        { "open path met twice keeps the nearer crossing",
          [] { return loopBeside (0.5f, 0.25f, 0.1f, false); }, 0.0f, true, 0.3f, 0.01f },
        { "ray missing the path", [] { return loopBeside (0.5f, 0.25f, 0.1f, true); }, pi, false, 0.0f, 0.0f },
        { "hit inside the inner limit reports the inner limit",
          [] { return pathOf ({ { 0.4f, 0.475f }, { 0.6f, 0.475f } }); }, 0.0f, true, VortanePath::INNER_RADIUS, 0.0f },
        { "hit beyond the outer limit reports the outer limit",
          [] { return pathOf ({ { 0.3f, 0.0f }, { 0.7f, 0.0f } }); }, 0.0f, true, VortanePath::OUTER_RADIUS, 0.0f },
        { "a single point is never met", [] { return pathOf ({ { 0.5f, 0.2f } }); }, 0.0f, false, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.make();
        float radius = -1.0f;
        VortanePoint point;
        ASSERT_EQ (path.intersectRay (c.theta, radius, &point), c.hits);

        if (! c.hits)
            continue;

        EXPECT_NEAR (radius, c.radius, c.tolerance);
        // The point lies on the ray at the reported radius.
        EXPECT_NEAR (VortanePoint::radius (point), radius, 1e-3f);
        EXPECT_NEAR (VortanePoint::angle (point), c.theta, 1e-3f);
    }
}

TEST (VortanePathQueries, SpiralTurnsSelectTheirCrossing)
{
    // Three outward turns from radius 0.2 to 0.85; the ray at 0.1 rad crosses each turn once.
    const auto outward = polarPath (49, 0.0f, pi / 8.0f, 0.2f, 0.85f);
    const auto& w = outward.getWinding();
    ASSERT_TRUE (w.wrapsCentre);
    ASSERT_FALSE (w.spiralsInward);

    auto expectedRadius = [] (float phi) { return 0.2f + 0.65f * phi / (6.0f * pi); };
    const float theta = 0.1f;

    struct Case
    {
        int turn;
        float phi;
    };

    for (const auto& c : { Case { 0, theta }, Case { 1, theta + 2 * pi }, Case { 2, theta + 4 * pi }, Case { 5, theta + 4 * pi }, Case { -3, theta } })
    {
        SCOPED_TRACE (c.turn);
        float radius = 0.0f;
        ASSERT_TRUE (outward.intersectRayOnTurn (theta, c.turn, w, radius));
        EXPECT_NEAR (radius, expectedRadius (c.phi), 0.01f);
    }

    // An inward spiral counts its turns from the outside in.
    const auto inward = polarPath (49, 0.0f, pi / 8.0f, 0.85f, 0.2f);
    ASSERT_TRUE (inward.getWinding().spiralsInward);
    float outer = 0.0f, inner = 0.0f;
    ASSERT_TRUE (inward.intersectRayOnTurn (theta, 0, inward.getWinding(), outer));
    ASSERT_TRUE (inward.intersectRayOnTurn (theta, 2, inward.getWinding(), inner));
    EXPECT_NEAR (outer, 0.85f - 0.65f * theta / (6.0f * pi), 0.01f);
    EXPECT_NEAR (inner, 0.85f - 0.65f * (theta + 4.0f * pi) / (6.0f * pi), 0.01f);

    // A path that does not wrap the centre falls back to the plain query.
    const auto arc = polarPath (4, 0.0f, 0.5f, 0.5f, 0.5f);
    float plain = 0.0f, onTurn = 0.0f;
    ASSERT_TRUE (arc.intersectRay (0.7f, plain));
    ASSERT_TRUE (arc.intersectRayOnTurn (0.7f, 3, arc.getWinding(), onTurn));
    EXPECT_EQ (plain, onTurn);
}

TEST (VortanePathQueries, RotatedQueriesReadTheTurnedOutline)
{
    // A loop above the centre turned by a quarter turn lies to the right of it.
    const auto loop = loopBeside (0.5f, 0.25f, 0.1f, true);
    float radius = 0.0f;
    VortanePoint point;

    EXPECT_FALSE (loop.intersectRayRotated (pi / 2.0f, 0.0f, radius));
    ASSERT_TRUE (loop.intersectRayRotated (pi / 2.0f, pi / 2.0f, radius, &point));
    EXPECT_NEAR (radius, 0.3f, 0.01f); // the innermost crossing, closed or not
    EXPECT_GT (point.x, 0.6f);

    const auto spiral = polarPath (49, 0.0f, pi / 8.0f, 0.2f, 0.85f);
    float unturned = 0.0f, turned = 0.0f;
    ASSERT_TRUE (spiral.intersectRayOnTurn (0.1f, 1, spiral.getWinding(), unturned));
    ASSERT_TRUE (spiral.intersectRayRotatedOnTurn (0.1f + 1.0f, 1.0f, 1, spiral.getWinding(), turned));
    EXPECT_NEAR (turned, unturned, 0.01f);
}

TEST (VortanePathQueries, ScaleAndBias)
{
    auto path = polarPath (2, 0.3f, 1.0f, normalisedToRadius (0.25f), normalisedToRadius (0.75f));
    path.closeAt (-1);

    const auto same = path.withScaleAndBias (1.0f, 0.0f);
    EXPECT_EQ (same.getRevision(), path.getRevision());
    EXPECT_EQ (same.getPoint (1).x, path.getPoint (1).x);

    const auto stretched = path.withScaleAndBias (2.0f, 0.0f);
    EXPECT_NEAR (VortanePoint::radius (stretched.getPoint (0)), VortanePath::INNER_RADIUS, 1e-4f);
    EXPECT_NEAR (VortanePoint::radius (stretched.getPoint (1)), VortanePath::OUTER_RADIUS, 1e-4f);
    EXPECT_NEAR (VortanePoint::angle (stretched.getPoint (1)), 1.3f, 1e-4f);
    EXPECT_TRUE (stretched.isClosed());
    EXPECT_EQ (stretched.getClosureIndex(), -1);
    EXPECT_NE (stretched.getRevision(), path.getRevision());

    // Positive bias lifts the middle, negative lowers it, the ends stay; the radius form agrees.
    const float middle = normalisedToRadius (0.5f);
    EXPECT_NEAR (VortanePath::applyScaleAndBiasToRadius (middle, 1.0f, 0.5f), normalisedToRadius (2.0f / 3.0f), 1e-5f);
    EXPECT_NEAR (VortanePath::applyScaleAndBiasToRadius (middle, 1.0f, -0.5f), normalisedToRadius (1.0f / 3.0f), 1e-5f);
    EXPECT_NEAR (VortanePath::applyScaleAndBiasToRadius (VortanePath::OUTER_RADIUS, 1.0f, 1.0f), VortanePath::OUTER_RADIUS, 1e-5f);
    EXPECT_NEAR (VortanePath::applyScaleAndBiasToRadius (0.0f, 1.0f, 1.0f), VortanePath::INNER_RADIUS, 1e-5f);

    auto mid = polarPath (2, 0.3f, 1.0f, middle, middle);
    EXPECT_NEAR (VortanePoint::radius (mid.withScaleAndBias (1.0f, 0.5f).getPoint (0)),
                 VortanePath::applyScaleAndBiasToRadius (middle, 1.0f, 0.5f), 1e-4f);
}

TEST (VortanePathQueries, ScaledToStartRadius)
{
    auto path = polarPath (3, 0.2f, 0.5f, normalisedToRadius (0.5f), normalisedToRadius (0.25f));
    path.closeAt (1);

    const auto scaled = path.scaledToStartRadius (normalisedToRadius (0.25f));
    EXPECT_NEAR (VortanePoint::radius (scaled.getPoint (0)), normalisedToRadius (0.25f), 1e-4f);
    EXPECT_NEAR (VortanePoint::radius (scaled.getPoint (2)), normalisedToRadius (0.125f), 1e-4f);
    EXPECT_NEAR (VortanePoint::angle (scaled.getPoint (2)), 1.2f, 1e-4f);
    EXPECT_TRUE (scaled.isClosed());
    EXPECT_EQ (scaled.getClosureIndex(), 1);
    int count = 0;
    scaled.getOutline (count);
    EXPECT_EQ (count, 230);

    // Far out, the radii are capped at the outer limit.
    EXPECT_NEAR (VortanePoint::radius (path.scaledToStartRadius (2.0f).getPoint (0)), VortanePath::OUTER_RADIUS, 1e-4f);

    // A first point at the inner limit cannot be scaled: the points come back unchanged.
    const auto atInner = polarPath (3, 0.2f, 0.5f, normalisedToRadius (0.0005f), normalisedToRadius (0.6f));
    const auto unchanged = atInner.scaledToStartRadius (0.7f);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (unchanged.getPoint (i).x, atInner.getPoint (i).x);
        EXPECT_EQ (unchanged.getPoint (i).y, atInner.getPoint (i).y);
    }

    EXPECT_EQ (VortanePath().scaledToStartRadius (0.5f).getPointCount(), 0);
}

namespace vortanepathqueriestest
{
/** A crossing of the ray from the centre as every segment's own test finds it, with the
    arithmetic of the segment test and no segment skipped. */
struct Crossing
{
    float t;
    VortanePoint point;
};

std::vector<Crossing> everyCrossing (const VortanePath& path, float theta)
{
    int count = 0;
    const auto* samples = path.getOutline (count);
    const float dx = std::sin (theta), dy = -std::cos (theta);
    std::vector<Crossing> found;

    for (int i = 0; i + 1 < count; ++i)
    {
        const float ex = samples[i + 1].x - samples[i].x, ey = samples[i + 1].y - samples[i].y;
        const float wx = samples[i].x - 0.5f, wy = samples[i].y - 0.5f;
        const float det = ey * dx - ex * dy;

        if (std::abs (det) < 1e-6f)
            continue;

        const float t = (wx * ey - wy * ex) / det;
        const float s = (wx * dy - wy * dx) / det;

        if (t >= 0.0f && s >= 0.0f && s <= 1.0f)
            found.push_back ({ t, VortanePoint (0.5f + t * dx, 0.5f + t * dy) });
    }

    return found;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

float clampedRadius (float r) { return juce::jlimit (VortanePath::INNER_RADIUS, VortanePath::OUTER_RADIUS, r); }

/** Closed and open polylines of random points, which cross every ray several times, and
    spirals that wrap the centre. */
std::vector<VortanePath> manyPaths()
{
    std::vector<VortanePath> paths;
    std::mt19937 random (31);
    std::uniform_real_distribution<float> any (0.02f, 0.98f);

    for (int p = 0; p < 12; ++p)
    {
        VortanePath path;
        for (int i = 0; i < 5 + 3 * p; ++i)
            path.appendPoint (VortanePoint (any (random), any (random)));
        if (p % 2 == 0)
            path.closeAt (-1);
        paths.push_back (path);
    }

    paths.push_back (vortanetest::circle (0.6f));
    paths.push_back (vortanetest::loopBeside (0.5f, 0.25f, 0.1f, true));
    paths.push_back (vortanetest::polarPath (49, 0.0f, vortanetest::pi / 8.0f, 0.2f, 0.85f));
    paths.push_back (vortanetest::polarPath (40, 1.0f, -vortanetest::pi / 7.0f, 0.9f, 0.15f));
    paths.push_back (vortanetest::pathOf ({ { 0.1f, 0.5f }, { 0.9f, 0.5f }, { 0.5f, 0.1f }, { 0.5f, 0.9f } }));
    return paths;
}

// The ray queries skip segments that lie wholly on one side of the ray's line: the results
// must be those of testing every segment, bit for bit, also for rays aimed exactly at the
// outline's corners, where the skip's margin matters.
TEST (VortanePathQueries, SkippingSegmentsAwayFromTheRayChangesNoResult)
{
    int hitsSeen = 0, turnsSeen = 0;

    for (const auto& path : manyPaths())
    {
        int count = 0;
        const auto* samples = path.getOutline (count);
        std::vector<float> thetas;
        for (int i = 0; i < 720; ++i)
            thetas.push_back (vortanetest::pi * (float) i / 360.0f);
        for (int i = 0; i < count; ++i)
            thetas.push_back (VortanePoint::angle (samples[i]));

        const auto& winding = path.getWinding();

        for (const auto theta : thetas)
        {
            SCOPED_TRACE ("theta " + std::to_string (theta) + ", points " + std::to_string (path.getPointCount()));
            const auto crossings = everyCrossing (path, theta);

            // The nearest crossing of an open path, the farthest of a closed one; the first on a tie.
            const Crossing* kept = nullptr;
            for (const auto& c : crossings)
                if (kept == nullptr || (path.isClosed() ? c.t > kept->t : c.t < kept->t))
                    kept = &c;

            float radius = -1.0f;
            VortanePoint point;
            ASSERT_EQ (path.intersectRay (theta, radius, &point), kept != nullptr);

            if (kept != nullptr)
            {
                ++hitsSeen;
                ASSERT_TRUE (sameBits (radius, clampedRadius (kept->point.cachedRadius)));
                if (radius == kept->point.cachedRadius)
                    ASSERT_TRUE (sameBits (point.x, kept->point.x) && sameBits (point.y, kept->point.y));
            }

            if (! winding.wrapsCentre || crossings.empty())
                continue;

            // Every crossing by radius (stable), then the one of the turn.
            std::vector<float> radii;
            for (const auto& c : crossings)
                radii.push_back (c.point.cachedRadius);
            std::stable_sort (radii.begin(), radii.end());

            for (int turn = 0; turn < 4; ++turn)
            {
                auto k = std::min (turn, (int) radii.size() - 1);
                if (winding.spiralsInward)
                    k = (int) radii.size() - 1 - k;

                float onTurn = -1.0f;
                ASSERT_TRUE (path.intersectRayOnTurn (theta, turn, winding, onTurn));
                ASSERT_TRUE (sameBits (onTurn, clampedRadius (radii[(size_t) k]))) << "turn " << turn;
                ++turnsSeen;
            }
        }
    }

    // The paths met the rays often enough for the comparison to mean something.
    EXPECT_GT (hitsSeen, 5000);
    EXPECT_GT (turnsSeen, 2000);
}
} // namespace vortanepathqueriestest

// Voices on one unit cast the same ray in a block and the path keeps its last answer; any
// change to the path must give the answer for the path as it now is.
TEST (VortanePathQueries, ARepeatedRayReadsThePathAsItIsNow)
{
    struct Case
    {
        const char* name;
        std::function<void (VortanePath&)> change;
    };
    const Case cases[] = {
        { "nothing", [] (VortanePath&) {} },
        { "a point moved out", [] (VortanePath& p) { p.setPoint (0, VortanePoint::fromPolar (0.95f, 0.0f)); } },
        { "a point moved in", [] (VortanePath& p) { p.setPoint (1, VortanePoint::fromPolar (0.3f, 2.0f * pi / 16.0f)); } },
        { "a point removed", [] (VortanePath& p) { p.removePoint (1); } },
        { "a point inserted", [] (VortanePath& p) { p.insertPoint (1, VortanePoint::fromPolar (0.4f, pi / 16.0f)); } },
        { "opened", [] (VortanePath& p) { p.open(); } },
        { "cleared and redrawn", [] (VortanePath& p) { p.clear(); p = pathOf ({ { 0.3f, 0.1f }, { 0.8f, 0.1f } }); } },
        { "replaced by another path", [] (VortanePath& p) { p = circle (0.8f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto path = circle (0.6f);
        const float theta = 0.1f;
        float before = -1.0f;
        ASSERT_TRUE (path.intersectRay (theta, before));

        c.change (path);

        float radius = -1.0f, again = -1.0f;
        VortanePoint point, againPoint;
        const auto found = path.intersectRay (theta, radius, &point);
        const auto foundAgain = path.intersectRay (theta, again, &againPoint);

        // The same change to a path that never answered a ray.
        auto fresh = circle (0.6f);
        c.change (fresh);
        float expected = -1.0f;
        VortanePoint expectedPoint;
        ASSERT_EQ (found, fresh.intersectRay (theta, expected, &expectedPoint));
        ASSERT_EQ (foundAgain, found);

        if (found)
        {
            EXPECT_TRUE (vortanepathqueriestest::sameBits (radius, expected) && vortanepathqueriestest::sameBits (again, expected)) << radius << " against " << expected;
            EXPECT_TRUE (vortanepathqueriestest::sameBits (point.x, expectedPoint.x) && vortanepathqueriestest::sameBits (point.y, expectedPoint.y));
            EXPECT_TRUE (vortanepathqueriestest::sameBits (againPoint.x, expectedPoint.x) && vortanepathqueriestest::sameBits (againPoint.y, expectedPoint.y));
        }

        // Another ray and back.
        float other = -1.0f, back = -1.0f;
        path.intersectRay (theta + 1.0f, other);
        EXPECT_EQ (path.intersectRay (theta, back), found);
        if (found)
            EXPECT_TRUE (vortanepathqueriestest::sameBits (back, expected));
    }
}
