/*
 * Builds circles, arcs and lines from YAML nodes and checks the geometry they compute, how bound
 * values move them and what they paint. A node goes through the shape factory, and the result is
 * cast to its concrete kind so that its own state can be read. Painting goes to an image cleared
 * to transparent, where alpha alone tells drawn from untouched. Angles are in degrees, with 0
 * pointing up, and grow clockwise.
 */
#include "ui/widgets/ArcShape.h"
#include "ui/widgets/CircleShape.h"
#include "ui/widgets/LineShape.h"
#include "ui/widgets/ShapeFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace radialshapestest
{
using testsupport::yamlTree;

template <typename Kind>
std::unique_ptr<Kind> build (const char* yaml)
{
    auto resolver = testsupport::makeWidgetResolver ("{orbit: \"40\"}");
    auto shape = createShape (yamlTree (yaml), *resolver, nullptr, {});
    auto* kind = dynamic_cast<Kind*> (shape.get());
    EXPECT_NE (kind, nullptr) << yaml;
    // Both pointers refer to one object, so the factory's pointer must let go, or the shape would
    // be deleted twice.
    shape.release();
    return std::unique_ptr<Kind> (kind);
}

juce::Image paintShape (Shape& shape, int size = 80)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    shape.paint (g);
    return image;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

TEST (CircleShape, FormsAndTheirBoxes)
{
    struct Case
    {
        const char* node;
        juce::Rectangle<float> box;
    };
    // The orbit form wins over x, width and cx: at 90 degrees its centre is (50 + 40, 50), so
    // radius 5 gives a box from (85, 45). A radius without a centre lies around the origin.
    // Without a size the box is 40 by 40, and cx then puts its left edge at 30 - 20 = 10; a width
    // key, even a bound one, stops that.
    for (const auto& c : {
             Case { "{template: circle, orbit_cx: 50, orbit_cy: 50, orbit_radius: \"$tokens.orbit\", radius: 5, angle: 90,"
                    " x: 3, width: 90, cx: 7}",
                    { 85, 45, 10, 10 } },
             Case { "{template: circle, radius: 12}", { -12, -12, 24, 24 } },
             Case { "{template: circle}", { 0, 0, 40, 40 } },
             Case { "{template: circle, width: 30, prf_width: 20, x: 2}", { 2, 0, 20, 40 } },
             Case { "{template: circle, cx: 30, cy: 20, width: {bind: w}}", { 0, 0, 40, 40 } },
             Case { "{template: circle, cx: 30, cy: 20}", { 10, 0, 40, 40 } },
         })
        EXPECT_EQ (build<CircleShape> (c.node)->getBounds(), c.box) << c.node;
}

TEST (CircleShape, BoundOrbitFollowsModulatedAngleAndResetKeepsTheBuiltPosition)
{
    auto bound = build<CircleShape> ("{template: circle, orbit_cx: 50, orbit_cy: 50, orbit_radius: 40, radius: 5,"
                                     " angle: {bind: modulated_angle}, h_growth: always}");
    EXPECT_EQ (bound->getBounds(), juce::Rectangle<float> (45, 5, 10, 10)) << "angle 0 points up";
    // The centre goes from (50, 10) to (50, 90), hence a top edge at 90 - 5 = 85.
    EXPECT_TRUE (bound->updateFromValue ("modulated_angle", 180.0f));
    EXPECT_NEAR (bound->getBounds().getY(), 85.0f, 1.0e-4f);
    bound->applyGrowth ({ 0, 0, 200, 200 });
    EXPECT_NEAR (bound->getBounds().getWidth(), 10.0f, 1.0e-4f) << "an orbiting circle does not grow";
    bound->resetToBase();
    EXPECT_EQ (bound->getBounds(), juce::Rectangle<float> (45, 5, 10, 10));
    EXPECT_EQ (bound->orbit().angle, 180.0f) << "the angle keeps its last value";

    auto fixed = build<CircleShape> ("{template: circle, orbit_cx: 50, orbit_cy: 50, orbit_radius: 40, radius: 5, angle: 90}");
    EXPECT_FALSE (fixed->updateFromValue ("modulated_angle", 0.0f));
    EXPECT_EQ (fixed->getBounds(), juce::Rectangle<float> (85, 45, 10, 10));
}

TEST (CircleShape, BoundFillListAndStrokeInsideTheBox)
{
    auto circle = build<CircleShape> (
        "{template: circle, x: 10, y: 10, width: 40, height: 40, fill: {bind: toggle_state, values: [\"#ff0000\", \"#00ff00\", \"#0000ff\"]}}");
    EXPECT_EQ (circle->current().fill, juce::Colour (0xffff0000));
    // The value is cut to a whole index, so 1.9 picks entry 1.
    EXPECT_TRUE (circle->updateFromValue ("toggle_state", 1.9f));
    EXPECT_EQ (circle->current().fill, juce::Colour (0xff00ff00));
    // Indexes run from 0 to 2 here. A value outside them, or under another name, reports no change
    // and leaves the colour alone.
    EXPECT_FALSE (circle->updateFromValue ("toggle_state", 3.0f));
    EXPECT_FALSE (circle->updateFromValue ("toggle_state", -1.0f));
    EXPECT_FALSE (circle->updateFromValue ("other", 0.0f));
    EXPECT_EQ (circle->current().fill, juce::Colour (0xff00ff00));

    auto ring = build<CircleShape> ("{template: circle, x: 10, y: 10, width: 40, height: 40, stroke: \"#ffffff\", stroke_width: 4}");
    const auto image = paintShape (*ring);
    // The box starts at x = 10 and the stroke is 4 wide, so on the middle row it covers pixels 10
    // to 13.
    EXPECT_EQ (image.getPixelAt (13, 30).getAlpha(), 255) << "the stroke lies inside the box";
    EXPECT_EQ (image.getPixelAt (9, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0) << "no fill";
}

TEST (ArcShape, RadiusBoundEndAngleAndTheCasesThatDrawNothing)
{
    auto arc = build<ArcShape> ("{template: arc, cx: 40, cy: 40, radius: 20, stroke: \"#ffffff\", stroke_width: 4,"
                                " end_angle: {bind: v}, shadow_color: \"#ff0000\", shadow_blur: 4}");
    EXPECT_EQ (arc->getBounds(), juce::Rectangle<float> (20, 20, 40, 40));
    // The stroke's outer edge stays on the given radius, so its middle line runs at 20 - 4 / 2 =
    // 18.
    EXPECT_FLOAT_EQ (arc->getRadius(), 18.0f);
    EXPECT_TRUE (isBlank (paintShape (*arc))) << "start and end both 0 until a value arrives";
    // The node binds v, yet the end angle follows value_angle and refuses modulated_angle.
    EXPECT_TRUE (arc->updateFromValue ("value_angle", 135.0f));
    EXPECT_FALSE (arc->updateFromValue ("modulated_angle", 10.0f));

    // Between 0 and 135 degrees the arc passes 3 o'clock, so it reaches the full 40 + 18 = 58 on
    // the right, and it ends 18 * cos 45 below the centre, at about 52.7.
    const auto path = arc->makePath().getBounds();
    EXPECT_NEAR (path.getX(), 40.0f, 0.5f) << "from 12 o'clock clockwise";
    EXPECT_NEAR (path.getRight(), 58.0f, 0.5f);
    EXPECT_NEAR (path.getY(), 22.0f, 0.5f);
    EXPECT_NEAR (path.getBottom(), 40.0f + 18.0f * std::sqrt (0.5f), 0.5f);
    const auto drawn = paintShape (*arc);
    EXPECT_EQ (drawn.getPixelAt (57, 40).getAlpha(), 255) << "3 o'clock on the stroke";
    EXPECT_EQ (drawn.getPixelAt (23, 40).getAlpha(), 0) << "9 o'clock is outside the arc";

    // Each node lacks something else: a stroke width, a stroke colour, or a radius once half the
    // stroke is taken off, 1 - 2 = -1. The shadow is not drawn alone either.
    for (const auto* node : { "{template: arc, radius: 20, stroke: \"#ffffff\", stroke_width: 0, end_angle: 90, shadow_blur: 4}",
                              "{template: arc, radius: 20, stroke_width: 4, end_angle: 90, shadow_color: \"#ff0000\"}",
                              "{template: arc, radius: 1, stroke: \"#ffffff\", stroke_width: 4, end_angle: 90}" })
        EXPECT_TRUE (isBlank (paintShape (*build<ArcShape> (node)))) << node;

    auto fixed = build<ArcShape> ("{template: arc, width: 30, height: 20, start_angle: -90, end_angle: 45}");
    EXPECT_EQ (fixed->getBounds(), juce::Rectangle<float> (0, 0, 30, 20));
    EXPECT_FALSE (fixed->updateFromValue ("value_angle", 90.0f));
    EXPECT_EQ (fixed->current().endAngle, 45.0f);
}

TEST (LineShape, TwoPointAndRadialFormsStateChangesAndLayout)
{
    auto plain = build<LineShape> ("{template: line}");
    EXPECT_EQ (plain->current().x2, 50.0f);
    EXPECT_EQ (plain->current().stroke, juce::Colour (0xff000000));
    EXPECT_EQ (plain->current().strokeWidth, 1.0f);
    // The default line runs from (0, 0) to (50, 0), and its box is grown by half the stroke width
    // on every side: 50 + 2 * 0.5 = 51.
    EXPECT_EQ (plain->getBounds(), juce::Rectangle<float> (-0.5f, -0.5f, 51.0f, 1.0f));
    EXPECT_FALSE (plain->setProperty ("x", 3.0f));
    EXPECT_FALSE (plain->updateFromValue ("value_angle", 90.0f));

    auto radial = build<LineShape> ("{template: line, cx: 20, cy: 20, radius: 10, angle: 180}");
    const auto check = [] (const LineShape& line, float x2, float y2)
    {
        EXPECT_NEAR (line.current().x1, 20.0f, 1.0e-4f);
        EXPECT_NEAR (line.current().y1, 20.0f, 1.0e-4f);
        EXPECT_NEAR (line.current().x2, x2, 1.0e-4f);
        EXPECT_NEAR (line.current().y2, y2, 1.0e-4f);
    };
    check (*radial, 20.0f, 30.0f);
    // Neither a look that changes the stroke nor its reset may disturb the end point worked out
    // from centre, radius and angle.
    radial->applyState (yamlTree ("{stroke_width: 3}"));
    radial->resetState();
    check (*radial, 20.0f, 30.0f);

    auto pointer = build<LineShape> ("{template: line, cx: 20, cy: 20, radius: 10, angle: {bind: value_angle}}");
    // A bound angle counts as 0 until a value arrives, so the pointer starts straight up, 10 above
    // its centre.
    check (*pointer, 20.0f, 10.0f);
    EXPECT_TRUE (pointer->updateFromValue ("value_angle", 90.0f));
    check (*pointer, 30.0f, 20.0f);
    pointer->resetToBase();
    check (*pointer, 20.0f, 10.0f);

    auto relative = build<LineShape> ("{template: line, rel_x: 10%, rel_y: 50%, rel_width: 80%}");
    // x1 is 10% of 200 = 20, y1 is 50% of 40 = 20, and x2 is x1 plus 80% of 200, 20 + 160 = 180.
    relative->applyRelativeLayout ({ 0, 0, 200, 40 });
    EXPECT_EQ (relative->current().x1, 20.0f);
    EXPECT_EQ (relative->current().y1, 20.0f);
    EXPECT_EQ (relative->current().x2, 180.0f) << "measured from the start";
    EXPECT_EQ (relative->current().y2, 0.0f) << "no rel_height: unchanged";

    auto thin = build<LineShape> ("{template: line, stroke_width: 0}");
    EXPECT_TRUE (isBlank (paintShape (*thin)));
}
} // namespace
