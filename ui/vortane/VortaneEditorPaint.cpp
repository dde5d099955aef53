/*
 * Draws the Vortane editor layer by layer: disc, grid, taps, paths, ray crossings and gesture
 * previews, with paint calling the layers from back to front. Path geometry lives in a unit square
 * centred on (0.5, 0.5) and is turned by minus the display angle before it becomes pixels.
 * Normally the paths turn beneath fixed taps; in static mode the taps turn instead, and the
 * crossings are computed to match. Stored paths come from outlines cached by revision, scale and
 * bias, while the rescaled release path is sampled again at each paint.
 */
#include "ui/vortane/VortaneEditorComponent.h"

#include "persistence/VortaneVoiceState.h"
#include "ui/resources/ApplicationFonts.h"

#include <cmath>

namespace
{
constexpr float innerBand = 0.12f;
constexpr float outerBand = 0.925f;
// Callers of samplePath size their buffers with this, so a buffer must hold at least this many
// points.
constexpr int sampledPathCount = 100;
const juce::Colour refusedPreview (0xff8b0000);

// The scale unit of the context being painted: its physical pixel scale.
float scaleUnitOf (juce::Graphics& g)
{
    const auto k = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A scale below 0.1 is replaced by 1, so that the line widths and dot sizes multiplied by it
    // do not shrink to nothing.
    return k < 0.1f ? 1.0f : k;
}

bool transformIsIdentity (float scale, float bias) noexcept
{
    // Any scale of 1 or more counts as identity, because bandEdges clamps the band's ends to 0 and
    // 1 there. A bias at full scale leaves these ends in place too, but it still bends what lies
    // between them, so it is tested separately.
    return scale >= 1.0f && std::abs (bias) < 0.001f;
}

/** A normalised band position bent by the bias and mapped to a radius. */
float bandRadius (float f, float bias) noexcept
{
    // At bias 0 the divisor is 1 and f passes unchanged. At bias 0.5 the power is 0.5, so f = 0.5
    // gives d = 0.75 and moves outwards to about 0.667. The ends 0 and 1 map to themselves.
    const auto d = (1.0f - f) * std::pow (2.0f, -2.0f * bias) + f;
    // With f at 0 and a large bias the divisor can come close to 0. A divisor this small means f
    // is itself almost 0, so it is kept as it is.
    if (d > 1.0e-7f)
        f = f / d;
    return f * VortanePath::RADIUS_SPAN + VortanePath::INNER_RADIUS;
}

void bandEdges (float scale, float bias, float& lo, float& hi) noexcept
{
    // The band shrinks evenly about its middle before the bias bends it: scale 0.5 gives the
    // positions 0.25 and 0.75.
    lo = bandRadius (std::max (0.0f, (1.0f - scale) / 2.0f), bias);
    hi = bandRadius (std::min (1.0f, (1.0f + scale) / 2.0f), bias);
}

bool releasePhaseDisplayed (int32_t phase) noexcept
{
    // A completed voice is still shown on its release path, so both phases select the release
    // geometry and its offset.
    return phase == VortaneVoiceState::releasePhase || phase == VortaneVoiceState::completePhase;
}

void fillDot (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

juce::Path ringPath (juce::Point<float> centre, float outer, float inner)
{
    juce::Path ring;
    ring.addEllipse (centre.x - outer, centre.y - outer, 2.0f * outer, 2.0f * outer);
    ring.addEllipse (centre.x - inner, centre.y - inner, 2.0f * inner, 2.0f * inner);
    // Even-odd filling turns the inner circle into a hole. With non-zero winding both ellipses run
    // the same way round and the whole disc would be filled.
    ring.setUsingNonZeroWinding (false);
    return ring;
}

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float width)
{
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, width);
}

/** The samples the drawing uses for a path that is not cached. */
int samplePath (const VortanePath& path, VortanePoint* out)
{
    const auto n = path.getPointCount();
    // Fewer than two points make no line: out stays untouched, and the callers stop on the 0.
    if (n < 2)
        return 0;
    if (n == 2)
    {
        out[0] = path.getPoint (0);
        out[1] = path.getPoint (1);
        return 2;
    }
    // Dividing by 99 puts the last sample at parameter 1, so both ends of the path are included.
    for (int i = 0; i < sampledPathCount; ++i)
        out[i] = path.sampleAt ((float) i / (float) (sampledPathCount - 1));
    return sampledPathCount;
}

