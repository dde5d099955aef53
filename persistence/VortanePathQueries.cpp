/*
 * Finds where a ray from the centre meets a path's outline, and makes copies of a path with
 * reshaped radii. A query reads the sampled outline, tests its segments with raySegment, picks one
 * crossing by distance or by turn, and hands it to deliver, which limits the radius. intersectRay
 * remembers its last answer in the path's ray fields, valid for one revision and one angle;
 * rotated queries, and turn queries on paths that wrap the centre, work on a stack copy of the
 * outline instead. The copying methods change control points and call refresh last.
 */
#include "persistence/VortanePath.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // Bounds the stack array in crossingOnTurn. The scan stops once it is full, so crossings later
    // in outline order than the 32nd take no part in the sort.
    constexpr int maxHits = 32;

    struct Vec
    {
        float x, y;
    };

    struct Hit
    {
        float radius;
        VortanePoint point;
        float fraction;
        int segment;
    };

    // Follows VortanePoint's angles: 0 gives (0, -1) and pi/2 gives (1, 0). The length is 1, so t
    // along it is a distance in the square, half of what VortanePoint calls a radius.
    Vec directionOf (float theta) noexcept { return { std::sin (theta), -std::cos (theta) }; }

    /** Where the ray origin + t * (sin theta, -cos theta) meets the segment a-b; the meeting
        point is clamped into the square. */
    bool raySegment (Vec origin, Vec direction, Vec a, Vec b, float& t, VortanePoint& point) noexcept
    {
        const Vec e { b.x - a.x, b.y - a.y };
        const Vec w { a.x - origin.x, a.y - origin.y };
        // Solves origin + t * direction = a + s * e by cross products. From the centre towards
        // pi/2, with a = (0.75, 0.25) and b = (0.75, 0.75), det is 0.5, t is 0.25 and s is 0.5, so
        // the ray meets the segment at (0.75, 0.5).
        const float det = e.y * direction.x - e.x * direction.y;

        // A segment parallel to the ray, or one of almost no length, has no usable determinant to
        // divide by.
        if (std::abs (det) < 1e-6f)
            return false;

        t = (w.x * e.y - w.y * e.x) / det;
        const float s = (w.x * direction.y - w.y * direction.x) / det;

        // Written as a negation so that a NaN in t or s is refused too. Both ends of s count, so a
        // crossing exactly on a shared sample can be reported by both neighbouring segments.
        if (! (t >= 0.0f && s >= 0.0f && s <= 1.0f))
            return false;

        point = VortanePoint (origin.x + t * direction.x, origin.y + t * direction.y);
        return true;
    }

    /** Where p lies across the ray's line: raySegment's numerator of s for an end at p. */
    float sideOfRay (Vec origin, Vec direction, Vec p) noexcept
    {
        return (p.x - origin.x) * direction.y - (p.y - origin.y) * direction.x;
    }

    /** True when both ends of a segment lie clearly on one side of the ray's line, so that
        raySegment cannot meet it. Its s is, exactly, sideA / (sideA - sideB): with both sides
        beyond the margin it falls outside 0..1 by more than 1e-4 / 1.5, against rounding
        errors below 1e-6 on the unit square (and a determinant that small is refused there).
        Skipping such segments spares the two divisions of almost every segment and changes
        no result. */
    constexpr float sideMargin = 1.0e-4f;

    bool clearlyOnOneSide (float sideA, float sideB) noexcept
    {
        // A NaN side fails all four comparisons, so such a segment is not skipped and raySegment
        // decides.
        return (sideA > sideMargin && sideB > sideMargin) || (sideA < -sideMargin && sideB < -sideMargin);
    }

    constexpr int segmentWords = VortanePath::maxOutlineSamples / 64;

    /** Bit i (of word i / 64) is set for each segment i, from point i to point i + 1, that is
        not clearlyOnOneSide: the only segments raySegment can meet, in outline order. The sides
        are computed four points at a time. */
    void segmentsNearTheRay (const VortanePoint* samples, int count, Vec origin, Vec direction,
                             uint64_t (&candidates)[segmentWords]) noexcept
    {
        // The extra word stays zero and lets the shift below read word w + 1 even for the last w.
        uint64_t above[segmentWords + 1] {}, below[segmentWords + 1] {};
        int i = 0;

       #if defined(__SSE2__)
        // The unaligned loads below take four floats starting at x, which is exactly one
        // VortanePoint, so its size and the places of x and y must not change.
        static_assert (sizeof (VortanePoint) == 4 * sizeof (float) && offsetof (VortanePoint, x) == 0
                       && offsetof (VortanePoint, y) == sizeof (float));
        const auto ox = _mm_set1_ps (origin.x), oy = _mm_set1_ps (origin.y);
        const auto dx = _mm_set1_ps (direction.x), dy = _mm_set1_ps (direction.y);
        const auto margin = _mm_set1_ps (sideMargin), negativeMargin = _mm_set1_ps (-sideMargin);

        for (; i + 4 <= count; i += 4)
        {
            // Each unpack pairs two points as x, x, y, y; the two moves after it then gather four
            // x and four y values in point order.
            const auto first = _mm_unpacklo_ps (_mm_loadu_ps (&samples[i].x), _mm_loadu_ps (&samples[i + 1].x));
            const auto second = _mm_unpacklo_ps (_mm_loadu_ps (&samples[i + 2].x), _mm_loadu_ps (&samples[i + 3].x));
            const auto x = _mm_movelh_ps (first, second), y = _mm_movehl_ps (second, first);
            const auto side = _mm_sub_ps (_mm_mul_ps (_mm_sub_ps (x, ox), dy), _mm_mul_ps (_mm_sub_ps (y, oy), dx));
            // i is a multiple of 4 here, so the four mask bits always fit inside one word.
            above[i / 64] |= (uint64_t) _mm_movemask_ps (_mm_cmpgt_ps (side, margin)) << (i % 64);
            below[i / 64] |= (uint64_t) _mm_movemask_ps (_mm_cmplt_ps (side, negativeMargin)) << (i % 64);
        }
       #endif

        // Takes the last one to three points, or all of them without SSE2, with the same strict
        // comparisons.
        for (; i < count; ++i)
        {
            const float side = sideOfRay (origin, direction, { samples[i].x, samples[i].y });
            above[i / 64] |= (uint64_t) (side > sideMargin) << (i % 64);
            below[i / 64] |= (uint64_t) (side < -sideMargin) << (i % 64);
        }

        const int segments = count - 1;

        for (int w = 0; w < segmentWords; ++w)
        {
            // Moves the bit of point i + 1 onto bit i, so that one AND compares both ends of 64
            // segments. Bit 63 needs point 0 of the next word.
            const auto nextAbove = (above[w] >> 1) | (above[w + 1] << 63);
            const auto nextBelow = (below[w] >> 1) | (below[w + 1] << 63);
            candidates[w] = ~((above[w] & nextAbove) | (below[w] & nextBelow));

            // The complement above also sets bits past the last segment, and these would lead to
            // reads beyond the samples. With 100 points there are 99 segments: word 0 stays whole,
            // word 1 keeps its low 35 bits and later words become 0.
            if (64 * w >= segments)
                candidates[w] = 0;
            else if (64 * (w + 1) > segments)
                candidates[w] &= (uint64_t (1) << (segments - 64 * w)) - 1;
        }
    }

    VortanePoint pointOnRay (float theta, float radius) noexcept
    {
        return VortanePoint (0.5f + radius * std::sin (theta) * 0.5f, 0.5f - radius * std::cos (theta) * 0.5f);
    }

    /** Clamps the radius into the usable range and moves the point onto the ray when it changed. */
    void deliver (float theta, float rawRadius, const VortanePoint& rawPoint, float& radius, VortanePoint* point) noexcept
    {
        radius = juce::jlimit (VortanePath::INNER_RADIUS, VortanePath::OUTER_RADIUS, rawRadius);

        if (point != nullptr)
            *point = radius != rawRadius ? pointOnRay (theta, radius) : rawPoint;
    }

    /** Every crossing of the ray from the centre with the polyline, sorted by radius (stable),
        then the one of the given turn. */
    bool crossingOnTurn (const Vec* samples, int count, float theta, int turn,
                         const VortanePath::Winding& winding, float& radius, VortanePoint* point) noexcept
    {
        Hit hits[maxHits];
        int numHits = 0;
        const Vec centre { 0.5f, 0.5f };
        const Vec direction = directionOf (theta);
        // The side is carried from one segment to the next, so each sample's side is computed
        // once. An empty outline must not read samples[0].
        float side = count > 0 ? sideOfRay (centre, direction, samples[0]) : 0.0f;

        for (int i = 0; i + 1 < count && numHits < maxHits; ++i)
        {
            const float nextSide = sideOfRay (centre, direction, samples[i + 1]);
            const bool apart = clearlyOnOneSide (side, nextSide);
            side = nextSide;

            if (apart)
                continue;

            float t;
            VortanePoint hit;

            if (raySegment (centre, direction, samples[i], samples[i + 1], t, hit))
                hits[numHits++] = { hit.cachedRadius, pointOnRay (theta, hit.cachedRadius),
                                    (float) i / (float) (count - 1), i };
        }

        if (numHits == 0)
            return false;

        // Insertion sort in place; the strict comparison keeps crossings of equal radius in
        // outline order.
        for (int i = 1; i < numHits; ++i)
            for (int j = i; j > 0 && hits[j].radius < hits[j - 1].radius; --j)
                std::swap (hits[j], hits[j - 1]);

        // Turns past the last crossing stay on the last one, and negative turns use the first.
        int k = juce::jlimit (0, numHits - 1, turn);

        // An inward spiral starts outside, so its turns count from the largest radius down: with
        // three crossings, turn 0 takes index 2 and turn 5 takes index 0.
        if (winding.spiralsInward)
            k = juce::jlimit (0, numHits - 1, numHits - 1 - k);

        deliver (theta, hits[k].radius, hits[k].point, radius, point);
        return true;
    }

    // Writes the whole outline, so out needs room for maxOutlineSamples entries. Rotation adds rho
    // to each point's angle; points near the corners can leave the square and are clamped, as (1,
    // 1) turned by pi/4 lands on (0.5, 1).
    int outlineAsVectors (const VortanePath& path, Vec* out, float rho, bool rotate) noexcept
    {
        int count = 0;
        const VortanePoint* samples = path.getOutline (count);
        const float c = std::cos (rho), s = std::sin (rho);

        for (int i = 0; i < count; ++i)
        {
            const float dx = samples[i].x - 0.5f, dy = samples[i].y - 0.5f;

            if (rotate)
                out[i] = { juce::jlimit (0.0f, 1.0f, dx * c - dy * s + 0.5f),
                           juce::jlimit (0.0f, 1.0f, dx * s + dy * c + 0.5f) };
            else
                out[i] = { samples[i].x, samples[i].y };
        }

        return count;
    }

    // Does not clamp: a radius below INNER_RADIUS comes out negative, and callers limit the values
    // they derive from it.
    float normalisedRadius (float r) noexcept
    {
        return (r - VortanePath::INNER_RADIUS) / VortanePath::RADIUS_SPAN;
    }
}

