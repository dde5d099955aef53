/*
 * Draws a stroked circular arc inside a box and builds that shape from a node. The factory reads
 * box, angles and stroke into one values struct, constructs the shape from it and then lets it
 * read the common keys. Painting rebuilds the path from those values, so the update methods only
 * write fields and return whether they took the key.
 */
#include "ui/widgets/ArcShape.h"

#include "ui/widgets/ShapeKeyReaders.h"

using namespace shapekeys;

ArcShape::ArcShape (const Values& initial, bool bound) : BoxedShape (initial), endAngleBound (bound) {}

float ArcShape::getRadius() const
{
    // A stroke lies half on each side of its path, so half its width comes off to keep the outer
    // edge in the box: 40 x 40 with a stroke of 4 gives 20 - 2 = 18.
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
    if (! hasStroke())
        return;

    const auto path = makePath();
    paintShadows (g, path);
    g.setColour (tinted (values.stroke));
    g.strokePath (path, juce::PathStrokeType (values.strokeWidth, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
}

bool ArcShape::updateFromValue (const juce::String& key, float number)
{
    // With an unbound end angle even "value_angle" is refused, and the fixed angle stays.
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

void ArcShape::applyStateProperties (const juce::DynamicObject& look)
{
    applyBoxState (look);
    // Angles the look does not give keep their current values.
    for (const auto& [name, target] : { std::pair<const char*, float*> { "start_angle", &values.startAngle },
                                        { "end_angle", &values.endAngle } })
        if (look.hasProperty (name))
            *target = plainNumber (look.getProperty (name));
    applyStrokeState (look);
}

std::unique_ptr<Shape> createArcShape (const juce::var& node, PropertyResolver& resolver)
{
    ArcShape::Values v;
    readRoundBox (resolver, node, v);

    v.startAngle = number (resolver, node, "start_angle", 0.0f);
    bool bound = false;
    v.endAngle = angle (resolver, node, "end_angle", bound);
    readStroke (resolver, node, v);

    auto shape = std::make_unique<ArcShape> (v, bound);
    shape->readCommonKeys (node, resolver);
    return shape;
}
