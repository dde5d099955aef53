/*
 * Keeps an ordered list of points and turns it into a smooth curve around the centre of the unit
 * square, cached as an outline of samples. Edits change the points or the closure and then call
 * refresh, which stamps a revision, resamples the outline and recomputes the winding; clear does
 * its own stamping. Sampling goes from t through locate to a segment, through mapControlIndex to
 * four control points, and PathSegment evaluates them. The outline counts as current only while
 * outlineRevision equals revision, so code that alters the points must also stamp.
 */
#include "persistence/VortanePath.h"

#include <atomic>
#include <cmath>

namespace
{
    // Revisions only need to differ between the states of one path.
    std::atomic<int32_t> revisionCounter { 1 };

    // fetch_add returns the value before the increment, so the first stamp is 1, and threads
    // stamping different paths at once still get different values.
    int32_t stampRevision() noexcept
    {
        return revisionCounter.fetch_add (1);
    }

    // Brings an angle difference into -pi..pi, the shorter way round: -6.0 becomes about 0.283. A
    // non-finite input gives 0, because subtracting turns from infinity would never end the loop.
    float wrapDifference (float d) noexcept
    {
        if (! std::isfinite (d))
            return 0.0f;

        while (d > juce::MathConstants<float>::pi)
            d -= vortane::twoPi;

        while (d < -juce::MathConstants<float>::pi)
            d += vortane::twoPi;

        return d;
    }

    // Advances the knot by the square root of the chord between two polar points: a chord of 0.04
    // adds 0.2. The floor of 0.0001 keeps the knots apart when control points coincide, as they do
    // at the ends of an open path.
    float centripetalKnot (float k, float r0, float a0, float r1, float a1) noexcept
    {
        const float dx = r1 * std::sin (a1) - r0 * std::sin (a0);
        const float dy = r1 * std::cos (a1) - r0 * std::cos (a0);
        return k + std::max (0.0001f, std::sqrt (std::sqrt (dx * dx + dy * dy)));
    }

    // Gives v at knot kv and w at knot kw; knots that practically coincide give w instead of a
    // division by zero.
    float knotLerp (float tau, float v, float w, float kv, float kw) noexcept
    {
        if (std::abs (kw - kv) < 1e-7f)
            return w;

        return ((tau - kv) * w + (kw - tau) * v) / (kw - kv);
    }

    // Limits a tangent so that the radius stays between the segment's ends. Steps in opposite
    // directions get a flat tangent. Otherwise the slope is capped at three times delta: steps of
    // 0.9 and 0.1 average to 0.5, a ratio of 5, so the result is 0.3. The caller must keep delta
    // away from zero, since it is a divisor.
    float hermiteTangent (float before, float delta, float slope) noexcept
    {
        if ((before > 0.0f) != (delta > 0.0f))
            return 0.0f;

        return slope / delta > 3.0f ? 3.0f * delta : slope;
    }

    const juce::Identifier pathTreeType ("VortanePath");
    const juce::Identifier pointsType ("Points");
    const juce::Identifier typeId ("type");
    const juce::Identifier isClosedId ("isClosed");
    const juce::Identifier closureIndexId ("closureIndex");
}

namespace
{
    /** The parts of a segment's curve that depend only on its four control points, so that an
        outline evaluates them once per segment rather than once per sample. */
    struct PathSegment
    {
        // The tangents stay 0 when both radii are practically equal, which holds the radius steady
        // across the segment.
        float r1, r2, m1 = 0.0f, m2 = 0.0f;
        float a0, a1, a2, a3;
        float k0 = 0.0f, k1, k2, k3;

        PathSegment (const VortanePoint& p0, const VortanePoint& p1,
                     const VortanePoint& p2, const VortanePoint& p3) noexcept
            : r1 (p1.cachedRadius), r2 (p2.cachedRadius)
        {
            const float r0 = p0.cachedRadius, r3 = p3.cachedRadius;

            // Each angle is unwound from the one before, so the curve takes the short way across
            // the seam: 3.0 followed by -3.0 becomes 3.0 and about 3.283. Without this the blend
            // would run backwards almost a full turn.
            a0 = p0.cachedAngle;
            a1 = a0 + wrapDifference (p1.cachedAngle - a0);
            a2 = a1 + wrapDifference (p2.cachedAngle - a1);
            a3 = a2 + wrapDifference (p3.cachedAngle - a2);

            // Radius: monotone cubic Hermite, so the curve never overshoots between two radii.
            const float delta = r2 - r1;

            if (std::abs (delta) >= 1e-7f)
            {
                m1 = hermiteTangent (r1 - r0, delta, (r2 - r0) * 0.5f);
                m2 = hermiteTangent (r3 - r2, delta, (r3 - r1) * 0.5f);
            }

            // Angle: centripetal Catmull-Rom, which neither loops nor cusps within a segment.
            k1 = centripetalKnot (k0, r0, a0, r1, a1);
            k2 = centripetalKnot (k1, r1, a1, r2, a2);
            k3 = centripetalKnot (k2, r2, a2, r3, a3);
        }

