/*
 * Converts between stored path points, displayed points and component pixels, and finds what lies
 * under the pointer. Going out, a point's radius is remapped by scale and bias, the point is
 * turned by the negative display rotation, and unitToPixel places it in the disc rectangle from
 * resized. mapPointer goes the other way, with grid snapping between undoing the rotation and
 * undoing the radius remapping. findHit measures in pixels against displayed positions, so its
 * reach stays the same at every disc size. A release in progress is special: its points come from
 * a path rescaled to the radius at which the voice left the attack.
 */
#include "ui/vortane/VortaneEditorComponent.h"

#include "persistence/VortaneVoiceState.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float innerRadius = VortanePath::INNER_RADIUS;
constexpr float radiusSpan = VortanePath::RADIUS_SPAN;
constexpr float ringStep = 0.0503125f; // 16 steps across the usable band
constexpr float spokeStep = juce::MathConstants<float>::pi / 8.0f;

// The tolerance lets values that are only nearly neutral skip the polar round trip, so such points
// come back exactly as stored.
bool isIdentityTransform (float scale, float bias) noexcept
{
    return std::abs (scale - 1.0f) < 0.001f && std::abs (bias) < 0.001f;
}

float forwardRadius (float r, float scale, float bias) noexcept
{
    auto f = juce::jlimit (0.0f, 1.0f, (r - innerRadius) / radiusSpan);
    f = juce::jlimit (0.0f, 1.0f, (f - 0.5f) * scale + 0.5f);
    const auto e = std::pow (2.0f, -2.0f * bias);
    const auto d = (1.0f - f) * e + f;
    // At f = 0 the divisor is just e, which a large positive bias drives towards 0; the fallback
    // avoids dividing by it.
    const auto g = d > 1.0e-7f ? f / d : f;
    return g * radiusSpan + innerRadius;
}

float distanceSquared (juce::Point<float> a, juce::Point<float> b) noexcept
{
    return a.getDistanceSquaredFrom (b);
}

bool releaseDisplayed (const VortaneVoiceRecord& v) noexcept
{
    return v.phase == VortaneVoiceState::releasePhase || v.phase == VortaneVoiceState::completePhase;
}
} // namespace

void VortaneEditorComponent::resized()
{
    const auto margin = thumbnail ? layoutMetrics.paddingReadonly : layoutMetrics.padding;
    // Padding wider than the component gives 0 here, not a negative size.
    const auto availableWidth = std::max (0.0f, (float) getWidth() - 2.0f * margin);
    const auto availableHeight = std::max (0.0f, (float) getHeight() - 2.0f * margin);
    auto side = std::min (availableWidth, availableHeight);
    if (! thumbnail)
        side = std::max (side, 200.0f); // a full editor overflows rather than shrinking further

    discW = discH = side;
    // Centres the square in the padded area. When the 200-pixel minimum exceeds the space the
    // offset turns negative: a width of 150 with margin 10 leaves 130, so discX is 10 - 35 = -25
    // and the overflow is equal on both sides.
    discX = margin + (availableWidth - side) / 2.0f;
    discY = margin + (availableHeight - side) / 2.0f;
    thumbnailStale = true;
}

VortanePoint VortaneEditorComponent::toDisplayPoint (const VortanePoint& stored) const noexcept
{
    if (isIdentityTransform (unit.scale, unit.bias))
        return stored;

    return VortanePoint::fromPolar (forwardRadius (VortanePoint::radius (stored), unit.scale, unit.bias),
                                    VortanePoint::angle (stored));
}

VortanePoint VortaneEditorComponent::fromDisplayPoint (const VortanePoint& displayed) const noexcept
{
    const auto scale = unit.scale, bias = unit.bias;
    // A scale near 0 sends every radius to the middle of the band, which cannot be undone, and the
    // division by scale below would blow up.
    if (isIdentityTransform (scale, bias) || std::abs (scale) < 0.001f)
        return displayed;

    const auto d = juce::jlimit (0.0f, 1.0f, (VortanePoint::radius (displayed) - innerRadius) / radiusSpan);
    const auto e = std::pow (2.0f, -2.0f * bias);
    const auto g = 1.0f - d + e * d;
    // Solves the bias curve of forwardRadius for f. With bias 0.5, d = 0.667 gives 0.333 / 0.667 =
    // 0.5, the value that curve started from.
    auto h = g > 1.0e-7f ? e * d / g : d;
    h = juce::jlimit (0.0f, 1.0f, h);
    // Undoes the scaling, but not where forwardRadius clamped: with scale 2 and no bias, a stored
    // f of 0.8 is shown at 1 and comes back as 0.75.
    const auto l = juce::jlimit (0.0f, 1.0f, (h - 0.5f) / scale + 0.5f);
    return VortanePoint::fromPolar (l * radiusSpan + innerRadius, VortanePoint::angle (displayed));
}

