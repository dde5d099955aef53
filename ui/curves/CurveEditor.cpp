/*
 * Holds a curve as a list of points in ascending x, lets the mouse add, move and delete them, and
 * paints the result. Edits and tree loads end in changed(), which marks the cached tangents and
 * path stale, asks for a repaint and then calls onChange. A press picks the point in dragIndex,
 * drag events move that point, and the release clears the index. Painting and adding points both
 * go through evaluate, so what is drawn and what is clicked agree.
 */
#include "ui/curves/CurveEditor.h"

#include "ui/resources/ApplicationFonts.h"

#include "common/FiniteNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
namespace ids
{
const juce::Identifier curveEditor ("CurveEditor"), point ("Point"), interpolationMode ("interpolationMode");
const juce::Identifier x ("x"), y ("y"), isFixed ("isFixed");
} // namespace ids

constexpr float margin = 40.0f, readOnlyMargin = 10.0f;
constexpr float hitRadius = 10.0f;
constexpr float minimumNewPointSpacing = 0.02f;
constexpr float dragSpacing = 0.01f;

// NaN fails both comparisons and comes out as 1, because std::min keeps its first argument.
float clampUnit (float v) noexcept { return v < 0.0f ? 0.0f : std::min (1.0f, v); }

void sortByX (std::vector<CurvePoint>& points)
{
    // The sort is stable, so points that share an x keep their given order and a vertical step
    // does not turn round.
    std::stable_sort (points.begin(), points.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
}

void fillDot (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}
} // namespace

CurveEditor::CurveEditor()
{
    points = { { 0.0f, 0.0f, true }, { 1.0f, 1.0f, true } };
}

void CurveEditor::markDirty() noexcept
{
    // A change of points or mode makes both caches stale, while a new size affects only the path
    // (see resized).
    tangentsDirty = true;
    pathDirty = true;
}

void CurveEditor::changed()
{
    // The caches must be marked before onChange runs, since a listener may evaluate the curve at
    // once.
    markDirty();
    repaint();
    if (onChange)
        onChange();
}

void CurveEditor::setInterpolationMode (int mode)
{
    // Choosing the current mode again must not reach onChange as an edit.
    if (mode == interpolationMode)
        return;

    interpolationMode = mode;
    changed();
}

void CurveEditor::flipX()
{
    for (auto& p : points)
        p.x = 1.0f - p.x;

    // Mirroring turns the order round: x of 0, 0.25, 1 becomes 1, 0.75, 0, and the reversal
    // restores 0, 0.75, 1. Without it the ascending order that dragging relies on would be lost.
    std::reverse (points.begin(), points.end());

    // Whatever the flags were before, both ends are fixed after a flip.
    if (points.size() >= 2)
        points.front().isFixed = points.back().isFixed = true;

    changed();
}

void CurveEditor::flipY()
{
    for (auto& p : points)
        p.y = 1.0f - p.y;

    changed();
}

void CurveEditor::setBipolarInput (bool bipolar)
{
    // The flag changes only the axis labels in paint, so the cached path stays valid and onChange
    // is not called.
    if (bipolar == bipolarInput)
        return;

    bipolarInput = bipolar;
    repaint();
}

void CurveEditor::copyFrom (const CurveEditor& other)
{
    if (&other != this)
        points = other.points;

    // Copying an editor to itself still gets this far and just refreshes the drawing.
    interpolationMode = other.interpolationMode;
    markDirty();
    repaint();
}

juce::ValueTree CurveEditor::toValueTree() const
{
    juce::ValueTree tree (ids::curveEditor);
    tree.setProperty (ids::interpolationMode, interpolationMode, nullptr);

    for (const auto& p : points)
        tree.appendChild (makePointTree (p.x, p.y, p.isFixed), nullptr);

    return tree;
}