/** The curve from the last point back to the closure point, as the outline closes it. */
template <typename Visit>
void visitClosingCurve (const VortanePath& path, int steps, Visit&& visit)
{
    // The caller must have checked that the closure index lies between 0 and n - 1. The outer
    // neighbours p0 and p3 are clamped to existing points, so closing onto the last point uses
    // that point for p3 as well.
    const auto n = path.getPointCount();
    const auto c = (int) path.getClosureIndex();
    const auto p0 = path.getPoint (std::max (n - 2, 0)), p1 = path.getPoint (n - 1), p2 = path.getPoint (c),
               p3 = path.getPoint (std::min (c + 1, n - 1));
    // Starts at 1 because the caller's outline already ends at p1.
    for (int i = 1; i <= steps; ++i)
        visit (interpolatePathSegment (p0, p1, p2, p3, (float) i / (float) steps));
}
} // namespace

//==============================================================================
bool VortaneEditorComponent::isFlatStyle() const noexcept
{
    // Both shadows have to be fully transparent; one visible shadow is enough for the raised
    // style.
    return colours.shadowLight.getAlpha() == 0 && colours.shadowDark.getAlpha() == 0;
}

juce::Point<float> VortaneEditorComponent::polarPixel (float angle, float radius) const noexcept
{
    // Angle 0 points straight up and positive angles run clockwise, since pixel y grows downwards.
    // With radius 10, a quarter turn lands 10 pixels to the right of the centre.
    const auto cx = discX + discW / 2.0f, cy = discY + discH / 2.0f;
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

juce::Colour VortaneEditorComponent::pathColour (bool isRelease, bool global) const noexcept
{
    // The global flag affects the release path alone; the attack colour ignores it.
    if (! isRelease)
        return colours.pathAttack;
    return global ? colours.pathReleaseDimmed : colours.pathRelease;
}

void VortaneEditorComponent::buildPathOutline (OutlineCache& cache, const VortanePath& path)
{
    // The key leaves out the rotation: outlines are stored unturned in unit coordinates, so a
    // turning voice reuses them and drawCachedPath supplies the angle. A change to a path's shape
    // goes unnoticed here unless its revision changes as well.
    if (cache.revision == path.getRevision() && cache.scale == unit.scale && cache.bias == unit.bias)
        return;

    const auto shown = path.withScaleAndBias (unit.scale, unit.bias);
    const auto n = shown.getPointCount();
    cache.outline.clear();
    cache.points.clear();

    if (n >= 2)
    {
        // At least 100 samples, and four per point on longer paths: 10 points give 100, 40 points
        // give 160.
        const auto m = std::max (100, 4 * n);
        for (int i = 0; i < m; ++i)
        {
            const auto p = shown.sampleAt ((float) i / (float) (m - 1));
            if (i == 0)
                cache.outline.startNewSubPath (p.x, p.y);
            else
                cache.outline.lineTo (p.x, p.y);
        }

        // A closed path without a valid closure index gets a straight line back to its start. With
        // a valid one, a curve runs back to that point, which need not be the first.
        const auto c = shown.getClosureIndex();
        if (shown.isClosed() && (c < 0 || c >= n))
            cache.outline.closeSubPath();
        else if (shown.isClosed())
            visitClosingCurve (shown, 30, [&] (const VortanePoint& p) { cache.outline.lineTo (p.x, p.y); });
    }

    for (int i = 0; i < n; ++i)
        cache.points.push_back ({ shown.getPoint (i).x, shown.getPoint (i).y });

    cache.revision = path.getRevision();
    cache.scale = unit.scale;
    cache.bias = unit.bias;
    ++cache.builds;
}

juce::AffineTransform VortaneEditorComponent::makeDisplayTransform (float theta) const
{
    // The order matters: the middle of the unit square goes to the origin so that the turn happens
    // about it, then back again. Scaling by the disc width and shifting to the disc's corner come
    // last and give pixels.
    return juce::AffineTransform::translation (-0.5f, -0.5f)
        .rotated (-theta)
        .translated (0.5f, 0.5f)
        .scaled (discW)
        .translated (discX, discY);
}

float VortaneEditorComponent::strokeWidth (bool release) const noexcept
{
    return 0.83f * (release ? colours.releaseWidthScale : colours.attackWidthScale);
}

void VortaneEditorComponent::drawCachedPath (juce::Graphics& g, const OutlineCache& cache, float theta,
                                             bool isRelease, bool global, float alpha)
{
    if (cache.outline.isEmpty())
        return;

    const auto k = scaleUnitOf (g);
    const auto colour = pathColour (isRelease, global);
    g.setColour (colour.withMultipliedAlpha (alpha));
    const auto transform = makeDisplayTransform (theta);
    // The transform is applied to the outline's points before they are stroked, so the line width
    // is not multiplied by the disc width.
    g.strokePath (cache.outline, juce::PathStrokeType (strokeWidth (isRelease) * k), transform);

    // A running voice hides the point dots while it turns the paths. In static mode the rotation
    // moves the taps instead, so the dots may stay.
    const auto rotationHidesPoints = ! staticMode && voiceDisplaySet && voiceDisplay.isRotationActive;
    if (transformLocked || thumbnail || rotationHidesPoints)
        return;

    // Each p is a copy because transformPoint writes into its arguments; the cached points must
    // remain in unit coordinates for the next angle.
    for (auto p : cache.points)
    {
        transform.transformPoint (p.x, p.y);
        fillDot (g, p, 2.0f * k);
    }
}

// Serves paths that have no cached outline. Each sample is turned and converted to pixels on its
// own, where drawCachedPath leaves that to one transform.
void VortaneEditorComponent::drawSampledPath (juce::Graphics& g, const VortanePath& path, float theta,
                                              bool isRelease, bool global, float alpha)
{
    VortanePoint samples[sampledPathCount];
    const auto count = samplePath (path, samples);
    if (count < 2)
        return;

    const auto k = scaleUnitOf (g);
    juce::Path outline;
    for (int i = 0; i < count; ++i)
    {
        const auto p = unitToPixel (rotatePoint (samples[i], -theta));
        if (i == 0)
            outline.startNewSubPath (p);
        else
            outline.lineTo (p);
    }

    const auto n = path.getPointCount();
    const auto c = path.getClosureIndex();
    // The closing rule is the one in buildPathOutline, so a path keeps its shape when the drawing
    // switches between cached and sampled.
    if (path.isClosed() && (c < 0 || c >= n))
        outline.closeSubPath();
    else if (path.isClosed())
        visitClosingCurve (path, 30, [&] (const VortanePoint& p) { outline.lineTo (unitToPixel (rotatePoint (p, -theta))); });

    g.setColour (pathColour (isRelease, global).withMultipliedAlpha (alpha));
    g.strokePath (outline, juce::PathStrokeType (strokeWidth (isRelease) * k));

    for (int i = 0; i < n; ++i)
        fillDot (g, unitToPixel (rotatePoint (path.getPoint (i), -theta)), 2.0f * k);
}

// Strokes the attack path in two strengths, split where a ray from the centre first meets it. The
// angle phi is compared with the path after its turn by -theta, so the caller must pass an angle
// measured in that turned position.
void VortaneEditorComponent::drawPathSplitAtAngle (juce::Graphics& g, const VortanePath& path, float theta,
                                                   float phi, float alphaBefore, float alphaAfter)
{
    VortanePoint samples[sampledPathCount];
    const auto count = samplePath (path, samples);
    if (count < 2)
        return;

    juce::Point<float> pts[sampledPathCount];
    for (int i = 0; i < count; ++i)
    {
        const auto p = rotatePoint (samples[i], -theta);
        // Moving the centre to the origin lets the ray start at (0, 0), which keeps the crossing
        // formulas short. The toPixel helper adds the 0.5 back.
        pts[i] = { p.x - 0.5f, p.y - 0.5f };
    }

    // The first segment the ray from the centre crosses in front of it.
    const juce::Point<float> direction (std::sin (phi), -std::cos (phi));
    int found = -1;
    juce::Point<float> crossing;
    for (int j = 0; j + 1 < count && found < 0; ++j)
    {
        const auto a = pts[j], b = pts[j + 1];
        const auto e = b - a;
        // This is the cross product of ray and segment. Near 0 the two are parallel, or the
        // segment has no length, and the divisions below would give useless values.
        const auto denominator = direction.x * e.y - direction.y * e.x;
        if (std::abs (denominator) < 1.0e-8f)
            continue;
        // Example: phi = 0 gives the direction (0, -1). A segment from (-0.1, -0.2) to (0.1, -0.2)
        // has the denominator 0.2, so t = 0.1 / 0.2 = 0.5 and s = 0.04 / 0.2 = 0.2: a crossing
        // halfway along the segment, 0.2 above the centre.
        const auto t = (a.x * direction.y - a.y * direction.x) / denominator; // along the segment
        const auto s = (a.x * e.y - a.y * e.x) / denominator;                 // along the ray
        // A positive s rejects hits on the opposite side of the centre. The loop ends at the first
        // hit, so later crossings of a path that winds round are not considered.
        if (t >= 0.0f && t <= 1.0f && s > 0.0f)
        {
            found = j;
            crossing = a + e * t;
        }
    }

    const auto k = scaleUnitOf (g);
    const auto toPixel = [this] (juce::Point<float> p) { return unitToPixel (VortanePoint (p.x + 0.5f, p.y + 0.5f)); };
    const juce::PathStrokeType stroke (strokeWidth (false) * k);
    const auto strokeRange = [&] (int from, int to, bool startAtCrossing, bool endAtCrossing, float alpha)
    {
        juce::Path part;
        part.startNewSubPath (toPixel (startAtCrossing ? crossing : pts[from]));
        // A part that starts at the crossing still has to visit its first sample; a part that
        // starts at that sample skips it.
        for (int i = startAtCrossing ? from : from + 1; i <= to; ++i)
            part.lineTo (toPixel (pts[i]));
        if (endAtCrossing)
            part.lineTo (toPixel (crossing));
        g.setColour (colours.pathAttack.withMultipliedAlpha (alpha));
        g.strokePath (part, stroke);
    };

    if (found < 0)
    {
        strokeRange (0, count - 1, false, false, alphaBefore);
    }
    else
    {
        // Both parts include the crossing itself, so they meet exactly on the ray and not at the
        // nearest sample.
        strokeRange (0, found, false, true, alphaBefore);
        if (found + 1 < count)
            strokeRange (found + 1, count - 1, true, false, alphaAfter);
    }

    const auto n = path.getPointCount();
    for (int i = 0; i < n; ++i)
    {
        // Compares the point's share of the path with the split's share of the samples. With 5
        // points, 100 samples and found at 49 the limit is 0.495: points 0 and 1, at 0 and 0.25,
        // get alphaBefore, and point 2, at 0.5, gets alphaAfter.
        const auto before = found < 0 || (float) i / (float) std::max (1, n - 1) < ((float) found + 0.5f) / (float) count;
        g.setColour (colours.pathAttack.withMultipliedAlpha (before ? alphaBefore : alphaAfter));
        fillDot (g, unitToPixel (rotatePoint (path.getPoint (i), -theta)), 2.0f * k);
    }
}

//==============================================================================
void VortaneEditorComponent::drawDisc (juce::Graphics& g, bool forThumbnail)
{
    const auto k = scaleUnitOf (g);
    const auto R = discW / 2.0f;
    const juce::Point<float> centre (discX + R, discY + R);
    const auto ri = innerBand * R, ro = outerBand * R;
    const auto flat = isFlatStyle();

    juce::Path disc;
    disc.addEllipse (centre.x - ro, centre.y - ro, 2.0f * ro, 2.0f * ro);

    if (! flat)
    {
        // A thumbnail disc 90 pixels wide has ro = 41.625, so e is 0.5 and the shadow radius 1.
        // From 180 pixels upwards e is 1 and the radius 2, as at full size. The lower bound of 1
        // keeps a shadow on tiny discs.
        const auto e = forThumbnail ? juce::jlimit (0.0f, 1.0f, ro / 83.25f) : 1.0f;
        const auto shadow = std::max (1, juce::roundToInt (2.0f * e));
        // The shadows go first so that an opaque fill covers their inside and leaves the rim. The
        // dark one shifts up and left, the light one down and right.
        juce::DropShadow (colours.shadowDark, shadow, { -shadow, -shadow }).drawForPath (g, disc);
        juce::DropShadow (colours.shadowLight.brighter (0.2f), shadow, { shadow, shadow }).drawForPath (g, disc);

        if (! colours.discFillTransparent && ! colours.discFill.isTransparent())
        {
            g.setColour (colours.discFill);
            g.fillPath (disc);
        }
    }

    bool drawInner = true, drawOuter = true;
    // In flat style a moved edge is drawn by drawBandEdges in place of the fixed circle. The two
    // tests below are the opposite of the tests there, so an edge is not drawn twice; change them
    // together.
    if (flat && (unit.scale < 1.0f || std::abs (unit.bias) >= 0.001f))
    {
        float lo = 0.0f, hi = 0.0f;
        bandEdges (unit.scale, unit.bias, lo, hi);
        drawInner = lo <= 0.122f;
        drawOuter = hi >= 0.923f;
    }

    if (drawInner)
    {
        g.setColour (colours.boundaryInner);
        strokeCircle (g, centre, ri, k / 2.0f);
    }

    juce::Path mid;
    mid.addEllipse (centre.x - R / 2.0f, centre.y - R / 2.0f, R, R);
    juce::Path dashes;
    const float pattern[] = { 2.0f * k, 2.0f * k };
    juce::PathStrokeType (k / 4.0f).createDashedStroke (dashes, mid, pattern, 2);
    g.setColour (colours.boundaryOuter);
    g.fillPath (dashes);
    // The filled dashes are k / 4 wide. Stroking their outline adds k / 8 on each side, which
    // brings the line to k / 2 like the solid circles.
    g.strokePath (dashes, juce::PathStrokeType (k / 4.0f));

    if (flat && drawOuter)
    {
        g.setColour (colours.boundaryInner);
        strokeCircle (g, centre, ro, k / 2.0f);
    }
}

void VortaneEditorComponent::drawBandEdges (juce::Graphics& g)
{
    if (transformIsIdentity (unit.scale, unit.bias))
        return;

    float lo = 0.0f, hi = 0.0f;
    bandEdges (unit.scale, unit.bias, lo, hi);
    const auto k = scaleUnitOf (g);
    const auto R = discW / 2.0f;
    const juce::Point<float> centre (discX + R, discY + R);
    g.setColour (colours.boundaryInner);
    if (lo > 0.122f)
        strokeCircle (g, centre, R * lo, k / 2.0f);
    if (hi < 0.923f)
        strokeCircle (g, centre, R * hi, k / 2.0f);
}

void VortaneEditorComponent::drawUnreachableZones (juce::Graphics& g)
{
    // Flat style gets no dark rings, because drawGrid clips its lines to the reachable band there.
    if (transformIsIdentity (unit.scale, unit.bias) || isFlatStyle())
        return;

    float lo = 0.0f, hi = 0.0f;
    bandEdges (unit.scale, unit.bias, lo, hi);
    const auto R = discW / 2.0f;
    const juce::Point<float> centre (discX + R, discY + R);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    if (hi < 0.923f)
        g.fillPath (ringPath (centre, outerBand * R, R * hi));
    if (lo > 0.122f)
        g.fillPath (ringPath (centre, R * lo, innerBand * R));
}

void VortaneEditorComponent::drawGrid (juce::Graphics& g, float rho)
{
    const auto R = discW / 2.0f;
    const juce::Point<float> centre (discX + R, discY + R);
    // Restores the clip region on return, so the reduction below does not affect the layers drawn
    // later.
    juce::Graphics::ScopedSaveState saved (g);

    if (isFlatStyle() && ! transformIsIdentity (unit.scale, unit.bias))
    {
        float lo = 0.0f, hi = 0.0f;
        bandEdges (unit.scale, unit.bias, lo, hi);
        const auto innerMoved = lo > 0.122f, outerMoved = hi < 0.923f;
        // An edge that has not moved keeps its fixed radius, so the clip cuts away the unreachable
        // side alone.
        if (innerMoved || outerMoved)
            g.reduceClipRegion (ringPath (centre, R * (outerMoved ? hi : outerBand), R * (innerMoved ? lo : innerBand)));
    }

    for (int i = 1; i <= 15; ++i)
    {
        g.setColour (colours.gridLines.withMultipliedAlpha (0.3f + 0.7f * (float) i / 16.0f));
        // The step 0.0503125 is a sixteenth of the band, 0.925 - 0.12 = 0.805, so the rings fall
        // between the limits without touching them. Ring 8 lies at 0.5225 of the radius with an
        // alpha factor of 0.65.
        strokeCircle (g, centre, (innerBand + (float) i * 0.0503125f) * R, 1.0f);
    }

    g.setColour (colours.gridLines);
    for (int j = 0; j < 16; ++j)
    {
        // Spokes stand 22.5 degrees apart; rho turns them, while the rings look the same at any
        // angle.
        const auto t = (float) j * juce::MathConstants<float>::pi / 8.0f + rho;
        g.drawLine ({ polarPixel (t, innerBand * R), polarPixel (t, outerBand * R) }, 1.0f);
    }
}

// The angle comes separately from the tap because paint adds the rotation to it in static mode. A
// negative index leaves out the number, which the creation preview relies on.
void VortaneEditorComponent::drawTap (juce::Graphics& g, const ModulationTap&, float angle, int index,
                                      bool forThumbnail)
{
    const auto k = scaleUnitOf (g);
    const auto R = discW / 2.0f;
    const juce::Point<float> centre (discX + R, discY + R);
    const auto handle = polarPixel (angle, R);

    if (! isFlatStyle())
    {
        juce::Path wedge;
        wedge.startNewSubPath (centre);
        // The wedge opens 0.2618 radians, or 15 degrees, to each side of the tap and approximates
        // its arc with 20 straight pieces.
        for (int i = 0; i <= 20; ++i)
            wedge.lineTo (polarPixel (angle - 0.2618f + 0.5236f * (float) i / 20.0f, R));
        wedge.closeSubPath();
        g.setGradientFill (juce::ColourGradient (colours.pathAttack.withAlpha (0.7f), centre,
                                                 colours.pathAttack.withAlpha (0.0f), handle, true));
        g.fillPath (wedge);
    }

    g.setColour (colours.tapLine);
    g.drawLine ({ centre, handle }, 1.33f * k);

    const auto e = forThumbnail ? 0.8f : 1.0f;
    fillDot (g, handle, 8.0f * e);

    if (index >= 0)
    {
        g.setColour (colours.tapLine.getBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);
        g.setFont (makeApplicationFont (13.0f * e * getFontScale(), juce::Font::bold));
        // The text box is as wide as the handle dot, whose radius is 8 * e.
        const auto side = 16.0f * e;
        g.drawText (juce::String (index + 1), juce::Rectangle<float> (side, side).withCentre (handle),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
bool VortaneEditorComponent::intersectionPath (VortanePath& path, bool& useRelease) const noexcept
{
    useRelease = voiceDisplaySet && releasePhaseDisplayed (voiceDisplay.phase);
    // Without a voice the attack path is used. A voice in a phase other than attack, release or
    // complete has no crossings at all.
    if (voiceDisplaySet && ! useRelease && voiceDisplay.phase != VortaneVoiceState::attackPhase)
        return false;

    // The rescaled path is asked for during release alone, and it is used if the call succeeds.
    // Otherwise the stored path with the unit's scale and bias takes its place.
    if (! (useRelease && rescaledReleasePath (path)))
        path = transformedPath (useRelease ? 1 : 0);
    return path.getPointCount() >= 2;
}

// Finds crossings for fixed taps and turning paths. The result has one record per tap in tap
// order, with hit false for a miss; without a usable path it is empty.
std::vector<VortaneEditorComponent::TapIntersection> VortaneEditorComponent::computeTapIntersections() const
{
    std::vector<TapIntersection> records;
    VortanePath path;
    bool useRelease = false;
    if (! intersectionPath (path, useRelease))
        return records;

    for (const auto& tap : unit.getTaps())
    {
        TapIntersection record;
        record.angle = tap.angle;

        if (voiceDisplaySet)
        {
            const auto b = voiceDisplay.rotationAngle + (useRelease ? voiceDisplay.releasePathOffset : 0.0f);
            const auto& winding = path.getWinding();
            // A path that winds round the centre can meet one ray several times, so the voice's
            // current turn decides which crossing counts.
            record.hit = winding.wrapsCentre
                             ? path.intersectRayRotatedOnTurn (tap.angle, -b, voiceDisplay.currentTurn, winding,
                                                               record.radius, &record.point)
                             : path.intersectRayRotated (tap.angle, -b, record.radius, &record.point);
        }
        else
        {
            // The ray is turned instead of the path and only a radius comes back, so the point is
            // rebuilt at the tap's own angle. Radius 1 is half the unit square: at angle 0 it
            // gives (0.5, 0).
            record.hit = path.intersectRay (tap.angle + globalPhase, record.radius);
            if (record.hit)
                record.point = { 0.5f + std::sin (tap.angle) * record.radius / 2.0f,
                                 0.5f - std::cos (tap.angle) * record.radius / 2.0f };
        }
        records.push_back (record);
    }
    return records;
}

std::vector<VortaneEditorComponent::TapIntersection> VortaneEditorComponent::computeStaticTapIntersections() const
{
    std::vector<TapIntersection> records;
    VortanePath path;
    bool useRelease = false;
    if (! intersectionPath (path, useRelease))
        return records;

    // The rotation is added to the tap here instead of turning the path, which gives the same
    // relative position: a tap at 0.5 with rotation 0.2 meets the path's angle 0.7 either way. The
    // path keeps just its release offset.
    const auto a = voiceDisplaySet ? voiceDisplay.rotationAngle : globalPhase;
    const auto b = useRelease ? voiceDisplay.releasePathOffset : 0.0f;
    for (const auto& tap : unit.getTaps())
    {
        TapIntersection record;
        record.angle = tap.angle + a;
        record.hit = path.intersectRayRotated (record.angle, -b, record.radius, &record.point);
        records.push_back (record);
    }
    return records;
}

//==============================================================================
void VortaneEditorComponent::drawBackground (juce::Graphics& g)
{
    const auto drawLayers = [this] (juce::Graphics& target, bool forThumbnail)
    {
        target.fillAll (colours.background);
        drawDisc (target, forThumbnail);
        drawBandEdges (target);
    };

    if (! thumbnail)
    {
        drawLayers (g, false);
        return;
    }

    const auto bounds = getLocalBounds();
    // The image is reused until its size, scale or bias changes. Other changes to the picture,
    // such as new colours, are not compared here and must set thumbnailStale.
    if (thumbnailStale || thumbnailImage.isNull() || bounds != thumbnailBounds || unit.scale != thumbnailScale
        || unit.bias != thumbnailBias)
    {
        thumbnailImage = juce::Image (juce::Image::ARGB, std::max (1, getWidth()), std::max (1, getHeight()), true);
        juce::Graphics ig (thumbnailImage);
        drawLayers (ig, true);
        thumbnailBounds = bounds;
        thumbnailScale = unit.scale;
        thumbnailBias = unit.bias;
        thumbnailStale = false;
        ++thumbnailRenders;
    }
    g.drawImageAt (thumbnailImage, 0, 0);
}

void VortaneEditorComponent::paintPaths (juce::Graphics& g)
{
    buildPathOutline (outlineCaches[0], unit.attackPath);
    buildPathOutline (outlineCaches[1], unit.releasePath);

    const auto global = unit.scope == 1;
    const auto hasAttack = unit.attackPath.getPointCount() >= 2;
    const auto hasRelease = unit.releasePath.getPointCount() >= 2;
    const auto& v = voiceDisplay;
    const auto activeInAttack = voiceDisplaySet && v.isRotationActive && v.phase == VortaneVoiceState::attackPhase;
    const auto activeInRelease = voiceDisplaySet && v.isRotationActive && v.phase == VortaneVoiceState::releasePhase;
    const auto releasing = voiceDisplaySet && releasePhaseDisplayed (v.phase);
    // A negative start radius means that the release is not rescaled, and its cached outline is
    // drawn.
    const auto rescaled = releasing && v.releaseStartRadius >= 0.0f;
    VortanePath rescaledPath;
    if (rescaled)
        rescaledReleasePath (rescaledPath);

    if (staticMode)
    {
        if (hasRelease)
        {
            const auto theta = releasing ? v.releasePathOffset : 0.0f;
            const auto alpha = activeInAttack ? 0.15f : 1.0f;
            if (releasing && rescaled)
                drawSampledPath (g, rescaledPath, theta, true, global, alpha);
            else
                drawCachedPath (g, outlineCaches[1], theta, true, global, alpha);
        }
        // The attack is drawn after the release and so lies on top. While a voice runs along one
        // path, the other fades to 0.15.
        if (hasAttack)
            drawCachedPath (g, outlineCaches[0], 0.0f, false, global, activeInRelease ? 0.15f : 1.0f);
    }
    else if (voiceDisplaySet)
    {
        if (hasRelease)
        {
            const auto theta = v.rotationAngle + v.releasePathOffset;
            const auto alpha = activeInAttack ? 0.15f : 1.0f;
            if (rescaled)
                drawSampledPath (g, rescaledPath, theta, true, global, alpha);
            else
                drawCachedPath (g, outlineCaches[1], theta, true, global, alpha);
        }
        if (hasAttack)
        {
            if (v.phase == VortaneVoiceState::completePhase && hasRelease && splitAttackAtRelease)
            {
                // Only the angle of this point is used. It marks where the turned release path
                // begins, and the attack path is drawn fully up to that angle and faintly after
                // it.
                const auto first = rotatePoint (unit.releasePath.getPoint (0), -(v.rotationAngle + v.releasePathOffset));
                drawPathSplitAtAngle (g, transformedPath (0), v.rotationAngle, VortanePoint::angle (first), 1.0f, 0.3f);
            }
            else
            {
                drawCachedPath (g, outlineCaches[0], v.rotationAngle, false, global, activeInRelease ? 0.15f : 1.0f);
            }
        }
    }
    else
    {
        if (hasRelease)
            drawCachedPath (g, outlineCaches[1], globalPhase, true, global, 1.0f);
        if (hasAttack)
            drawCachedPath (g, outlineCaches[0], globalPhase, false, global, 1.0f);
    }

    // A lone point stands still at its displayed place.
    if (unit.attackPath.getPointCount() == 1)
    {
        g.setColour (colours.pathAttackPoint);
        fillDot (g, unitToPixel (toDisplayPoint (unit.attackPath.getPoint (0))), 4.0f);
    }
    if (unit.releasePath.getPointCount() == 1)
    {
        g.setColour (global ? colours.pathReleasePointDimmed : colours.pathReleasePoint);
        fillDot (g, unitToPixel (toDisplayPoint (unit.releasePath.getPoint (0))), 4.0f);
    }
}

void VortaneEditorComponent::paintIntersections (juce::Graphics& g)
{
    // With no voice, no playback and a phase of exactly 0 the crossings stay hidden; a display
    // stopped at another phase keeps showing them.
    if (! voiceDisplaySet && ! globalPlaying && globalPhase == 0.0f)
        return;

    const auto k = scaleUnitOf (g);
    const auto w = thumbnail ? 0.8f : 1.0f;
    const auto R = discW / 2.0f;
    for (const auto& record : staticMode ? computeStaticTapIntersections() : computeTapIntersections())
    {
        if (! record.hit)
            continue;

        const auto d = std::hypot (record.point.x - 0.5f, record.point.y - 0.5f);
        // Half the unit square corresponds to the disc radius, hence the factor 2: d = 0.25 on a
        // disc 200 pixels wide gives 50 pixels.
        const auto outer = polarPixel (record.angle, 2.0f * d * R);
        g.setColour (colours.intersectionCore);
        g.drawLine ({ outer, polarPixel (record.angle, innerBand * R) }, 3.0f);
        g.setColour (colours.intersectionGlowOuter);
        // The dots shrink from 12 to 3, so they must be drawn in this order or the largest would
        // cover the others.
        fillDot (g, outer, 12.0f * k * w);
        g.setColour (colours.intersectionGlowInner);
        fillDot (g, outer, 6.0f * k * w);
        g.setColour (colours.intersectionCore);
        fillDot (g, outer, 3.0f * k * w);
    }
}

void VortaneEditorComponent::paintGestureFeedback (juce::Graphics& g)
{
    const auto R = discW / 2.0f;
    const juce::Point<float> centre (discX + R, discY + R);

    if (previewVisible && isDrawing())
    {
        const auto drawn = interactionState == DrawingAttack ? 0 : 1;
        const auto& path = pathAt (drawn);
        const auto n = path.getPointCount();
        if (n > 0)
        {
            VortanePath rescaled;
            // The rescaled path is read at the stored path's last index, so both must have the
            // same number of points.
            auto end = drawn == 1 && rescaledReleasePath (rescaled) ? rescaled.getPoint (n - 1)
                                                                    : toDisplayPoint (path.getPoint (n - 1));
            // A single point is not turned, to agree with paintPaths, where it stands still.
            if (n >= 2)
                end = rotatePoint (end, -displayRotation (drawn));

            juce::Path line, dashed;
            line.startNewSubPath (unitToPixel (end));
            line.lineTo (previewPosition);
            const float pattern[] = { 6.0f, 3.0f };
            juce::PathStrokeType (2.5f).createDashedStroke (dashed, line, pattern, 2);
            g.setColour (previewValid ? juce::Colours::yellow : refusedPreview);
            g.fillPath (dashed);
        }
    }

    if (tapPreviewVisible && interactionState == CreatingTap)
    {
        juce::Path line, dashed;
        line.startNewSubPath (centre);
        line.lineTo (polarPixel (tapPreviewAngle, outerBand * R));
        const float pattern[] = { 4.0f, 4.0f };
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, line, pattern, 2);
        g.setColour (colours.intersectionCore.withMultipliedAlpha (0.5f));
        g.fillPath (dashed);

        // The layer fades the finished tap as one picture, so its line does not show through the
        // handle. It must be ended before anything else is drawn.
        g.beginTransparencyLayer (0.3f);
        drawTap (g, ModulationTap (tapPreviewAngle, 1.0f, {}), tapPreviewAngle, -1, thumbnail);
        g.endTransparencyLayer();
    }

    if (draggingPoint && interactionState == DraggingPoint)
    {
        // Repeats the turn that paintPaths gives this path while a voice is shown, so the faint
        // mark lines up with the path being edited.
        float theta = 0.0f;
        if (voiceDisplaySet)
        {
            if (staticMode)
                theta = activePath == 1 ? voiceDisplay.releasePathOffset : 0.0f;
            else
                theta = voiceDisplay.rotationAngle + (activePath == 1 ? voiceDisplay.releasePathOffset : 0.0f);
        }
        g.setColour (colours.previewHint.withMultipliedAlpha (0.3f));
        fillDot (g, unitToPixel (rotatePoint (dragOriginPoint, -theta)), 4.0f);
    }
}

void VortaneEditorComponent::paint (juce::Graphics& g)
{
    drawBackground (g);

    // Subtracting the rotation turns the spokes together with the paths. In static mode the paths
    // do not follow the rotation, so the manual angle is used alone.
    if (isGridVisible())
        drawGrid (g, staticMode ? unit.manualGridRotation
                                : unit.manualGridRotation - (voiceDisplaySet ? voiceDisplay.rotationAngle : globalPhase));

    const auto a = voiceDisplaySet ? voiceDisplay.rotationAngle : globalPhase;
    for (int i = 0; i < unit.getNumTaps(); ++i)
    {
        const auto& tap = unit.getTaps()[(size_t) i];
        drawTap (g, tap, staticMode ? tap.angle + a : tap.angle, i, thumbnail);
    }

    paintPaths (g);
    paintIntersections (g);
    paintGestureFeedback (g);
    // Comes after the paths and crossings so that the parts outside the reachable band are
    // darkened along with the disc.
    drawUnreachableZones (g);

    if (dropHover)
    {
        g.fillAll (colours.overviewSelection);
        const auto R = discW / 2.0f;
        const juce::Point<float> centre (discX + R, discY + R);
        const auto drop = dropPosition.toFloat();
        g.setColour (colours.intersectionCore.withMultipliedAlpha (0.6f));
        g.drawLine ({ centre, drop }, 2.0f);
        fillDot (g, drop, 5.0f);
    }
}