// The radius is measured from the centre even when origin lies elsewhere, and is not limited to
// the usable range. A miss leaves it untouched.
bool VortanePath::raySegmentRadius (const VortanePoint& origin, float theta, const VortanePoint& a,
                                    const VortanePoint& b, float& radius) noexcept
{
    float t;
    VortanePoint hit;

    if (! raySegment ({ origin.x, origin.y }, directionOf (theta), { a.x, a.y }, { b.x, b.y }, t, hit))
        return false;

    radius = hit.cachedRadius;
    return true;
}

bool VortanePath::intersectRay (float theta, float& radius, VortanePoint* point) const noexcept
{
    int count = 0;
    const VortanePoint* samples = getOutline (count);

    if (pointCount < 2 || count < 2)
        return false;

    // The angle is compared by its bits, so a NaN matches itself and 0 and -0 are separate keys.
    uint32_t thetaBits;
    std::memcpy (&thetaBits, &theta, sizeof thetaBits);

    // Any change to the outline must change revision, or this returns the crossing of the old
    // shape.
    if (rayRevision == revision && rayTheta == thetaBits)
    {
        if (rayFound)
            deliver (theta, rayPoint.cachedRadius, rayPoint, radius, point);

        return rayFound;
    }

    const Vec centre { 0.5f, 0.5f };
    const Vec direction = directionOf (theta);
    bool found = false;
    float keptT = 0.0f;
    VortanePoint kept;
    uint64_t candidates[segmentWords];
    segmentsNearTheRay (samples, count, centre, direction, candidates);

    for (int w = 0; w < segmentWords; ++w)
    {
        // Visits set bits from lowest to highest, clearing one each time, so segments come in
        // outline order and equal distances keep the earlier one. Bit 3 of word 1 is segment 67.
        for (auto bits = candidates[w]; bits != 0; bits &= bits - 1)
        {
            const int i = 64 * w + __builtin_ctzll (bits);
            float t;
            VortanePoint hit;

            if (! raySegment (centre, direction, { samples[i].x, samples[i].y },
                              { samples[i + 1].x, samples[i + 1].y }, t, hit))
                continue;

            // An open path reads its nearest crossing, a closed one its outer rim.
            if (! found || (closed ? t > keptT : t < keptT))
            {
                found = true;
                keptT = t;
                kept = hit;
            }
        }
    }

    // Stored before the test for a miss, so misses are remembered too. The point is kept
    // unlimited, and deliver gives the same result on a repeated call.
    rayRevision = revision;
    rayTheta = thetaBits;
    rayFound = found;
    rayPoint = kept;

    if (! found)
        return false;

    deliver (theta, kept.cachedRadius, kept, radius, point);
    return true;
}