juce::ValueTree CurveEditor::makePointTree (double x, double y, bool fixed)
{
    juce::ValueTree point (ids::point);
    point.setProperty (ids::x, x, nullptr);
    point.setProperty (ids::y, y, nullptr);
    point.setProperty (ids::isFixed, fixed, nullptr);
    return point;
}

namespace
{
/** A "Point" child that can be drawn and evaluated: trees come from files, the clipboard, hosts
    and the pipe. */
bool readUsablePoint (const juce::ValueTree& child, CurvePoint& p)
{
    if (! child.hasType (ids::point))
        return false;

    // NaN as the fallback lets the one finite test below reject a bad coordinate. A missing
    // coordinate defaults to 0 instead and does not spoil the point. For a "Point" child p is
    // overwritten even when the result is false, so callers may use it only on true.
    constexpr auto unusable = std::numeric_limits<float>::quiet_NaN();
    p = { finiteFloatOr (child.getProperty (ids::x, 0.0), unusable), finiteFloatOr (child.getProperty (ids::y, 0.0), unusable),
          (bool) child.getProperty (ids::isFixed, false) };
    return std::isfinite (p.x) && std::isfinite (p.y);
}
} // namespace

bool CurveEditor::holdsUsableCurve (const juce::ValueTree& tree)
{
    if (! tree.hasType (ids::curveEditor))
        return false;

    int usable = 0;
    CurvePoint p;
    // Stops at the second usable point, so long trees are not read to the end here.
    for (const auto& child : tree)
        if (readUsablePoint (child, p) && ++usable == 2)
            return true;
    return false;
}

void CurveEditor::loadFromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (ids::curveEditor))
        return;

    // The mode is taken even when the tree has too few usable points and the present ones stay.
    interpolationMode = tree.getProperty (ids::interpolationMode, (int) Smooth);

    // Fewer than two usable points is no curve; a damaged child must not stand in for a point,
    // or a one-point curve would be kept that does not read back as it was saved.
    if (holdsUsableCurve (tree))
    {
        points.clear();

        CurvePoint p;
        for (const auto& child : tree)
        {
            if (! readUsablePoint (child, p))
                continue;

            points.push_back (p);
            // The limit counts usable points in tree order, before sorting, so it is the last ones
            // in the tree that are cut, not those with the largest x.
            if ((int) points.size() == maxLoadedPoints)
                break;
        }

        sortByX (points);
        // Clamping after the sort cannot break the order: 1.2 and 1.5 both become 1 and stay in
        // sequence. y is left as stored.
        for (auto& point : points)
            point.x = clampUnit (point.x);
    }

    // The old indices may point at other points now, or past the end.
    dragIndex = hoverIndex = -1;
    changed();
}

//==============================================================================
juce::Rectangle<float> CurveEditor::getPlotArea() const noexcept
{
    const auto m = readOnly ? readOnlyMargin : margin;
    const auto b = getLocalBounds().toFloat();
    // An editor smaller than its two margins gets an empty plot, not a negative one: at 60 pixels
    // wide with margin 40 the width is 0.
    return { b.getX() + m, b.getY() + m, std::max (0.0f, b.getWidth() - 2.0f * m),
             std::max (0.0f, b.getHeight() - 2.0f * m) };
}

juce::Point<float> CurveEditor::curveToScreen (float cx, float cy) const noexcept
{
    const auto plot = getPlotArea();
    const float sx = plot.getWidth() * cx;
    const float sy = plot.getHeight() * cy;
    // Screen y grows downwards, so the curve's y is measured up from the bottom edge. In an
    // editable 280 by 180 editor the plot is 200 by 100 at (40, 40), and curve point (0.25, 0.75)
    // lands at (90, 65).
    return { sx + plot.getX(), (plot.getY() + plot.getHeight()) - sy };
}

juce::Point<float> CurveEditor::screenToCurve (float sx, float sy) const noexcept
{
    const auto plot = getPlotArea();
    // The exact inverse of curveToScreen, without clamping: positions outside the plot give values
    // outside 0..1. The plot must not be empty, which the mouse handlers test first.
    return { (sx - plot.getX()) / plot.getWidth(), ((plot.getY() + plot.getHeight()) - sy) / plot.getHeight() };
}