float VortaneEditorComponent::transformedReleaseStartRadius() const noexcept
{
    const auto r = voiceDisplay.releaseStartRadius;
    return isIdentityTransform (unit.scale, unit.bias) ? r : forwardRadius (r, unit.scale, unit.bias);
}

float VortaneEditorComponent::displayRotation (int path) const noexcept
{
    if (! voiceDisplaySet)
        return 0.0f;

    if (staticMode)
        return path == 0 || ! releaseDisplayed (voiceDisplay) ? 0.0f : voiceDisplay.releasePathOffset;

    return path == 0 ? voiceDisplay.rotationAngle : voiceDisplay.rotationAngle + voiceDisplay.releasePathOffset;
}

VortanePoint VortaneEditorComponent::rotatePoint (const VortanePoint& p, float angle) noexcept
{
    const auto c = std::cos (angle), s = std::sin (angle);
    const auto dx = p.x - 0.5f, dy = p.y - 0.5f;
    return { dx * c - dy * s + 0.5f, dx * s + dy * c + 0.5f };
}

float VortaneEditorComponent::angleAt (juce::Point<float> position) const noexcept
{
    const auto cx = discX + discW / 2.0f, cy = discY + discH / 2.0f;
    // atan2 measures from the right; the quarter turn moves zero to the top. Screen y grows
    // downwards, so angles run clockwise: right gives a quarter turn and left three quarters.
    auto a = std::atan2 (position.y - cy, position.x - cx) + juce::MathConstants<float>::halfPi;
    if (a < 0.0f)
        a += juce::MathConstants<float>::twoPi;
    return a;
}

VortanePoint VortaneEditorComponent::snapToGrid (const VortanePoint& p) const noexcept
{
    if (! gridEnabled)
        return p;

    const auto g = unit.manualGridRotation;
    if (g == 0.0f)
        return snapToPolarGrid (p);

    // Turns the point into the grid's own frame, snaps it there and turns it back, so the fixed
    // spokes also serve a rotated grid.
    return rotatePoint (snapToPolarGrid (rotatePoint (p, -g)), g);
}

VortanePoint VortaneEditorComponent::snapToPolarGrid (const VortanePoint& p) noexcept
{
    // Gives 17 rings, both band edges included; a radius outside the band lands on the nearer
    // edge.
    const auto ring = juce::jlimit (0, 16, (int) std::round ((VortanePoint::radius (p) - innerRadius) / ringStep));
    auto spoke = (int) std::round (VortanePoint::angle (p) / spokeStep);
    // Spoke 16 is a full turn and the same as spoke 0: 355 degrees is 15.8 spokes, rounds to 16
    // and wraps.
    if (spoke >= 16 || spoke < 0)
        spoke = 0;

    return VortanePoint::fromPolar (innerRadius + (float) ring * ringStep, (float) spoke * spokeStep);
}

VortanePoint VortaneEditorComponent::clampToRing (const VortanePoint& p) noexcept
{
    const auto dx = p.x - 0.5f, dy = p.y - 0.5f;
    const auto d = std::sqrt (dx * dx + dy * dy);

    // The exact centre has no direction to push along, so a fixed point on the inner edge is
    // returned.
    if (d < 1.0e-7f)
        return { 0.56f, 0.5f };
    // The limits are findHit's 0.12 and 0.925 of the disc radius, halved because that radius is
    // half the unit square. (0.5, 0.53) moves out to (0.5, 0.56) with its direction kept.
    if (d < 0.06f)
        return { 0.5f + dx / d * 0.06f, 0.5f + dy / d * 0.06f };
    if (d > 0.4625f)
        return { 0.5f + dx / d * 0.4625f, 0.5f + dy / d * 0.4625f };
    return p;
}

