/*
 * Draws a box with separately rounded corners, whose border may run along some sides only.
 * Creation resolves a node into values, and painting, hit areas and borders are worked out from
 * those values. The fill outline is cached: whatever may change the geometry sets a dirty flag,
 * and the next paint compares the numbers before it rebuilds the path. Painting first narrows the
 * clip to the shape's reach, then leaves out shadows, outline filling or border where the
 * remaining area proves they cannot show. A full border is one closed path, a partial one a
 * separate open path for each side.
 */
#include "ui/widgets/RoundedRectShape.h"

#include "ui/resources/PropertyResolver.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float pi = juce::MathConstants<float>::pi;

// The uniform radius, then the corners'.
const std::pair<const char*, float RoundedRectShapeValues::*> radiusKeys[] = {
    { "corner_radius", &RoundedRectShapeValues::cornerRadius },
    { "corner_radius_tl", &RoundedRectShapeValues::topLeft },
    { "corner_radius_tr", &RoundedRectShapeValues::topRight },
    { "corner_radius_br", &RoundedRectShapeValues::bottomRight },
    { "corner_radius_bl", &RoundedRectShapeValues::bottomLeft },
};
} // namespace

// The order is top left, top right, bottom right, bottom left, and callers index by it. A negative
// corner means "use the uniform radius", while zero is a real value: uniform 8 with top left 0 and
// the others at -1 gives 0, 8, 8, 8.
std::array<float, 4> RoundedRectShape::getEffectiveRadii() const
{
    const auto pick = [this] (float corner) { return corner >= 0.0f ? corner : values.cornerRadius; };
    return { pick (values.topLeft), pick (values.topRight), pick (values.bottomRight), pick (values.bottomLeft) };
}

// Runs clockwise from the top edge, with arc angles counted clockwise from twelve o'clock. A
// corner of radius zero becomes a line to the corner point instead of an arc.
void RoundedRectShape::buildRoundedRectPath (juce::Path& path, float x, float y, float w, float h, float tl, float tr,
                                             float br, float bl)
{
    // No radius may pass half the shorter side, or opposite arcs would overlap: in a 100 by 20 box
    // a radius of 15 becomes 10. The inner maximum keeps the clamping range valid when a side is
    // negative.
    const auto limit = std::min (w, h) / 2.0f;
    const auto clampRadius = [limit] (float r) { return juce::jlimit (0.0f, std::max (0.0f, limit), r); };
    tl = clampRadius (tl);
    tr = clampRadius (tr);
    br = clampRadius (br);
    bl = clampRadius (bl);

    path.clear();
    path.startNewSubPath (x + tl, y);

    path.lineTo (x + w - tr, y);
    if (tr > 0.0f)
        path.addArc (x + w - 2.0f * tr, y, 2.0f * tr, 2.0f * tr, 0.0f, halfPi);
    else
        path.lineTo (x + w, y);

    path.lineTo (x + w, y + h - br);
    if (br > 0.0f)
        path.addArc (x + w - 2.0f * br, y + h - 2.0f * br, 2.0f * br, 2.0f * br, halfPi, pi);
    else
        path.lineTo (x + w, y + h);

    path.lineTo (x + bl, y + h);
    if (bl > 0.0f)
        path.addArc (x, y + h - 2.0f * bl, 2.0f * bl, 2.0f * bl, pi, pi + halfPi);
    else
        path.lineTo (x, y + h);

    path.lineTo (x, y + tl);
    if (tl > 0.0f)
        path.addArc (x, y, 2.0f * tl, 2.0f * tl, pi + halfPi, 2.0f * pi);
    else
        path.lineTo (x, y);

    path.closeSubPath();
}

// The dirty flag only says that something may have changed; the eight numbers decide whether the
// path is rebuilt. The reference points at the cached path, so a later rebuild changes what a
// caller holds.
const juce::Path& RoundedRectShape::getOutline()
{
    if (outlineDirty)
    {
        // A widget lays its shapes out again before every paint, to the same box as a rule.
        const auto r = getEffectiveRadii();
        const std::array<float, 8> geometry { values.x, values.y, values.width, values.height, r[0], r[1], r[2], r[3] };
        if (geometry != outlineGeometry)
            buildRoundedRectPath (outline, values.x, values.y, values.width, values.height, r[0], r[1], r[2], r[3]);
        outlineGeometry = geometry;
        outlineDirty = false;
    }
    return outline;
}