int CurveEditor::hitTestPoint (float mx, float my) const noexcept
{
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto s = curveToScreen (points[i].x, points[i].y);
        if (std::hypot (mx - s.x, my - s.y) <= hitRadius)
            return (int) i;
    }

    return -1;
}

bool CurveEditor::plotIsEmpty() const noexcept
{
    const auto plot = getPlotArea();
    return plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f;
}

void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    if (readOnly || plotIsEmpty())
        return;

    const auto pos = e.getPosition().toFloat();
    const int hit = hitTestPoint (pos.x, pos.y);
    // Repaints only when the hovered point changes, not on every mouse movement.
    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
}

void CurveEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    // With no plot area the mapping divides by zero; nothing can be placed.
    if (readOnly || plotIsEmpty())
        return;

    const auto pos = e.getPosition().toFloat();
    const int hit = hitTestPoint (pos.x, pos.y);
    if (hit >= 0)
    {
        dragIndex = hit;
        return;
    }

    const auto v = screenToCurve (pos.x, pos.y);
    // Tested before any clamping, so a press in the side margins does not add a point at the edge.
    if (v.x < 0.0f || v.x > 1.0f)
        return;

    // A new point needs a press within 10 pixels of the curve, measured vertically. It is then
    // placed on the curve itself, not at the height of the mouse.
    const auto onCurve = curveToScreen (v.x, evaluate (v.x));
    if (std::abs (pos.y - onCurve.y) > hitRadius)
        return;

    const float x = clampUnit (v.x);
    const float y = clampUnit (evaluate (x));

    const bool crowded = std::any_of (points.begin(), points.end(), [x] (const CurvePoint& p)
                                      { return std::abs (p.x - x) < minimumNewPointSpacing; });
    if (! crowded)
    {
        points.push_back ({ x, y, false });
        sortByX (points);
        changed();
    }

    // Sorting may have moved the new point, so its index is looked up again. If the spot was
    // crowded, nothing was added and this gives -1, so no drag starts.
    dragIndex = hitTestPoint (pos.x, pos.y);
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (readOnly || dragIndex < 0 || dragIndex >= (int) points.size() || plotIsEmpty())
        return;

    const auto pos = e.getPosition().toFloat();
    const auto v = screenToCurve (pos.x, pos.y);
    const float x = clampUnit (v.x);
    const float y = clampUnit (v.y);

    auto& p = points[(size_t) dragIndex];

    // Fixed points skip this block and move only up and down.
    if (! p.isFixed)
    {
        const bool first = dragIndex == 0;
        const bool last = dragIndex == (int) points.size() - 1;
        // Keeping 0.01 from each neighbour preserves the order, so dragIndex stays right during
        // the drag. Between neighbours at 0.2 and 0.5 the range is 0.21 to 0.49, and a mouse at
        // 0.6 gives 0.49. A movable point at either end of the list is held off 0 or 1 by the same
        // distance.
        const float lower = first ? 0.01f : points[(size_t) dragIndex - 1].x + dragSpacing;
        const float upper = last ? 0.99f : points[(size_t) dragIndex + 1].x - dragSpacing;
        p.x = x < lower ? lower : std::min (upper, x);
    }

    p.y = y;
    changed();
}

void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    dragIndex = -1;
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (readOnly || plotIsEmpty())
        return;

    const auto pos = e.getPosition().toFloat();
    const int hit = hitTestPoint (pos.x, pos.y);
    if (hit < 0)
        return;

    if (! points[(size_t) hit].isFixed)
    {
        // Later points move down one place, so neither the drag index nor the hover index may
        // outlive the erase.
        points.erase (points.begin() + hit);
        dragIndex = -1;
        changed();
    }

    hoverIndex = -1;
}