        VortanePoint at (float t) const noexcept
        {
            const float t2 = t * t, t3 = t2 * t;
            const float r = (2.0f * t3 - 3.0f * t2 + 1.0f) * r1 + (t3 - 2.0f * t2 + t) * m1
                            + (3.0f * t2 - 2.0f * t3) * r2 + (t3 - t2) * m2;

            // t is mapped onto the knots k1..k2, then three rounds of blending reduce four angles
            // to one. At t = 0 the result is a1 and at t = 1 it is a2, so neighbouring segments
            // meet at their shared point.
            const float tau = k1 + (k2 - k1) * t;
            const float b01 = knotLerp (tau, a0, a1, k0, k1);
            const float b12 = knotLerp (tau, a1, a2, k1, k2);
            const float b23 = knotLerp (tau, a2, a3, k2, k3);
            const float c1 = knotLerp (tau, b01, b12, k0, k2);
            const float c2 = knotLerp (tau, b12, b23, k1, k3);
            const float a = knotLerp (tau, c1, c2, k1, k2);

            // Angle 0 points to smaller y, and radius 1 reaches the edge of the unit square, hence
            // the halving.
            return VortanePoint (0.5f + std::sin (a) * r * 0.5f, 0.5f - std::cos (a) * r * 0.5f);
        }
    };
}

VortanePoint interpolatePathSegment (const VortanePoint& p0, const VortanePoint& p1,
                                     const VortanePoint& p2, const VortanePoint& p3, float t) noexcept
{
    return PathSegment (p0, p1, p2, p3).at (t);
}

VortanePath::VortanePath() noexcept : VortanePath (attack) {}

VortanePath::VortanePath (int32_t pathType) noexcept : type (pathType)
{
    revision = stampRevision();
    winding = computeWinding();
    windingValid = true;
}

// Must run after the points and closure are final, since all caches are derived from them here.
void VortanePath::refresh() noexcept
{
    revision = stampRevision();

    if (pointCount > 1)
        buildOutline (outlineSamplesRequested);
    else
        outlineCount = 0;

    outlineRevision = revision;
    refreshWinding();
}

bool VortanePath::appendPoint (const VortanePoint& p) noexcept
{
    return insertPoint (pointCount, p);
}

bool VortanePath::insertPoint (int index, const VortanePoint& p) noexcept
{
    if (pointCount >= maxPoints || index < 0 || index > pointCount)
        return false;

    // Shifting from the end copies each point before its slot is overwritten.
    for (int i = pointCount; i > index; --i)
        points[(size_t) i] = points[(size_t) i - 1];

    points[(size_t) index] = p;
    ++pointCount;
    refresh();
    return true;
}

bool VortanePath::setPoint (int index, const VortanePoint& p) noexcept
{
    if (index < 0 || index >= pointCount)
        return false;

    points[(size_t) index] = p;
    refresh();
    return true;
}

bool VortanePath::removePoint (int index) noexcept
{
    if (index < 0 || index >= pointCount)
        return false;

    for (int i = index; i < pointCount - 1; ++i)
        points[(size_t) i] = points[(size_t) i + 1];

    --pointCount;
    points[(size_t) pointCount] = VortanePoint();

    // The closure is settled before the outline is rebuilt, so the cached outline always
    // belongs to the closure it is stamped with.
    if (closed && index == closureIndex)
    {
        closed = false;
        closureIndex = -1;
    }
    else if (closed && index < closureIndex)
    {
        // The closure follows its point down: removing point 1 turns closure 4 into 3. A whole
        // ring has a negative closure index and reaches neither branch, so it stays closed.
        --closureIndex;
    }

    refresh();
    return true;
}

VortanePoint VortanePath::getPoint (int index) const noexcept
{
    if (index < 0 || index >= pointCount)
        return {};

    return points[(size_t) index];
}

void VortanePath::clear() noexcept
{
    for (int i = 0; i < pointCount; ++i)
        points[(size_t) i] = VortanePoint();

    pointCount = 0;
    closed = false;
    closureIndex = -1;
    // outlineRevision is left behind, so the next getOutline takes its rebuild branch and settles
    // on zero samples.
    revision = stampRevision();
    outlineCount = 0;
    refreshWinding();
}

// A negative index closes the whole path into a ring; the index of an existing point makes a tail
// that ends in a loop there.
void VortanePath::closeAt (int32_t index) noexcept
{
    closed = true;
    closureIndex = index;
    refresh();
}

