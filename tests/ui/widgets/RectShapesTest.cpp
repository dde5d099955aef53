/*
 * Checks rectangles and rounded rectangles: their fallback sizes, corner radii, partial borders,
 * bound fills and the outline kept between paints. Some tests build a bare shape through the
 * factory and paint it on white; others build a whole widget, drive its interaction state and
 * size, and look the shape up by its id. A new widget size reaches the outline at the next paint,
 * so those tests paint before they read it.
 */
#include "ui/widgets/RectShape.h"
#include "ui/widgets/RoundedRectShape.h"
#include "ui/widgets/ShapeFactory.h"
#include "LayoutTestSupport.h"

#include <optional>

namespace rectshapestest
{
using testsupport::yamlTree;

class RectShapes : public testsupport::LayoutFixture
{
protected:
    template <typename T>
    std::unique_ptr<T> shape (const char* yaml)
    {
        auto made = createShape (yamlTree (yaml), *resolver, nullptr, {});
        auto* typed = dynamic_cast<T*> (made.get());
        EXPECT_NE (typed, nullptr) << yaml;
        // Ownership passes to the typed pointer; without the release both pointers would delete
        // the shape.
        made.release();
        return std::unique_ptr<T> (typed);
    }

    static juce::Image paintShape (Shape& s, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        // An opaque white ground lets the tests compare whole colours, with white standing for a
        // pixel left alone.
        g.fillAll (juce::Colours::white);
        s.paint (g);
        return image;
    }
};

TEST_F (RectShapes, DefaultsAndZeroSizes)
{
    struct Case
    {
        const char* yaml;
        juce::Rectangle<float> bounds;
    };
    // A size of 0 falls back to the default 50 by 30, while a negative one is kept. A bound value
    // counts as 0 at build time, so x becomes 0 and the width 50. The prf_ keys win over the plain
    // ones even when 0: prf_width 0 beside width 70 still gives 50.
    const Case cases[] = {
        { "{template: rectangle}", { 0, 0, 50, 30 } },
        { "{template: rectangle, width: 0, height: 0}", { 0, 0, 50, 30 } },
        { "{template: rectangle, x: {bind: v}, y: 4, width: {bind: v}, prf_height: 7, height: 99}", { 0, 4, 50, 7 } },
        { "{template: rounded_rect, x: 3, prf_width: 0, width: 70}", { 3, 0, 50, 30 } },
        { "{template: rounded_rect, width: -5}", { 0, 0, -5, 30 } },
    };
    for (const auto& c : cases)
    {
        auto made = createShape (yamlTree (c.yaml), *resolver, nullptr, {});
        ASSERT_NE (made, nullptr) << c.yaml;
        EXPECT_EQ (made->getBounds(), c.bounds) << c.yaml;
    }

    // Without fill or stroke only the shadows are painted.
    auto plain = shape<RectShape> ("{template: rectangle}");
    const auto image = paintShape (*plain, 60, 40);
    EXPECT_EQ (image.getPixelAt (25, 15), juce::Colour (juce::Colours::white));

    // Stroke width 2: the border is the rectangle inset by 1 with thickness 2.
    auto stroked = shape<RectShape> (R"({template: rectangle, x: 10, y: 10, width: 20, height: 20, stroke: "#ff0000", stroke_width: 2})");
    // The inset puts the left edge at 11 and the thickness runs inwards, so the border fills
    // pixels 11 and 12 and leaves 10 and 13 white.
    const auto border = paintShape (*stroked, 40, 40);
    EXPECT_EQ (border.getPixelAt (10, 20), juce::Colour (juce::Colours::white));
    EXPECT_EQ (border.getPixelAt (11, 20), juce::Colour (0xffff0000));
    EXPECT_EQ (border.getPixelAt (12, 20), juce::Colour (0xffff0000));
    EXPECT_EQ (border.getPixelAt (13, 20), juce::Colour (juce::Colours::white));
}

TEST_F (RectShapes, CornerRadiiClampAndUnset)
{
    // The radius is cut to half the shorter side, 20 / 2 = 10.
    auto clamped = shape<RoundedRectShape> ("{template: rounded_rect, width: 40, height: 20, corner_radius: 100}");
    const auto bounds = clamped->getOutline().getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (0, 0, 40, 20));
    // Radius 10 on every corner: the corner pixel is outside, the edge middle inside.
    EXPECT_FALSE (clamped->getOutline().contains (1.0f, 1.0f));
    EXPECT_TRUE (clamped->getOutline().contains (20.0f, 1.0f));
    EXPECT_TRUE (clamped->getOutline().contains (1.0f, 10.0f));

    struct Case
    {
        const char* tl;
        bool squareTopLeft;
    };
    // 0 is a real radius and squares the corner; -1 means unset and falls back to corner_radius,
    // here 8.
    for (const auto& c : { Case { "0", true }, Case { "-1", false } })
    {
        const auto yaml = juce::String ("{template: rounded_rect, width: 40, height: 40, corner_radius: 8, corner_radius_tl: ") + c.tl + "}";
        auto r = shape<RoundedRectShape> (yaml.toRawUTF8());
        const auto radii = r->getEffectiveRadii();
        EXPECT_EQ (radii[0], c.squareTopLeft ? 0.0f : 8.0f) << c.tl;
        // Index 1 is the top right corner, which has no key of its own here and keeps the common
        // 8.
        EXPECT_EQ (radii[1], 8.0f);
        EXPECT_EQ (r->getOutline().contains (0.5f, 0.5f), c.squareTopLeft) << c.tl;
        EXPECT_FALSE (r->getOutline().contains (39.5f, 0.5f));
    }
}

TEST_F (RectShapes, BorderSideWords)
{
    struct Case
    {
        const char* text;
        int bits;
    };
    // Case, extra spaces and quotes do not matter, and unknown words are skipped. If no known word
    // is left, the result is all sides, so "sideways" gives a full border and not an empty one.
    const Case cases[] = {
        { "bottom left", BorderSides::bottom | BorderSides::left },
        { "  BOTTOM   Left ", BorderSides::bottom | BorderSides::left },
        { "top \"right\"", BorderSides::top | BorderSides::right },
        { "sideways", BorderSides::all },
        { "", BorderSides::all },
        { "left middle", BorderSides::left },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseBorderSides (c.text).bits, c.bits) << c.text;

    auto r = shape<RoundedRectShape> ("{template: rounded_rect, border_sides: \"Bottom LEFT\"}");
    EXPECT_EQ (r->current().borderSides.bits, BorderSides::bottom | BorderSides::left);
    EXPECT_EQ (r->base().borderSides.bits, BorderSides::bottom | BorderSides::left);
}

TEST_F (RectShapes, PartialBorderRunsBetweenCornersAndEndsInItsArc)
{
    auto r = shape<RoundedRectShape> (R"({template: rounded_rect, width: 40, height: 60, corner_radius: 10,
        stroke: "#ff0000", stroke_width: 2, border_sides: left})");
    const auto paths = r->makeBorderSidePaths();
    ASSERT_EQ (paths.size(), 1u);
    // left = 1, top = 1, bottom = 59: from (1, 49) up to (1, 11), then the top-left arc to (11, 1).
    const auto b = paths[0].getBounds();
    // These are the bounds of the path without its stroke. The line lies half the stroke width, 1,
    // inside the box, and the stroke then covers x from 0 to 2.
    EXPECT_NEAR (b.getX(), 1.0f, 0.01f);
    EXPECT_NEAR (b.getY(), 1.0f, 0.01f);
    EXPECT_NEAR (b.getBottom(), 49.0f, 0.01f);
    EXPECT_NEAR (b.getRight(), 11.0f, 0.01f);