bool VortaneEditorComponent::isClockwiseStep (const VortanePoint& a, const VortanePoint& b) noexcept
{
    const auto dx = b.x - a.x, dy = b.y - a.y;
    // Coinciding points are no step at all and are refused before their angles are compared.
    if (dx * dx + dy * dy <= 1.0e-10f)
        return false;

    const auto angleA = VortanePoint::angle (a), angleB = VortanePoint::angle (b);
    auto folded = std::abs (angleB - angleA);
    // Takes the shorter way round, so 350 to 10 degrees counts as 20 and not 340. Otherwise a
    // radial step lying across the zero angle would look like a large turn.
    if (folded > juce::MathConstants<float>::pi)
        folded = juce::MathConstants<float>::twoPi - folded;
    if (folded <= 1.0e-4f)
        return true; // a purely radial step

    float step = 0.0f;
    vortane::wrapAngle (angleB - angleA, step);
    return step < juce::MathConstants<float>::pi;
}

juce::Point<float> VortaneEditorComponent::unitToPixel (const VortanePoint& p) const noexcept
{
    return { discX + p.x * discW, discY + p.y * discW };
}

VortanePath VortaneEditorComponent::transformedPath (int path) const noexcept
{
    return pathAt (path).withScaleAndBias (unit.scale, unit.bias);
}

bool VortaneEditorComponent::rescaledReleasePath (VortanePath& out) const noexcept
{
    // The raw start radius is tested because forwardRadius clamps to the band and would hide a
    // negative value. On false, out is left untouched.
    if (! voiceDisplaySet || ! releaseDisplayed (voiceDisplay) || voiceDisplay.releaseStartRadius < 0.0f)
        return false;

    out = transformedPath (1).scaledToStartRadius (transformedReleaseStartRadius());
    return true;
}

juce::Point<float> VortaneEditorComponent::displayedPointPixel (int path, int index) const
{
    const auto& p = pathAt (path);

    if (path == 1)
    {
        VortanePath rescaled;
        // transformedPath has already applied scale and bias, so toDisplayPoint must not be
        // applied to these points again.
        if (rescaledReleasePath (rescaled))
            return unitToPixel (rotatePoint (rescaled.getPoint (index), -displayRotation (1)));
    }

    auto shown = toDisplayPoint (p.getPoint (index));
    if (p.getPointCount() >= 2)
        shown = rotatePoint (shown, -displayRotation (path));
    return unitToPixel (shown);
}

int VortaneEditorComponent::segmentCount (const VortanePath& path) const noexcept
{
    const auto n = path.getPointCount();
    // A closed path without a closure index has an extra segment from its last point back to its
    // first: 5 points give 5 segments. With a closure index the count stays at 4, and
    // findSegmentHit samples the closing segment itself.
    return path.isClosed() && path.getClosureIndex() < 0 ? n : n - 1;
}

