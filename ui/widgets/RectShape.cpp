/*
 * Reads a node's box, fill and border into plain values, then paints from those values, back to
 * front.
 */
#include "ui/widgets/RectShape.h"

#include "ui/resources/PropertyResolver.h"

void RectShape::paint (juce::Graphics& g)
{
    // The casts drop fractions: a box 30.7 wide gets the shadow of one 30 wide.
    paintShadows (g, { (int) values.x, (int) values.y, (int) values.width, (int) values.height });
    if (takeFill (g))
        g.fillRect (getBounds());
    if (takeStroke (g))
        g.drawRect (strokeBox(), values.strokeWidth);
}

std::unique_ptr<Shape> createRectShape (const juce::var& node, PropertyResolver& resolver)
{
    using namespace shapekeys;
    RectShape::Values v;
    readBox (resolver, node, v);
    v.fill = colour (resolver, node, "fill", {});
    readStroke (resolver, node, v);

    auto shape = std::make_unique<RectShape> (v);
    shape->readCommonKeys (node, resolver);
    return shape;
}