    const auto image = paintShape (*r, 40, 60);
    EXPECT_EQ (image.getPixelAt (1, 30), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (38, 30), juce::Colour (juce::Colours::white)); // no right side
    EXPECT_EQ (image.getPixelAt (20, 58), juce::Colour (juce::Colours::white)); // no bottom
}

TEST_F (RectShapes, AnAreaRepaintedInsideTheShapeGetsThePixelsOfAWholePaint)
{
    // The repaint of a small area inside the shape (a pulsing icon) takes a cheaper way: its
    // pixels must be those of the whole shape painted at once, at any scale, with an opaque or
    // translucent fill, a shadow under an opaque one, and a border on some sides.
    const juce::Rectangle<int> areas[] = { { 24, 16, 9, 9 }, { 12, 22, 5, 5 }, { 40, 30, 6, 6 } };
    const char* shapes[] = {
        R"({template: rounded_rect, x: 2.5, y: 3, width: 60, height: 40, corner_radius: 9, fill: "#ff336699",
            stroke: "#ffeeaa00", stroke_width: 2, shadow_color: "#80000000", shadow_blur: 6, shadow_offset_y: 2})",
        R"({template: rounded_rect, x: 2.5, y: 3.5, width: 60, height: 40, corner_radius: 9, fill: "#80336699",
            stroke: "#ffeeaa00", stroke_width: 2})",
        R"({template: rounded_rect, x: 3, y: 3, width: 58, height: 38, corner_radius_tl: 14, fill: "#ff336699",
            stroke: "#ffeeaa00", stroke_width: 3, border_sides: "top left"})",
    };

    // The scale of 1.25 and the half-unit origins put edges between pixels, where two ways of
    // painting could round differently.
    for (const auto* yaml : shapes)
        for (const auto scale : { 1.0f, 1.25f })
        {
            auto r = shape<RoundedRectShape> (yaml);
            const auto paint = [&] (std::optional<juce::Rectangle<int>> area)
            {
                juce::Image image (juce::Image::ARGB, 90, 60, true);
                juce::Graphics g (image);
                g.fillAll (juce::Colours::white);
                if (area)
                    g.reduceClipRegion (*area); // as a window repaints: device pixels, then the scale
                g.addTransform (juce::AffineTransform::scale (scale));
                r->paint (g);
                return image;
            };
            // Painted without the extra clip, this is the reference for the areas below.
            const auto whole = paint (std::nullopt);
            for (const auto& area : areas)
            {
                const auto part = paint (area);
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        ASSERT_EQ (part.getPixelAt (x, y), whole.getPixelAt (x, y))
                            << yaml << " at scale " << scale << ", area " << area.toString() << ", pixel " << x << " " << y;
            }
        }
}

