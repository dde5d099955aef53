#include "ui/widgets/RectShape.h"

#include "ui/resources/PropertyResolver.h"

namespace shapekeys
{
float resolvedNumber (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback)
{
    auto* object = node.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (key))
        return fallback;
    return resolver.resolveFloat (object->getProperty (key).toString());
}

float readExtent (PropertyResolver& resolver, const juce::var& node, const char* preferredKey, const char* key,
                  float fallback)
{
    auto* object = node.getDynamicObject();
    const auto extent = object != nullptr && object->hasProperty (preferredKey)
                            ? resolvedNumber (resolver, node, preferredKey, fallback)
                            : bindableNumber (resolver, node, key, fallback);
    return extent == 0.0f ? fallback : extent;
}
} // namespace shapekeys

RectShape::RectShape (const Values& initial) : BoxedShape (initial) {}

void RectShape::paint (juce::Graphics& g)
{
    for (const auto& unscaled : shadows)
    {
        const auto shadow = scaledShadow (unscaled);
        const juce::DropShadow drop (tinted (shadow.colour), (int) shadow.blur, { (int) shadow.offsetX, (int) shadow.offsetY });
        drop.drawForRectangle (g, { (int) values.x, (int) values.y, (int) values.width, (int) values.height });
    }

    if (values.fill.getARGB() != 0)
    {
        g.setColour (tinted (values.fill));
        g.fillRect (getBounds());
    }

    const auto w = values.strokeWidth;
    if (w > 0.0f && values.stroke.getARGB() != 0)
    {
        g.setColour (tinted (values.stroke));
        g.drawRect (juce::Rectangle<float> (values.x + w / 2.0f, values.y + w / 2.0f, values.width - w, values.height - w), w);
    }
}

void RectShape::applyStateProperties (const juce::var& properties)
{
    auto* object = properties.getDynamicObject();
    if (object == nullptr)
        return;
    applyBoxState (*object);
    applyFillState (*object);
    applyStrokeState (*object);
}

std::unique_ptr<Shape> createRectShape (const juce::var& node, PropertyResolver& resolver)
{
    using namespace shapekeys;
    RectShape::Values v;
    v.x = bindableNumber (resolver, node, "x", 0.0f);
    v.y = resolvedNumber (resolver, node, "y", 0.0f);
    v.width = readExtent (resolver, node, "prf_width", "width", 50.0f);
    v.height = readExtent (resolver, node, "prf_height", "height", 30.0f);
    v.fill = resolver.resolveColour (node.getProperty ("fill", {}).toString());
    v.stroke = resolver.resolveColour (node.getProperty ("stroke", {}).toString());
    v.strokeWidth = resolvedNumber (resolver, node, "stroke_width", 0.0f);

    auto shape = std::make_unique<RectShape> (v);
    shape->readCommonKeys (node, resolver);
    return shape;
}
