#include "ui/widgets/ArcShape.h"

#include "ui/widgets/ShapeKeyReaders.h"

using namespace shapekeys;

ArcShape::ArcShape (const Values& initial, bool bound) : BoxedShape (initial), endAngleBound (bound) {}

float ArcShape::getRadius() const
{
    return std::min (values.width / 2.0f, values.height / 2.0f) - values.strokeWidth / 2.0f;
}

juce::Path ArcShape::makePath() const
{
    juce::Path path;
    const auto r = getRadius();
    if (r > 0.0f)
        path.addCentredArc (values.x + values.width / 2.0f, values.y + values.height / 2.0f, r, r, 0.0f,
                            values.startAngle * degreesToRadians, values.endAngle * degreesToRadians, true);
    return path;
}

void ArcShape::paint (juce::Graphics& g)
{
    if (values.strokeWidth <= 0.0f || values.stroke.getARGB() == 0)
        return;

    const auto path = makePath();
    paintShadows (g, path);
    g.setColour (tinted (values.stroke));
    g.strokePath (path, juce::PathStrokeType (values.strokeWidth, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
}

bool ArcShape::updateFromValue (const juce::String& key, float number)
{
    if (key != "value_angle" || ! endAngleBound)
        return false;
    values.endAngle = number;
    return true;
}

bool ArcShape::setProperty (const juce::String& name, float value)
{
    if (setBoxProperty (name, value))
        return true;
    if (name == "start_angle")
        values.startAngle = value;
    else if (name == "end_angle")
        values.endAngle = value;
    else
        return false;
    return true;
}

void ArcShape::applyStateProperties (const juce::var& properties)
{
    auto* object = properties.getDynamicObject();
    if (object == nullptr)
        return;
    applyBoxState (*object);
    for (const auto& [name, target] : { std::pair<const char*, float*> { "start_angle", &values.startAngle },
                                        { "end_angle", &values.endAngle } })
        if (object->hasProperty (name))
            *target = plainNumber (object->getProperty (name));
    applyStrokeState (*object);
}

std::unique_ptr<Shape> createArcShape (const juce::var& node, PropertyResolver& resolver)
{
    ArcShape::Values v;
    if (has (node, "width") || has (node, "height") || has (node, "prf_width") || has (node, "prf_height"))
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
        const auto cy = bindableNumber (resolver, node, "cy", 0.0f);
        const auto radius = number (resolver, node, "radius", 20.0f);
        v.x = cx - radius;
        v.y = cy - radius;
        v.width = v.height = 2.0f * radius;
    }

    v.startAngle = number (resolver, node, "start_angle", 0.0f);
    bool bound = false;
    v.endAngle = angle (resolver, node, "end_angle", bound);
    v.stroke = colour (resolver, node, "stroke", juce::Colours::transparentBlack);
    v.strokeWidth = number (resolver, node, "stroke_width", 0.0f);

    auto shape = std::make_unique<ArcShape> (v, bound);
    shape->readCommonKeys (node, resolver);
    return shape;
}