// Without a winding around the centre the turn has no meaning and the remembered query answers. w
// is taken as given, so it must describe this path.
bool VortanePath::intersectRayOnTurn (float theta, int turn, const Winding& w, float& radius,
                                      VortanePoint* point) const noexcept
{
    if (! w.wrapsCentre)
        return intersectRay (theta, radius, point);

    Vec samples[maxOutlineSamples];
    const int count = outlineAsVectors (*this, samples, 0.0f, false);
    return crossingOnTurn (samples, count, theta, turn, w, radius, point);
}

// Turns the outline rather than the ray, because clamping to the square can change the turned
// shape. It takes the smallest radius for open and closed paths alike.
bool VortanePath::intersectRayRotated (float theta, float rho, float& radius, VortanePoint* point) const noexcept
{
    Vec samples[maxOutlineSamples];
    const int count = outlineAsVectors (*this, samples, rho, true);

    if (pointCount < 2 || count < 2)
        return false;

    const Vec centre { 0.5f, 0.5f };
    const Vec direction = directionOf (theta);
    bool found = false;
    VortanePoint kept;

    for (int i = 0; i + 1 < count; ++i)
    {
        float t;
        VortanePoint hit;

        if (raySegment (centre, direction, samples[i], samples[i + 1], t, hit)
            && (! found || hit.cachedRadius < kept.cachedRadius))
        {
            found = true;
            kept = hit;
        }
    }

    if (! found)
        return false;

    deliver (theta, kept.cachedRadius, kept, radius, point);
    return true;
}