// True only when one of the two rectangles holds the whole area, so an area that needs both gives
// false and is painted the long way. In a 100 by 40 box at the origin with radii 8, they span x 8
// to 92 at full height and y 8 to 32 at full width. The inset then shrinks both on all four sides.
bool RoundedRectShape::isWithinInterior (juce::Rectangle<float> area, float inset) const
{
    // The outline covers every pixel of two crossed rectangles fully: the box less its
    // corners' widths, and the box less its corners' heights.
    const auto r = getEffectiveRadii();
    const auto left = std::max (r[0], r[3]), right = std::max (r[1], r[2]);
    const auto top = std::max (r[0], r[1]), bottom = std::max (r[3], r[2]);
    const juce::Rectangle<float> box (values.x, values.y, values.width, values.height);
    const auto across = box.withTrimmedLeft (left).withTrimmedRight (right).reduced (inset);
    const auto down = box.withTrimmedTop (top).withTrimmedBottom (bottom).reduced (inset);
    return (! across.isEmpty() && across.contains (area)) || (! down.isEmpty() && down.contains (area));
}

// Partial borders use their radii unclamped, so an arc wider than the border's box can leave the
// shape. No reach is given then, and paint does not narrow the clip. For a 40 by 20 box with a 2
// pixel border the limit is 9, so a radius of 10 gives none. The negated test also rejects a
// radius that is not a number.
std::optional<juce::Rectangle<int>> RoundedRectShape::getPaintReach() const
{
    if (hasStroke() && values.borderSides.bits != BorderSides::all)
    {
        const auto w = values.strokeWidth;
        const auto limit = std::min (values.width - w, values.height - w) / 2.0f;
        for (const auto r : getEffectiveRadii())
            if (! (r >= 0.0f && r <= limit))
                return std::nullopt;
    }
    return FilledBoxShape::getPaintReach();
}

