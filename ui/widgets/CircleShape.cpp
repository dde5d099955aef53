/*
 * Draws a circle or ellipse and, when a widget drives its angle, moves it round an orbit.
 * createCircleShape reads the node into plain values and hands them to the shape; later
 * updateFromValue either moves the circle or recolours it through the fill binding.
 */
#include "ui/widgets/CircleShape.h"

#include "ui/widgets/ShapeKeyReaders.h"

#include <cmath>

using namespace shapekeys;

CircleShape::CircleShape (const Values& initial, const Orbit& orbit, bool orbitForm)
    : FilledBoxShape (initial), orbitValues (orbit)
{
    if (orbitForm)
        updateOrbitPosition();
    // Copied again after the orbit has placed the box, so resetToBase returns to that place rather
    // than to the initial x and y.
    baseValues = values;
}

// Angle 0 is at the top and angles run clockwise, as y grows downwards. With centre (50, 50),
// radius 20, width 10 and angle 90, the box starts at (65, 45).
void CircleShape::updateOrbitPosition()
{
    const auto a = orbitValues.angle * degreesToRadians;
    const auto r = values.width / 2.0f;
    values.x = orbitValues.cx + std::sin (a) * orbitValues.radius - r;
    values.y = orbitValues.cy - std::cos (a) * orbitValues.radius - r;
}

void CircleShape::paint (juce::Graphics& g)
{
    if (! shadows.empty())
    {
        juce::Path outline;
        outline.addEllipse (values.x, values.y, values.width, values.height);
        paintShadows (g, outline, ShadowPixels::rounded);
    }
    if (takeFill (g))
        g.fillEllipse (values.x, values.y, values.width, values.height);
    if (takeStroke (g))
        g.drawEllipse (strokeBox(), values.strokeWidth);
}

bool CircleShape::updateFromValue (const juce::String& key, float number)
{
    if (orbitValues.angleBound && key == "modulated_angle")
    {
        orbitValues.angle = number;
        updateOrbitPosition();
        return true;
    }

    const auto picked = fillBinding.pick (key, number);
    if (picked)
        values.fill = *picked;
    return picked.has_value();
}

void CircleShape::applyGrowth (juce::Rectangle<int> area)
{
    // With a bound angle, the next value would recompute x and y from the orbit.
    if (! orbitValues.angleBound)
        FilledBoxShape::applyGrowth (area);
}

std::unique_ptr<Shape> createCircleShape (const juce::var& node, PropertyResolver& resolver)
{
    CircleShape::Values v;
    CircleShape::Orbit orbit;
    // One orbit key is enough to choose this form; the others then take their defaults.
    const auto orbitForm = has (node, "orbit_cx") || has (node, "orbit_cy") || has (node, "orbit_radius");

    if (orbitForm)
    {
        orbit.cx = number (resolver, node, "orbit_cx", 0.0f);
        orbit.cy = number (resolver, node, "orbit_cy", 0.0f);
        orbit.radius = number (resolver, node, "orbit_radius", 20.0f);
        v.width = v.height = 2.0f * number (resolver, node, "radius", 5.0f);
        orbit.angle = angle (resolver, node, "angle", orbit.angleBound);
    }
    else
    {
        readRoundBox (resolver, node, v);
    }

    FillBinding fill;
    v.fill = fill.read (resolver, node);
    readStroke (resolver, node, v);

    auto shape = std::make_unique<CircleShape> (v, orbit, orbitForm);
    shape->setFillBinding (std::move (fill));
    shape->readCommonKeys (node, resolver);
    return shape;
}