TEST_F (RectShapes, NodeRadiiAndSidesSurviveAHoverLook)
{
    auto widget = make (R"({id: w, prf_width: 60, prf_height: 40, components: {default: [
        {template: rounded_rect, id: bg, width: 60, height: 40, corner_radius: 8, corner_radius_tl: 0,
         border_sides: top, fill: "#336699", h_growth: always}],
        hover: {bg: {corner_radius: 2, corner_radius_tl: 5, border_sides: "left right", fill: "ff000000"}}}})");
    ASSERT_NE (widget, nullptr);
    auto* bg = dynamic_cast<RoundedRectShape*> (widget->findShape ("bg"));
    ASSERT_NE (bg, nullptr);

    // State 1 applies the hover block to the shape with the matching id, and state 0 takes it off
    // again.
    widget->setInteractionState (1);
    EXPECT_EQ (bg->current().topLeft, 5.0f);
    EXPECT_EQ (bg->current().borderSides.bits, BorderSides::left | BorderSides::right);
    widget->setInteractionState (0);
    // The node's explicit 0 has to come back as 0. Were it taken for unset, the corner would fall
    // back to corner_radius and the effective radius would be 8.
    EXPECT_EQ (bg->current().topLeft, 0.0f);
    EXPECT_EQ (bg->current().cornerRadius, 8.0f);
    EXPECT_EQ (bg->current().borderSides.bits, BorderSides::top);
    EXPECT_EQ (bg->getEffectiveRadii()[0], 0.0f);

    // Growth: the outline follows the owner's new width at the next paint.
    widget->setSize (90, 40);
    juce::Image image (juce::Image::ARGB, 90, 40, true);
    juce::Graphics g (image);
    // This paints the widget into the image without a window, and the layout done on the way
    // widens the shape from 60 to 90.
    widget->paintEntireComponent (g, true);
    EXPECT_EQ (bg->getOutline().getBounds().getWidth(), 90.0f);
    // x = 85 lies beyond the node's width of 60, so the colour shows that the fill grew too.
    EXPECT_EQ (image.getPixelAt (85, 20), juce::Colour (0xff336699));
}

