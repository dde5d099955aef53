#include "ui/widgets/CircleShape.h"

#include "ui/widgets/ShapeKeyReaders.h"

#include <cmath>

using namespace shapekeys;

CircleShape::CircleShape (const Values& initial, const Orbit& orbit, bool orbitForm)
    : BoxedShape (initial), orbitValues (orbit)
{
    if (orbitForm)
        updateOrbitPosition();
    baseValues = values;
}

void CircleShape::updateOrbitPosition()
{
    const auto a = orbitValues.angle * degreesToRadians;
    const auto r = values.width / 2.0f;
    values.x = orbitValues.cx + std::sin (a) * orbitValues.radius - r;
    values.y = orbitValues.cy - std::cos (a) * orbitValues.radius - r;
}

void CircleShape::setFillBinding (const juce::String& bindKey, juce::Array<juce::Colour> colours)
{
    fillBindKey = bindKey;
    fillColours = std::move (colours);
}

void CircleShape::paint (juce::Graphics& g)
{
    if (! shadows.empty())
    {
        juce::Path outline;
        outline.addEllipse (values.x, values.y, values.width, values.height);
        for (const auto& unscaled : shadows)
        {
            const auto shadow = scaledShadow (unscaled);
            const juce::DropShadow drop (tinted (shadow.colour), std::max (1, juce::roundToInt (shadow.blur)),
                                         { juce::roundToInt (shadow.offsetX), juce::roundToInt (shadow.offsetY) });
            drop.drawForPath (g, outline);
        }
    }

    if (values.fill.getARGB() != 0)
    {
        g.setColour (tinted (values.fill));
        g.fillEllipse (values.x, values.y, values.width, values.height);
    }

    const auto w = values.strokeWidth;
    if (w > 0.0f && values.stroke.getARGB() != 0)
    {
        g.setColour (tinted (values.stroke));
        g.drawEllipse (values.x + w / 2.0f, values.y + w / 2.0f, values.width - w, values.height - w, w);
    }
}

bool CircleShape::updateFromValue (const juce::String& key, float number)
{
    if (orbitValues.angleBound && key == "modulated_angle")
    {
        orbitValues.angle = number;
        updateOrbitPosition();
        return true;
    }

    if (fillBindKey.isEmpty() || fillColours.isEmpty() || key != fillBindKey)
        return false;
    const auto index = (int) number;
    if (index < 0 || index >= fillColours.size())
        return false;
    values.fill = fillColours[index];
    return true;
}

void CircleShape::applyGrowth (juce::Rectangle<int> area)
{
    if (! orbitValues.angleBound)
        BoxedShape::applyGrowth (area);
}

void CircleShape::applyStateProperties (const juce::var& properties)
{
    auto* object = properties.getDynamicObject();
    if (object == nullptr)
        return;
    applyBoxState (*object);
    applyStrokeState (*object);
    applyFillState (*object);
}

std::unique_ptr<Shape> createCircleShape (const juce::var& node, PropertyResolver& resolver)
{
    CircleShape::Values v;
    CircleShape::Orbit orbit;
    const auto orbitForm = has (node, "orbit_cx") || has (node, "orbit_cy") || has (node, "orbit_radius");

    if (orbitForm)
    {
        orbit.cx = number (resolver, node, "orbit_cx", 0.0f);
        orbit.cy = number (resolver, node, "orbit_cy", 0.0f);
        orbit.radius = number (resolver, node, "orbit_radius", 20.0f);
        v.width = v.height = 2.0f * number (resolver, node, "radius", 5.0f);
        orbit.angle = angle (resolver, node, "angle", orbit.angleBound);
    }
    else if (has (node, "width") || has (node, "height") || has (node, "prf_width") || has (node, "prf_height"))
    {
        v.x = bindableNumber (resolver, node, "x", 0.0f);
        v.y = bindableNumber (resolver, node, "y", 0.0f);
        v.width = has (node, "prf_width") ? number (resolver, node, "prf_width", 40.0f)
                                          : bindableNumber (resolver, node, "width", 40.0f);
        v.height = has (node, "prf_height") ? number (resolver, node, "prf_height", 40.0f)
                                            : bindableNumber (resolver, node, "height", 40.0f);
    }
    else if (has (node, "cx") || has (node, "cy") || has (node, "radius"))
    {
        const auto cx = bindableNumber (resolver, node, "cx", 0.0f);
        const auto cy = number (resolver, node, "cy", 0.0f);
        const auto radius = number (resolver, node, "radius", 20.0f);
        v.x = cx - radius;
        v.y = cy - radius;
        v.width = v.height = 2.0f * radius;
    }

    juce::String bindKey;
    juce::Array<juce::Colour> colours;
    const auto fill = node.getProperty ("fill", {});
    const auto fillBound = isBinding (fill) && fill["bind"].toString().isNotEmpty();
    if (fillBound)
    {
        bindKey = fill["bind"].toString();
        if (const auto* list = fill["values"].getArray())
            for (const auto& item : *list)
                colours.add (resolver.resolveColour (item.toString()));
        v.fill = colours.isEmpty() ? juce::Colours::transparentBlack : colours.getFirst();
    }
    else
    {
        v.fill = colour (resolver, node, "fill", juce::Colours::transparentBlack);
    }
    v.stroke = colour (resolver, node, "stroke", juce::Colours::transparentBlack);
    v.strokeWidth = number (resolver, node, "stroke_width", 0.0f);

    auto shape = std::make_unique<CircleShape> (v, orbit, orbitForm);
    if (fillBound)
        shape->setFillBinding (bindKey, colours);
    shape->readCommonKeys (node, resolver);
    return shape;
}