void VortanePath::open() noexcept
{
    closed = false;
    closureIndex = -1;
    refresh();
}

void VortanePath::rebuildSampleCache() noexcept
{
    if (pointCount > 1)
        buildOutline (outlineSamplesRequested);
    else
        outlineCount = 0;

    outlineRevision = revision;
}

const VortanePoint* VortanePath::getOutline (int& count) const noexcept
{
    // This writes the mutable cache even on a const path. The returned pointer leads into the
    // path's own array, so a later rebuild changes the samples behind it.
    if (outlineRevision != revision)
    {
        if (pointCount > 1)
            buildOutline (outlineSamplesRequested);
        else
            outlineCount = 0;

        outlineRevision = revision;
    }

    count = outlineCount;
    return outline.data();
}

const VortanePath::Winding& VortanePath::getWinding() const noexcept
{
    if (! windingValid)
    {
        winding = computeWinding();
        windingValid = true;
    }

    return winding;
}

void VortanePath::refreshWinding() noexcept
{
    winding = computeWinding();
    windingValid = true;
}

// Adds up the shorter angle steps between successive control points as seen from the centre. The
// step from the last point back to a closure is not counted.
VortanePath::Winding VortanePath::computeWinding() const noexcept
{
    Winding w;

    if (pointCount < 2)
        return w;

    auto distanceAndAngle = [] (const VortanePoint& p, float& d, float& theta)
    {
        const float dx = p.x - 0.5f, dy = p.y - 0.5f;
        d = std::sqrt (dx * dx + dy * dy);
        // The angle is meaningless at the centre, so a point practically on it counts as angle 0.
        theta = d <= 0.00001f ? 0.0f : std::atan2 (dx, -dy);
    };

    float firstDistance = 0.0f, lastDistance = 0.0f, previousAngle = 0.0f, sum = 0.0f;

    for (int i = 0; i < pointCount; ++i)
    {
        float d, theta;
        distanceAndAngle (points[(size_t) i], d, theta);

        if (i == 0)
        {
            firstDistance = d;
        }
        else
        {
            float step = theta - previousAngle;

            if (step > juce::MathConstants<float>::pi)
                step -= vortane::twoPi;
            else if (step < -juce::MathConstants<float>::pi)
                step += vortane::twoPi;

            sum += step;
        }

        previousAngle = theta;
        lastDistance = d;
    }

    // The angles above grow clockwise when y points down, so the sum is negated to make
    // counter-clockwise positive.
    w.signedTotalAngle = -sum;
    w.isCounterClockwise = w.signedTotalAngle > 0.0f;

    const float total = std::abs (w.signedTotalAngle);

    // The threshold is 3pi/2. A path of 300 degrees therefore wraps the centre with 0 whole turns,
    // and one of 540 degrees has 1.
    if (total > 4.712389f)
    {
        w.wrapsCentre = true;
        w.turns = (int32_t) std::floor (total / vortane::twoPi);
        // These distances are in square coordinates, half the polar radius, so the margin equals
        // 0.1 of radius.
        w.spiralsInward = ! (lastDistance - firstDistance > 0.05f);
    }

    return w;
}

// A ring has one more segment, from the last point to the first. A tail's closing curve is not
// counted, because buildOutline appends it separately.
int VortanePath::segmentCount() const noexcept
{
    if (closed && closureIndex < 0)
        return pointCount;

    return pointCount - 1;
}

// Finds the control point for an index that may lie just outside the list. With 5 points, a ring
// maps -1 to 4 and 6 to 1; a tail closing at 2 maps 5 to 2, so its last segment already bends
// towards the loop. Other indices are clamped, which repeats an end point.
int VortanePath::mapControlIndex (int k) const noexcept
{
    const int n = pointCount;

    if (closed && closureIndex < 0)
        return ((k % n) + n) % n;

    if (closed && closureIndex < n && k >= n)
        k = k - n + closureIndex;

    return juce::jlimit (0, n - 1, k);
}

// With 4 segments, t = 0.6 scales to 2.4 and gives segment 2, local 0.4. At t = 1 the limit keeps
// segment 3 with local 1 instead of a segment past the end.
void VortanePath::locate (float t, int& segment, float& local) const noexcept
{
    const int segments = segmentCount();
    const float scaled = (float) segments * juce::jlimit (0.0f, 1.0f, t);
    segment = std::min ((int) scaled, segments - 1);
    local = scaled - (float) segment;
}

VortanePoint VortanePath::sampleAt (float t) const noexcept
{
    if (pointCount < 3)
        return sampleShortPath (t);

    int s;
    float local;
    locate (t, s, local);
    return PathSegment (points[(size_t) mapControlIndex (s - 1)], points[(size_t) mapControlIndex (s)],
                        points[(size_t) mapControlIndex (s + 1)], points[(size_t) mapControlIndex (s + 2)])
        .at (local);
}