void CurveEditor::resized()
{
    // The path is stored in pixels and depends on the size; the tangents do not.
    pathDirty = true;
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    g.fillAll (style.editorBackground);

    const auto plot = getPlotArea();
    const float left = plot.getX(), top = plot.getY(), W = plot.getWidth(), H = plot.getHeight();
    const float bottom = top + H;

    g.setColour (style.grid);
    const int divisions = readOnly ? 4 : 10;
    for (int i = 0; i <= divisions; ++i)
    {
        const float f = (float) i / (float) divisions;
        g.drawVerticalLine ((int) (W * f + left), top, bottom);
        g.drawHorizontalLine ((int) (H * f + top), left, left + W);
    }

    g.setColour (style.gridBorder);
    g.drawRect (plot, 1.0f);

    g.setColour (style.grid.withAlpha (0.7f));
    // The diagonal shows the identity curve for comparison.
    g.drawLine (left, bottom, left + W, top, 1.0f);

    if (points.size() >= 2)
    {
        // The curve is drawn as 100 straight pieces through 101 samples of evaluate, and kept
        // until marked stale, so moving the input marker does not sample it again.
        if (pathDirty)
        {
            curvePath.clear();
            for (int j = 0; j <= 100; ++j)
            {
                const float t = (float) j / 100.0f;
                const auto s = curveToScreen (t, evaluate (t));
                if (j == 0)
                    curvePath.startNewSubPath (s);
                else
                    curvePath.lineTo (s);
            }
            pathDirty = false;
        }

        g.setColour (style.curve);
        g.strokePath (curvePath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const float r = readOnly ? 3.0f : 6.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        const auto s = curveToScreen (p.x, p.y);

        if (! readOnly && ((int) i == hoverIndex || (int) i == dragIndex))
        {
            g.setColour (style.pointOutline.withAlpha (0.5f));
            fillDot (g, s, r + 3.0f);
        }

        g.setColour (p.isFixed ? style.pointFixed : style.pointMovable);
        fillDot (g, s, r);

        if (! readOnly)
        {
            g.setColour (style.pointOutline);
            g.drawEllipse (s.x - r, s.y - r, r * 2.0f, r * 2.0f, 1.5f);
        }
    }

    // A marker outside 0..1 hides both the line and the dot where the input meets the curve.
    if (inputMarker >= 0.0f && inputMarker <= 1.0f)
    {
        g.setColour (style.inputMarker);
        g.drawVerticalLine ((int) (W * inputMarker + left), top, bottom);

        const auto s = curveToScreen (inputMarker, evaluate (inputMarker));
        g.setColour (style.intersectionGlow);
        fillDot (g, s, readOnly ? 6.0f : 12.0f);
        g.setColour (style.intersectionCore);
        fillDot (g, s, readOnly ? 3.0f : 6.0f);
    }

    if (readOnly && curveIndex < 0)
        return;

    g.setFont (makeApplicationFont (12.0f * getFontScale()));
    g.setColour (style.axisLabel);

    // Only the text differs for a bipolar input: the left edge reads -1 but is still x = 0 of the
    // curve.
    const juce::String low = bipolarInput ? "-1" : "0";
    auto label = [&g] (const juce::String& text, float x, float y, int w, int h)
    { g.drawText (text, (int) x, (int) y, w, h, juce::Justification::centred, true); };

    // The offsets centre each number on its plot corner along the axis. The outermost labels,
    // "Input" and "Out", reach 35 pixels from the plot, which fits the editable margin of 40.
    label (low, left - 10.0f, bottom + 5.0f, 20, 20);
    label ("1", left + W - 10.0f, bottom + 5.0f, 20, 20);
    label ("Input", W * 0.5f + left - 25.0f, bottom + 15.0f, 50, 20);
    label (low, left - 25.0f, bottom - 10.0f, 20, 20);
    label ("1", left - 25.0f, top - 10.0f, 20, 20);
    label ("Out", left - 35.0f, H * 0.5f + top - 10.0f, 30, 20);
}