bool VortanePath::intersectRayRotatedOnTurn (float theta, float rho, int turn, const Winding& w,
                                             float& radius, VortanePoint* point) const noexcept
{
    if (! w.wrapsCentre)
        return intersectRayRotated (theta, rho, radius, point);

    Vec samples[maxOutlineSamples];
    const int count = outlineAsVectors (*this, samples, rho, true);
    return crossingOnTurn (samples, count, theta, turn, w, radius, point);
}

// Stretches each normalised radius n around 0.5 by scale, then bends it with n / ((1 - n) * c +
// n), which leaves 0 and 1 in place. With scale 1 and bias 0.5, c is 0.5 and n = 0.5 becomes about
// 0.667.
VortanePath VortanePath::withScaleAndBias (float scale, float bias) const noexcept
{
    if (std::abs (scale - 1.0f) < 0.001f && std::abs (bias) < 0.001f)
        return *this;

    const float c = std::pow (2.0f, -2.0f * bias);
    VortanePath result (type);

    for (int i = 0; i < pointCount; ++i)
    {
        const auto& p = points[(size_t) i];
        const float r = VortanePoint::radius (p);
        const float a = VortanePoint::angle (p);

        if (! std::isfinite (r) || ! std::isfinite (a))
        {
            result.points[(size_t) i] = p;
            continue;
        }

        float n = juce::jlimit (0.0f, 1.0f, (r - INNER_RADIUS) * 1.242236f);
        n = juce::jlimit (0.0f, 1.0f, (n - 0.5f) * scale + 0.5f);
        const float g = (1.0f - n) * c + n;

        // With a very large bias c is almost 0, and n = 0 would then divide by almost nothing; n
        // is left as it is.
        if (g > 1e-7f)
            n = n / g;

        result.points[(size_t) i] = VortanePoint::fromPolar (n * RADIUS_SPAN + INNER_RADIUS, a);
    }

    result.pointCount = pointCount;
    result.closed = closed;
    result.closureIndex = closureIndex;
    // Must follow the points, count and closure, which it works from.
    result.refresh();
    return result;
}