VortaneEditorComponent::HitResult VortaneEditorComponent::findSegmentHit (const VortanePath& path, int pathIndex,
                                                                          float rotation, juce::Point<float> pointer) const
{
    HitResult result;
    const auto n = path.getPointCount();
    if (n < 2)
        return result;

    const auto k = segmentCount (path);
    // Starts beyond the 16-pixel limit tested at the end, because consider accepts only strictly
    // smaller distances and a sample exactly 16 pixels away has to count.
    auto best = 17.0f * 17.0f;
    int bestSegment = -1;
    float bestT = 0.0f;
    const auto pixelOf = [&] (const VortanePoint& p) { return unitToPixel (rotatePoint (toDisplayPoint (p), -rotation)); };
    const auto consider = [&] (const VortanePoint& sample, int segment, float t, juce::Point<float> pointer)
    {
        const auto d = distanceSquared (pixelOf (sample), pointer);
        if (d < best)
        {
            best = d;
            bestSegment = segment;
            bestT = t;
        }
    };

    // sampleAt takes a position along the whole path, so segment i at step j becomes (i + j / 10)
    // / k. The check for two points above keeps k at 1 or more.
    for (int i = 0; i < k; ++i)
        for (int j = 0; j <= 10; ++j)
            consider (path.sampleAt (((float) i + (float) j / 10.0f) / (float) k), i, (float) j / 10.0f, pointer);

    if (path.isClosed() && path.getClosureIndex() >= 0)
    {
        const auto c = juce::jlimit (0, n - 1, (int) path.getClosureIndex());
        // The closing segment runs from the last point to point c, with a neighbour on either
        // side. For 5 points closing on index 1 these are points 3, 4, 1 and 2; the clamps keep
        // the neighbours in range on short paths.
        const auto p0 = path.getPoint (std::max (n - 2, 0)), p1 = path.getPoint (n - 1), p2 = path.getPoint (c),
                   p3 = path.getPoint (std::min (c + 1, n - 1));
        for (int i = 0; i <= 10; ++i)
            consider (interpolatePathSegment (p0, p1, p2, p3, (float) i / 10.0f), n - 1, (float) i / 10.0f, pointer);
    }

    if (bestSegment >= 0 && best <= 16.0f * 16.0f)
        result = { Segment, bestSegment, pathIndex, bestT };
    return result;
}

VortaneEditorComponent::HitResult VortaneEditorComponent::findHit (juce::Point<float> position) const
{
    const juce::Point<float> centre (discX + discW / 2.0f, discY + discH / 2.0f);
    const auto radius = discW / 2.0f;
    const auto distance = position.getDistanceFrom (centre);

    if (distance <= 15.0f)
        return { Centre, -1, 0, 0.0f };

    // The first tap within reach wins, not the nearest, so overlapping handles resolve in tap
    // order.
    for (int i = 0; i < unit.getNumTaps(); ++i)
    {
        const auto a = unit.getTaps()[(size_t) i].angle;
        const juce::Point<float> handle (centre.x + radius * std::sin (a), centre.y - radius * std::cos (a));
        if (handle.getDistanceFrom (position) <= 10.0f)
            return { Tap, i, 0, 0.0f };
    }

    HitResult best;
    auto bestDistance = 12.0f * 12.0f;
    bool found = false;
    for (int path = 0; path < 2; ++path)
    {
        for (int i = 0; i < pathAt (path).getPointCount(); ++i)
        {
            const auto d = distanceSquared (displayedPointPixel (path, i), position);
            // Until something is found, a point exactly 12 pixels away still counts. After that
            // only a strictly nearer one replaces it, so a tie goes to the attack path, which is
            // searched first.
            if (d < bestDistance || (! found && d <= bestDistance))
            {
                bestDistance = d;
                best = { Point, i, path, 0.0f };
                found = true;
            }
        }
    }
    if (found)
        return best;

    // The release path is tried only if the attack path has no segment in reach, even if a release
    // segment is nearer.
    auto segment = findSegmentHit (unit.attackPath, 0, displayRotation (0), position);
    if (segment.kind == None)
        segment = findSegmentHit (unit.releasePath, 1, displayRotation (1), position);
    if (segment.kind != None)
        return segment;

    if (distance > 0.925f * radius && distance <= radius)
        return { Rim, -1, 0, 0.0f };
    // On a disc of radius 150 this covers 18 to 138.75 pixels. Between the 15-pixel centre and 18
    // pixels nothing is hit, and neither is anything past the rim.
    if (distance >= 0.12f * radius && distance <= 0.925f * radius)
        return { Disc, -1, 0, 0.0f };
    return {};
}

VortanePoint VortaneEditorComponent::mapPointer (juce::Point<float> position, int path, int pointsForRotation,
                                                 bool clamp) const noexcept
{
    const auto side = discW > 0.0f ? discW : 1.0f;
    VortanePoint p ((position.x - discX) / side, (position.y - discY) / side);

    const auto rotation = displayRotation (path);
    if (pathAt (path).getPointCount() >= pointsForRotation && rotation != 0.0f)
        p = rotatePoint (p, rotation);

    // Snapping comes before the radius remapping is undone, so points land on rings as displayed
    // and the stored radius may lie between them.
    p = fromDisplayPoint (snapToGrid (p));
    return clamp ? clampToRing (p) : p;
}
