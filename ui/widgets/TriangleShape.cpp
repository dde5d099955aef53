#include "ui/widgets/TriangleShape.h"

#include "ui/resources/PropertyResolver.h"
#include "ui/widgets/RectShape.h"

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

TriangleShape::TriangleShape (const Values& initial) : BoxedShape (initial) {}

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

    for (const auto& unscaled : shadows)
    {
        const auto shadow = scaledShadow (unscaled);
        const juce::DropShadow drop (tinted (shadow.colour), (int) shadow.blur, { (int) shadow.offsetX, (int) shadow.offsetY });
        drop.drawForPath (g, path);
    }

    if (values.fill.getAlpha() != 0)
    {
        g.setColour (tinted (values.fill));
        g.fillPath (path);
    }
    if (values.strokeWidth > 0.0f && values.stroke.getAlpha() != 0)
    {
        g.setColour (tinted (values.stroke));
        g.strokePath (path, juce::PathStrokeType (values.strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void TriangleShape::applyStateProperties (const juce::var& properties)
{
    auto* object = properties.getDynamicObject();
    if (object == nullptr)
        return;
    applyBoxState (*object);
    if (object->hasProperty ("direction"))
        values.direction = parseTriangleDirection (object->getProperty ("direction").toString());
    applyFillState (*object);
    applyStrokeState (*object);
}

std::unique_ptr<Shape> createTriangleShape (const juce::var& node, PropertyResolver& resolver)
{
    using namespace shapekeys;
    TriangleShape::Values v;
    v.x = resolvedNumber (resolver, node, "x", 0.0f);
    v.y = resolvedNumber (resolver, node, "y", 0.0f);
    v.width = readExtent (resolver, node, "prf_width", "width", 10.0f);
    v.height = readExtent (resolver, node, "prf_height", "height", 10.0f);
    v.direction = parseTriangleDirection (node.getProperty ("direction", {}).toString());
    auto* object = node.getDynamicObject();
    const auto colourOf = [&] (const char* key)
    {
        return object != nullptr && object->hasProperty (key) ? resolver.resolveColour (object->getProperty (key).toString())
                                                              : juce::Colour();
    };
    v.fill = colourOf ("fill");
    v.stroke = colourOf ("stroke");
    v.strokeWidth = resolvedNumber (resolver, node, "stroke_width", 0.0f);

    auto shape = std::make_unique<TriangleShape> (v);
    shape->readCommonKeys (node, resolver);
    return shape;
}