// The curve of withScaleAndBias for a single radius; input outside the usable range is limited
// first.
float VortanePath::applyScaleAndBiasToRadius (float r, float scale, float bias) noexcept
{
    const float c = std::pow (2.0f, -2.0f * bias);
    float n = juce::jlimit (0.0f, 1.0f, normalisedRadius (r));
    n = juce::jlimit (0.0f, 1.0f, (n - 0.5f) * scale + 0.5f);
    const float g = (1.0f - n) * c + n;

    if (g > 1e-7f)
        n = n / g;

    return n * RADIUS_SPAN + INNER_RADIUS;
}

// Multiplies all normalised radii by one factor that brings the first point to startRadius. From
// 0.5 and 0.8 with a normalised start of 0.25, the factor is 0.5 and the results are 0.25 and 0.4;
// products above 1 are limited.
VortanePath VortanePath::scaledToStartRadius (float startRadius) const noexcept
{
    if (pointCount == 0)
        return *this;

    // Equivalent to appending the points one by one and restoring the closure, with one
    // outline build instead of one per point.
    VortanePath result (type);
    result.pointCount = pointCount;
    result.closed = closed;
    result.closureIndex = closed ? closureIndex : -1;

    const float first = normalisedRadius (VortanePoint::radius (points[0]));

    // A first point at the inner radius gives no ratio to scale by, so the points are copied
    // unchanged.
    if (first < 0.001f)
    {
        for (int i = 0; i < pointCount; ++i)
            result.points[(size_t) i] = points[(size_t) i];
    }
    else
    {
        const float factor = normalisedRadius (startRadius) / first;

        for (int i = 0; i < pointCount; ++i)
        {
            const auto& p = points[(size_t) i];
            const float e = juce::jlimit (0.0f, 1.0f, normalisedRadius (VortanePoint::radius (p)) * factor);
            result.points[(size_t) i] = VortanePoint::fromPolar (e * RADIUS_SPAN + INNER_RADIUS,
                                                                 VortanePoint::angle (p));
        }
    }

    result.refresh();
    return result;
}