TEST_F (RectShapes, TheKeptOutlineIsTheOneTheCurrentBoxAndCornersGiveAfterEveryChange)
{
    // Every paint lays the shapes out again; the outline is built again only when that or a
    // look moved the box or a corner.
    auto widget = make (R"({id: w, prf_width: 60, prf_height: 40, components: {default: [
        {template: rounded_rect, id: bg, width: 60, height: 40, corner_radius: 8, fill: "#336699", h_growth: always}],
        hover: {bg: {corner_radius: 3, corner_radius_br: 12}}}})");
    ASSERT_NE (widget, nullptr);
    auto* bg = dynamic_cast<RoundedRectShape*> (widget->findShape ("bg"));
    ASSERT_NE (bg, nullptr);

    // Builds a fresh path from the current box and radii and compares it for exact equality with
    // the outline the shape kept. A change that fails to renew the kept outline shows up at the
    // step that made it.
    const auto paintAndCheck = [&] (const char* step)
    {
        juce::Image image (juce::Image::ARGB, 120, 60, true);
        juce::Graphics g (image);
        widget->paintEntireComponent (g, true);
        const auto& v = bg->current();
        const auto r = bg->getEffectiveRadii();
        juce::Path expected;
        RoundedRectShape::buildRoundedRectPath (expected, v.x, v.y, v.width, v.height, r[0], r[1], r[2], r[3]);
        EXPECT_TRUE (bg->getOutline() == expected) << step;
    };

    widget->setSize (60, 40);
    paintAndCheck ("first paint");
    // Nothing changes between these two paints, so the kept outline serves a second time.
    paintAndCheck ("painted again");
    widget->setSize (110, 40);
    paintAndCheck ("grown");
    // The hover look changes corners without touching the box: the common radius goes from 8 to 3
    // and the bottom right one to 12.
    widget->setInteractionState (1);
    paintAndCheck ("hover corners");
    widget->setInteractionState (0);
    paintAndCheck ("base corners");
    // Wider than the node's 60 but narrower than the last paint, so the outline must follow a
    // smaller box as well.
    widget->setSize (70, 40);
    paintAndCheck ("shrunk");
}

TEST_F (RectShapes, BoundFillFollowsTheSelection)
{
    auto r = shape<RoundedRectShape> (R"({template: rounded_rect,
        fill: {bind: selection_state, values: ["#111111", "#222222"]}})");
    EXPECT_EQ (r->current().fill, juce::Colour (0xff111111));
    // The fill listens to its bound name, so toggle_state changes nothing even though 1 is a valid
    // index.
    EXPECT_FALSE (r->updateFromValue ("toggle_state", 1.0f));
    EXPECT_TRUE (r->updateFromValue ("selection_state", 1.0f));
    EXPECT_EQ (r->current().fill, juce::Colour (0xff222222));
    // Two entries allow indexes 0 and 1; a value outside them keeps the last colour and does not
    // clear it.
    EXPECT_FALSE (r->updateFromValue ("selection_state", 2.0f));
    EXPECT_FALSE (r->updateFromValue ("selection_state", -1.0f));
    EXPECT_EQ (r->current().fill, juce::Colour (0xff222222));
    // The reset returns to entry 0, the colour shown before a value arrived.
    r->resetState();
    EXPECT_EQ (r->current().fill, juce::Colour (0xff111111));

    // A binding without a values list starts fully transparent, and even index 0 has no entry to
    // pick.
    auto empty = shape<RoundedRectShape> ("{template: rounded_rect, fill: {bind: selection_state}}");
    EXPECT_EQ (empty->current().fill.getARGB(), 0u);
    EXPECT_FALSE (empty->updateFromValue ("selection_state", 0.0f));
}
} // namespace
