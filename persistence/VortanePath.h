#pragma once

#include "persistence/VortanePoint.h"

#include <array>
#include <cstdint>

/** Interpolates between p1 (t = 0) and p2 (t = 1) of four control points: the radius by a
    monotone cubic Hermite curve, the angle by a centripetal Catmull-Rom curve (Barry and
    Goldman's pyramidal form; Yuksel, Schaefer and Keyser 2011 for the centripetal knots).
    Works on the points' cached polar values. */
VortanePoint interpolatePathSegment (const VortanePoint& p0, const VortanePoint& p1,
                                     const VortanePoint& p2, const VortanePoint& p3, float t) noexcept;

/** One Vortane path: up to 256 points, open or closed, with its resampled outline and winding
    cached. A fixed-size plain value: copying, transforming and querying never allocate, so the
    audio thread can work on copies. Every change stamps a new revision and rebuilds the caches.

    Not thread-safe: a path is changed by one thread at a time; the revision counter behind the
    stamps is the only shared object. */
class VortanePath
{
public:
    static constexpr int maxPoints = 256;
    static constexpr int maxOutlineSamples = 256;
    static constexpr int outlineSamplesRequested = 200;

    /** The usable radii of a path; query results are clamped into this range. */
    static constexpr float INNER_RADIUS = 0.12f;
    static constexpr float OUTER_RADIUS = 0.925f;
    static constexpr float RADIUS_SPAN = 0.805f;

    enum Type : int32_t
    {
        attack = 0,
        release = 1
    };

    struct Winding
    {
        bool wrapsCentre = false;       // turns around the centre by more than 3/4 of a turn
        int32_t turns = 0;              // whole turns; 0 unless wrapsCentre
        float signedTotalAngle = 0.0f;  // minus the sum of the angle steps
        bool isCounterClockwise = true; // signedTotalAngle > 0
        bool spiralsInward = true;      // the end is not more than 0.05 farther out than the start
    };

    VortanePath() noexcept;
    explicit VortanePath (int32_t pathType) noexcept;

    int32_t getType() const noexcept { return type; }
    void setType (int32_t newType) noexcept { type = newType; }

    int getPointCount() const noexcept { return pointCount; }
    bool isClosed() const noexcept { return closed; }
    int32_t getClosureIndex() const noexcept { return closureIndex; }
    int32_t getRevision() const noexcept { return revision; }

    /** Each returns false and changes nothing when the path is full or the index is out of
        range (insertion accepts 0..pointCount). */
    bool appendPoint (const VortanePoint& p) noexcept;
    bool insertPoint (int index, const VortanePoint& p) noexcept;
    bool setPoint (int index, const VortanePoint& p) noexcept;
    bool removePoint (int index) noexcept;

    /** The point, or the zero point for an index out of range. */
    VortanePoint getPoint (int index) const noexcept;

    void clear() noexcept;
    void closeAt (int32_t index) noexcept;
    void open() noexcept;

    void rebuildSampleCache() noexcept;

    /** The outline, rebuilt first when it is older than the points. */
    const VortanePoint* getOutline (int& count) const noexcept;

    const Winding& getWinding() const noexcept;
    void refreshWinding() noexcept;

    /** The point at t (0..1) along the smooth curve through the points. */
    VortanePoint sampleAt (float t) const noexcept;

    // Ray queries from the centre at angle theta. Each returns false without a crossing; on a
    // crossing it delivers the radius, clamped into INNER_RADIUS..OUTER_RADIUS, and, when asked
    // for, the point.

    /** Whether the ray from origin meets the segment a-b, and the radius (from the square's
        centre) of the meeting point clamped into the square. */
    static bool raySegmentRadius (const VortanePoint& origin, float theta, const VortanePoint& a,
                                  const VortanePoint& b, float& radius) noexcept;

    /** The nearest crossing on an open path, the farthest on a closed one. */
    bool intersectRay (float theta, float& radius, VortanePoint* point = nullptr) const noexcept;

    /** For a path that wraps the centre, the crossing of the given turn: turn 0 is the innermost
        crossing of an outward spiral and the outermost of an inward one. */
    bool intersectRayOnTurn (float theta, int turn, const Winding& winding, float& radius,
                             VortanePoint* point = nullptr) const noexcept;

    /** Against the outline rotated by rho about the centre; the innermost crossing. */
    bool intersectRayRotated (float theta, float rho, float& radius,
                              VortanePoint* point = nullptr) const noexcept;
    bool intersectRayRotatedOnTurn (float theta, float rho, int turn, const Winding& winding,
                                    float& radius, VortanePoint* point = nullptr) const noexcept;

    /** A copy with its normalised radii stretched by scale about 0.5 and bent by bias. */
    VortanePath withScaleAndBias (float scale, float bias) const noexcept;
    static float applyScaleAndBiasToRadius (float r, float scale, float bias) noexcept;

    /** A copy whose radii are scaled so that its first point lies at startRadius. */
    VortanePath scaledToStartRadius (float startRadius) const noexcept;

    juce::ValueTree toValueTree() const;
    static VortanePath fromValueTree (const juce::ValueTree& tree);

private:
    void refresh() noexcept;
    void buildOutline (int requested) const noexcept;
    Winding computeWinding() const noexcept;
    int segmentCount() const noexcept;
    int mapControlIndex (int k) const noexcept;
    void locate (float t, int& segment, float& local) const noexcept;
    VortanePoint sampleShortPath (float t) const noexcept;
    void copyPointsFrom (const VortanePath& other) noexcept;

    int32_t type = attack;
    std::array<VortanePoint, maxPoints> points;
    int32_t pointCount = 0;
    bool closed = false;
    int32_t closureIndex = -1;
    int32_t revision = 0;
    // Caches, refreshed by const readers when stale.
    mutable Winding winding;
    mutable bool windingValid = false;
    mutable std::array<VortanePoint, maxOutlineSamples> outline;
    mutable int32_t outlineCount = 0;
    mutable int32_t outlineRevision = 0;
    // The last intersectRay: voices on one unit cast the same ray in a block. Revision 0 is
    // none; stamped revisions start at 1.
    mutable int32_t rayRevision = 0;
    mutable uint32_t rayTheta = 0;
    mutable bool rayFound = false;
    mutable VortanePoint rayPoint;
};
