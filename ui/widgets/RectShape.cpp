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

RectShape::RectShape (const Values& initial) : values (initial), baseValues (initial) {}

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

bool RectShape::setProperty (const juce::String& name, float value)
{
    if (name == "x")
        values.x = value;
    else if (name == "y")
        values.y = value;
    else if (name == "width")
        values.width = value;
    else if (name == "height")
        values.height = value;
    else
        return false;
    return true;
}

juce::Rectangle<float> RectShape::getBounds() const { return { values.x, values.y, values.width, values.height }; }

void RectShape::applyGrowth (juce::Rectangle<int> area)
{
    growBox (area, values.x, values.y, values.width, values.height);
}

void RectShape::applyStateProperties (const juce::var& properties)
{
    auto* object = properties.getDynamicObject();
    if (object == nullptr)
        return;
    for (const char* key : { "x", "y", "width", "height" })
        if (object->hasProperty (key))
            setProperty (key, shapekeys::plainNumber (object->getProperty (key)));
    if (object->hasProperty ("fill"))
        values.fill = juce::Colour::fromString (object->getProperty ("fill").toString());
    if (object->hasProperty ("stroke"))
        values.stroke = juce::Colour::fromString (object->getProperty ("stroke").toString());
    if (object->hasProperty ("stroke_width"))
        values.strokeWidth = shapekeys::plainNumber (object->getProperty ("stroke_width"));
}

void RectShape::resetToBase() { values = baseValues; }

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