// Two points are joined by a straight line in x and y, not by the polar curve; no points give the
// centre.
VortanePoint VortanePath::sampleShortPath (float t) const noexcept
{
    const float u = juce::jlimit (0.0f, 1.0f, t);

    if (pointCount == 0)
        return VortanePoint (0.5f, 0.5f);

    if (pointCount == 1)
        return points[0];

    const auto& a = points[0];
    const auto& b = points[1];
    return VortanePoint (a.x + u * (b.x - a.x), a.y + u * (b.y - a.y));
}

// Samples the curve evenly in t, so each segment gets about the same share whatever its length,
// and then adds the closing part.
void VortanePath::buildOutline (int requested) const noexcept
{
    outlineCount = 0;

    if (pointCount < 2)
        return;

    const int m = juce::jlimit (1, maxOutlineSamples, requested);

    if (pointCount < 3)
    {
        for (int i = 0; i < m; ++i)
            outline[(size_t) outlineCount++] = sampleShortPath (m > 1 ? (float) i / (float) (m - 1) : 0.0f);
    }
    else
    {
        auto segmentAt = [this] (int s)
        {
            return PathSegment (points[(size_t) mapControlIndex (s - 1)], points[(size_t) mapControlIndex (s)],
                                points[(size_t) mapControlIndex (s + 1)], points[(size_t) mapControlIndex (s + 2)]);
        };

        // t only rises in the loop, so no earlier segment comes back and holding one is enough.
        int current = 0;
        PathSegment segment = segmentAt (0);

        for (int i = 0; i < m; ++i)
        {
            int s;
            float local;
            locate (m > 1 ? (float) i / (float) (m - 1) : 0.0f, s, local);

            if (s != current)
            {
                segment = segmentAt (s);
                current = s;
            }

            outline[(size_t) outlineCount++] = segment.at (local);
        }
    }

    if (! closed)
        return;

    const int n = pointCount;

    // Repeating the first sample joins the ends exactly. An index past the last point is also
    // closed this way, by a straight line from the last sample.
    if (closureIndex < 0 || closureIndex >= n)
    {
        if (outlineCount < maxOutlineSamples)
            outline[(size_t) outlineCount++] = outline[0];

        return;
    }

    // A tail that ends in a loop: the closing curve runs from the last point to the closure point.
    const auto& q0 = points[(size_t) std::max (n - 2, 0)];
    // With 5 points closing at 2, the control points are 3, 4, 2 and 3, so the curve runs from 4
    // to 2 and leaves towards 3.
    const auto& q1 = points[(size_t) n - 1];
    const auto& q2 = points[(size_t) closureIndex];
    const auto& q3 = points[(size_t) std::min (closureIndex + 1, n - 1)];

    const PathSegment closing (q0, q1, q2, q3);

    // Starts at 1 because the outline already ends on the last point, which is the curve at t = 0.
    for (int i = 1; i <= 30 && outlineCount <= maxOutlineSamples - 1; ++i)
        outline[(size_t) outlineCount++] = closing.at ((float) i / 30.0f);
}

juce::ValueTree VortanePath::toValueTree() const
{
    juce::ValueTree tree (pathTreeType);
    tree.setProperty (typeId, type != attack ? "release" : "attack", nullptr);
    tree.setProperty (isClosedId, closed, nullptr);
    tree.setProperty (closureIndexId, (int) closureIndex, nullptr);

    juce::ValueTree pointsTree (pointsType);

    for (int i = 0; i < pointCount; ++i)
        pointsTree.appendChild (points[(size_t) i].toValueTree(), nullptr);

    tree.appendChild (pointsTree, nullptr);
    return tree;
}

// A tree of another type gives an empty attack path. The closure is taken as stored, without a
// check against the points.
VortanePath VortanePath::fromValueTree (const juce::ValueTree& tree)
{
    VortanePath path;

    if (! tree.hasType (pathTreeType))
        return path;

    // A missing type means attack, while any other text means release.
    path.type = tree.getProperty (typeId, "attack").toString() == "attack" ? attack : release;
    path.closed = (bool) tree.getProperty (isClosedId, false);
    path.closureIndex = (int) tree.getProperty (closureIndexId, -1);

    const auto pointsTree = tree.getChildWithName (pointsType);

    for (const auto& child : pointsTree)
    {
        // Points beyond the fixed capacity are dropped, which keeps the write inside the array.
        if (path.pointCount >= maxPoints)
            break;

        path.points[(size_t) path.pointCount++] = VortanePoint::fromValueTree (child);
    }

    // The outline is left stale on purpose: the first reader builds it.
    path.refreshWinding();
    path.revision = stampRevision();
    return path;
}
