/*
 * Turns a node into a triangle shape and paints it inside its box. createTriangleShape reads the
 * box, direction and colours into a value record, corners derives the three points from that
 * record at each paint, and applyStateProperties can change the direction later.
 */
#include "ui/widgets/TriangleShape.h"

#include "ui/resources/PropertyResolver.h"

TriangleDirection parseTriangleDirection (const juce::String& text)
{
    const auto lower = text.toLowerCase();
    if (lower == "left")
        return TriangleDirection::left;
    if (lower == "up")
        return TriangleDirection::up;
    if (lower == "down")
        return TriangleDirection::down;
    return TriangleDirection::right;
}

// The tip lies halfway along its side: a 10 by 10 box at the origin pointing left gives (10, 0),
// (10, 10) and the tip (0, 5).
std::array<juce::Point<float>, 3> TriangleShape::corners() const
{
    const auto x = values.x, y = values.y, w = values.width, h = values.height;
    switch (values.direction)
    {
        case TriangleDirection::left: return { { { x + w, y }, { x + w, y + h }, { x, y + h / 2.0f } } };
        case TriangleDirection::up: return { { { x, y + h }, { x + w, y + h }, { x + w / 2.0f, y } } };
        case TriangleDirection::down: return { { { x, y }, { x + w, y }, { x + w / 2.0f, y + h } } };
        case TriangleDirection::right: break;
    }
    return { { { x, y }, { x, y + h }, { x + w, y + h / 2.0f } } };
}

void TriangleShape::paint (juce::Graphics& g)
{
    const auto c = corners();
    juce::Path path;
    path.addTriangle (c[0], c[1], c[2]);

    // Shadows come first so that the fill and stroke cover them. The stroke follows the fill
    // because it is centred on the outline, with half its width inside the triangle.
    paintShadows (g, path);
    if (takeFill (g))
        g.fillPath (path);
    if (takeStroke (g))
        g.strokePath (path, juce::PathStrokeType (values.strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void TriangleShape::applyStateProperties (const juce::DynamicObject& look)
{
    FilledBoxShape::applyStateProperties (look);
    // A look without a direction leaves the current one as it is, while one with an unknown word
    // turns the triangle right.
    if (look.hasProperty ("direction"))
        values.direction = parseTriangleDirection (look.getProperty ("direction").toString());
}

std::unique_ptr<Shape> createTriangleShape (const juce::var& node, PropertyResolver& resolver)
{
    using namespace shapekeys;
    TriangleShape::Values v;
    readBox (resolver, node, v);
    v.direction = parseTriangleDirection (node.getProperty ("direction", {}).toString());
    v.fill = colour (resolver, node, "fill", {});
    readStroke (resolver, node, v);

    auto shape = std::make_unique<TriangleShape> (v);
    shape->readCommonKeys (node, resolver);
    return shape;
}
