/*
 * Draws a stroked line whose endpoints are either given directly or computed from a centre, a
 * radius and an angle. createLineShape picks the form from the node's keys, and the constructor
 * keeps a copy of the resulting values as the base. Layout, growth, state looks and a bound angle
 * then change only the working values, which paint and getBounds read. resetToBase copies the base
 * back over them.
 */
#include "ui/widgets/LineShape.h"

#include "ui/widgets/ShapeKeyReaders.h"

#include <cmath>

using namespace shapekeys;

LineShape::LineShape (const Values& initial, const Radial& radialToUse, bool radialForm)
    : values (initial), radial (radialToUse)
{
    if (radialForm)
        updateEndpointsFromAngle();
    // Copied after the radial endpoints are computed, so that the base holds them too.
    baseValues = values;
}

// Angle 0 points up and larger angles turn clockwise, because y grows downwards. Centre (50, 50),
// radius 20 and angle 90 end the line at (70, 50).
void LineShape::updateEndpointsFromAngle()
{
    const auto a = values.angle * degreesToRadians;
    values.x1 = radial.cx;
    values.y1 = radial.cy;
    values.x2 = radial.cx + std::sin (a) * radial.radius;
    values.y2 = radial.cy - std::cos (a) * radial.radius;
}

void LineShape::paint (juce::Graphics& g)
{
    // This also skips the shadows of a line that has no stroke.
    if (values.strokeWidth <= 0.0f || values.stroke.getARGB() == 0)
        return;

    if (! shadows.empty())
    {
        juce::Path path;
        path.startNewSubPath (values.x1, values.y1);
        path.lineTo (values.x2, values.y2);
        paintShadows (g, path);
    }
    g.setColour (tinted (values.stroke));
    g.drawLine (values.x1, values.y1, values.x2, values.y2, values.strokeWidth);
}

bool LineShape::updateFromValue (const juce::String& key, float number)
{
    // Returns true only when the key was used. A fixed angle refuses updates even in the radial
    // form.
    if (key != "value_angle" || ! radial.angleBound)
        return false;
    values.angle = number;
    updateEndpointsFromAngle();
    return true;
}

// Half the stroke is added on each side, in whatever order the endpoints lie: (0, 0) to (50, 0)
// with stroke 4 gives x -2, y -2, width 54 and height 4.
juce::Rectangle<float> LineShape::getBounds() const
{
    const auto h = values.strokeWidth / 2.0f;
    const auto left = std::min (values.x1, values.x2) - h;
    const auto top = std::min (values.y1, values.y2) - h;
    return { left, top, std::max (values.x1, values.x2) + h - left, std::max (values.y1, values.y2) + h - top };
}

// The numbers are percentages of the area. The start is set before the end because width and
// height count from it: in an area at x 10 with width 200, relX 25 gives x1 60, and relWidth 50
// then gives x2 160.
void LineShape::applyRelativeLayout (juce::Rectangle<int> area)
{
    const auto a = area.toFloat();
    if (relX)
        values.x1 = *relX / 100.0f * a.getWidth() + a.getX();
    if (relY)
        values.y1 = *relY / 100.0f * a.getHeight() + a.getY();
    if (relWidth)
        values.x2 = *relWidth / 100.0f * a.getWidth() + values.x1;
    if (relHeight)
        values.y2 = *relHeight / 100.0f * a.getHeight() + values.y1;
}

// Growth on both axes makes a diagonal from the top left to the bottom right corner.
void LineShape::applyGrowth (juce::Rectangle<int> area)
{
    if (hGrowth != GrowthPolicy::never)
    {
        values.x1 = (float) area.getX();
        values.x2 = (float) area.getRight();
    }
    if (vGrowth != GrowthPolicy::never)
    {
        values.y1 = (float) area.getY();
        values.y2 = (float) area.getBottom();
    }
}

void LineShape::applyStateProperties (const juce::DynamicObject& look)
{
    // Keys absent from the look keep their current values.
    for (const auto& [name, target] : { std::pair<const char*, float*> { "x1", &values.x1 },
                                        { "y1", &values.y1 },
                                        { "x2", &values.x2 },
                                        { "y2", &values.y2 },
                                        { "stroke_width", &values.strokeWidth } })
        if (look.hasProperty (name))
            *target = plainNumber (look.getProperty (name));
    if (look.hasProperty ("stroke"))
        values.stroke = juce::Colour::fromString (look.getProperty ("stroke").toString());
}

void LineShape::resetToBase()
{
    // This also drops what relative layout and growth had set, so they must run again to take
    // effect.
    values = baseValues;
    if (radial.angleBound)
        updateEndpointsFromAngle();
}

std::unique_ptr<Shape> createLineShape (const juce::var& node, PropertyResolver& resolver)
{
    LineShape::Values v;
    LineShape::Radial radial;
    v.stroke = colour (resolver, node, "stroke", juce::Colour (0xff000000));
    v.strokeWidth = number (resolver, node, "stroke_width", 1.0f);

    // A plain angle without "cx" does not select the radial form; the two points are read instead
    // and the angle is ignored.
    const auto radialForm = isBinding (node.getProperty ("angle", {})) || has (node, "cx");
    if (radialForm)
    {
        v.angle = angle (resolver, node, "angle", radial.angleBound);
        radial.cx = number (resolver, node, "cx", 0.0f);
        radial.cy = number (resolver, node, "cy", 0.0f);
        radial.radius = number (resolver, node, "radius", 20.0f);
    }
    else
    {
        v.x1 = number (resolver, node, "x1", 0.0f);
        v.y1 = number (resolver, node, "y1", 0.0f);
        v.x2 = number (resolver, node, "x2", 50.0f);
        v.y2 = number (resolver, node, "y2", 0.0f);
    }

    auto shape = std::make_unique<LineShape> (v, radial, radialForm);
    shape->readCommonKeys (node, resolver);
    return shape;
}