void RoundedRectShape::paint (juce::Graphics& g)
{
    // Widgets paint unclipped, so a frame's clip holds every area it repaints, often far from
    // this shape (a row of pulsing icons): only the part within the shape's reach counts.
    const auto w = values.strokeWidth;
    const auto reach = getPaintReach();
    // The narrowed clip must not leak into what is painted next, so the state is restored on every
    // return below.
    juce::Graphics::ScopedSaveState saved (g);
    if (reach && ! g.isVectorDevice() && ! g.reduceClipRegion (*reach))
        return;

    // A repaint of a small area inside the shape (a pulsing icon on it) need not rasterise the
    // outline, its shadows or its border: there the fill covers every pixel fully.
    const auto clip = g.getClipBounds();
    // Measured after the clip was narrowed; a wider clip would fail this test although the part
    // over the shape lies inside it.
    const bool clipInside = ! g.isVectorDevice() && ! clip.isEmpty() && isWithinInterior (clip.toFloat(), 0.0f);
    const auto fill = values.fill.getARGB() != 0 ? tinted (values.fill) : juce::Colour();

    const auto& path = getOutline();
    // Shadows may be left out only under an opaque fill; a translucent one lets them show through.
    if (! (clipInside && fill.isOpaque()))
        paintShadows (g, path);

    if (values.fill.getARGB() != 0)
    {
        g.setColour (fill);
        if (clipInside)
            g.fillRect (clip);
        else
            g.fillPath (path);
    }

    // The inset is the border's width plus one pixel for its softened inner edge: with a width of
    // 2, an area at least 3 pixels inside both rectangles' edges skips the border.
    if (! hasStroke() || (clipInside && isWithinInterior (clip.toFloat(), w + 1.0f)))
        return;

    g.setColour (tinted (values.stroke));
    if (values.borderSides.bits == BorderSides::all)
    {
        const auto r = getEffectiveRadii();
        // The stroke is centred on its path, so the path's radius is half the width smaller than
        // the outer one: 8 with a width of 2 gives 7. Small radii stop at zero.
        const auto inset = [w] (float radius) { return std::max (0.0f, radius - w / 2.0f); };
        const auto box = strokeBox();
        juce::Path inner;
        buildRoundedRectPath (inner, box.getX(), box.getY(), box.getWidth(), box.getHeight(), inset (r[0]),
                              inset (r[1]), inset (r[2]), inset (r[3]));
        g.strokePath (inner, juce::PathStrokeType (w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }
    strokeBorderSides (g);
}

// Each side carries the corner at its clockwise end: top the top right, right the bottom right,
// and so on. A lone top side therefore leaves the top left corner undrawn. For a 100 by 40 box at
// the origin with width 2 and radii 8, the top runs from (9, 1) to (91, 1) and curves to (99, 9),
// exactly where the right side starts.
std::vector<juce::Path> RoundedRectShape::makeBorderSidePaths() const
{
    const auto w = values.strokeWidth;
    const auto left = values.x + w / 2.0f, top = values.y + w / 2.0f;
    const auto right = left + values.width - w, bottom = top + values.height - w;
    const auto r = getEffectiveRadii();
    const auto tl = r[0], tr = r[1], br = r[2], bl = r[3];
    const auto sides = values.borderSides;

    std::vector<juce::Path> paths;
    if (sides.has (BorderSides::top))
    {
        juce::Path p;
        p.startNewSubPath (left + tl, top);
        p.lineTo (right - tr, top);
        if (tr > 0.0f)
            p.addArc (right - 2.0f * tr, top, 2.0f * tr, 2.0f * tr, 0.0f, halfPi);
        else
            p.lineTo (right, top);
        paths.push_back (p);
    }
    if (sides.has (BorderSides::right))
    {
        juce::Path p;
        p.startNewSubPath (right, top + tr);
        p.lineTo (right, bottom - br);
        if (br > 0.0f)
            p.addArc (right - 2.0f * br, bottom - 2.0f * br, 2.0f * br, 2.0f * br, halfPi, pi);
        else
            p.lineTo (right, bottom);
        paths.push_back (p);
    }
    if (sides.has (BorderSides::bottom))
    {
        juce::Path p;
        p.startNewSubPath (right - br, bottom);
        p.lineTo (left + bl, bottom);
        if (bl > 0.0f)
            p.addArc (left, bottom - 2.0f * bl, 2.0f * bl, 2.0f * bl, pi, pi + halfPi);
        else
            p.lineTo (left, bottom);
        paths.push_back (p);
    }
    if (sides.has (BorderSides::left))
    {
        juce::Path p;
        p.startNewSubPath (left, bottom - bl);
        p.lineTo (left, top + tl);
        if (tl > 0.0f)
            p.addArc (left, top, 2.0f * tl, 2.0f * tl, pi + halfPi, 2.0f * pi);
        else
            p.lineTo (left, top);
        paths.push_back (p);
    }
    return paths;
}

void RoundedRectShape::strokeBorderSides (juce::Graphics& g) const
{
    const juce::PathStrokeType stroke (values.strokeWidth);
    for (const auto& path : makeBorderSidePaths())
        g.strokePath (path, stroke);
}

// Only the colour can change here, so the outline stays valid. The result says that the binding
// picked a colour, even if it equals the current one.
bool RoundedRectShape::updateFromValue (const juce::String& key, float number)
{
    const auto picked = fillBinding.pick (key, number);
    if (picked)
        values.fill = *picked;
    return picked.has_value();
}

bool RoundedRectShape::setProperty (const juce::String& name, float value)
{
    if (! setBoxProperty (name, value))
    {
        const auto radius = std::find_if (std::begin (radiusKeys), std::end (radiusKeys),
                                          [&name] (const auto& entry) { return name == entry.first; });
        if (radius == std::end (radiusKeys))
            return false;
        // Stored as given: clamping waits until the path is built, so a later, larger box can use
        // the full radius. A negative corner returns to the uniform radius.
        values.*(radius->second) = value;
    }
    outlineDirty = true;
    return true;
}

void RoundedRectShape::applyGrowth (juce::Rectangle<int> area)
{
    FilledBoxShape::applyGrowth (area);
    outlineDirty = true;
}

// Keys absent from the look leave their values alone. Radii bypass setProperty, so the outline is
// marked here.
void RoundedRectShape::applyStateProperties (const juce::DynamicObject& look)
{
    FilledBoxShape::applyStateProperties (look);
    for (const auto& [key, field] : radiusKeys)
        if (look.hasProperty (key))
            values.*field = shapekeys::plainNumber (look.getProperty (key));
    if (look.hasProperty ("border_sides"))
        values.borderSides = parseBorderSides (look.getProperty ("border_sides").toString());
    outlineDirty = true;
}

void RoundedRectShape::resetToBase()
{
    FilledBoxShape::resetToBase();
    outlineDirty = true;
}

std::unique_ptr<Shape> createRoundedRectShape (const juce::var& node, PropertyResolver& resolver)
{
    using namespace shapekeys;
    RoundedRectShape::Values v;
    readBox (resolver, node, v);
    v.cornerRadius = resolver.resolveFloat (node.getProperty ("corner_radius", {}).toString());
    FillBinding fill;
    v.fill = fill.read (resolver, node);
    readStroke (resolver, node, v);

    auto shape = std::make_unique<RoundedRectShape> (v);
    shape->id = node.getProperty ("id", {}).toString();

    // Null when the node is not an object; the corner and side keys are then skipped.
    auto* object = node.getDynamicObject();
    // The uniform radius is read again where present, to the same value.
    for (const auto& entry : radiusKeys)
        if (object != nullptr && object->hasProperty (entry.first))
            shape->setProperty (entry.first, resolver.resolveFloat (object->getProperty (entry.first).toString()));

    if (object != nullptr && object->hasProperty ("border_sides"))
    {
        // Sides are text, which setProperty cannot take, so they go through the state path and its
        // parser. The var takes over the released object by reference count.
        auto sides = std::make_unique<juce::DynamicObject>();
        sides->setProperty ("border_sides", object->getProperty ("border_sides"));
        shape->applyState (juce::var (sides.release()));
    }

    shape->setFillBinding (std::move (fill));
    // Must follow the radii, sides and fill, so that the base taken from the current values
    // includes them.
    shape->takeBaseFromCurrent();
    shape->readCommonKeys (node, resolver);
    return shape;
}
