/*
 * Reads a node's padding in one of three forms and insets rectangles with it. Each side that is
 * read passes through readSide, which keeps negative numbers out of Padding.
 */
#include "ui/resources/PaddingReader.h"

#include "ui/resources/PropertyResolver.h"

namespace
{
// Goes through the value's text, so a plain number and a "$" reference take the same path.
float readSide (PropertyResolver& resolver, const juce::var& value)
{
    const auto number = resolver.resolveFloat (value.toString());
    return number > 0.0f ? number : 0.0f; // also turns NaN into 0
}
} // namespace

juce::Rectangle<int> Padding::applyTo (juce::Rectangle<int> area) const
{
    const auto x1 = area.getX() + juce::roundToInt (left);
    const auto x2 = area.getX() + area.getWidth() - juce::roundToInt (right);
    const auto y1 = area.getY() + juce::roundToInt (top);
    const auto y2 = area.getY() + area.getHeight() - juce::roundToInt (bottom);
    // Sides that overlap give size 0 at the smaller edge: x 0, width 10, left 8 and right 6 give
    // x1 = 8 and x2 = 4, so x is 4 and the width 0.
    return { std::min (x1, x2), std::min (y1, y2), std::max (0, x2 - x1), std::max (0, y2 - y1) };
}

Padding parsePadding (const juce::var& node, PropertyResolver& resolver)
{
    Padding padding;
    auto* object = node.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("padding"))
        return padding;

    const auto& value = object->getProperty ("padding");
    if (const auto* list = value.getArray())
    {
        // [4, 8] gives 4 at top and bottom, 8 at left and right.
        if (list->size() == 2)
        {
            padding.top = padding.bottom = readSide (resolver, list->getReference (0));
            padding.left = padding.right = readSide (resolver, list->getReference (1));
        }
        return padding;
    }

    if (auto* sides = value.getDynamicObject())
    {
        const auto side = [&] (const char* name)
        { return readSide (resolver, sides->hasProperty (name) ? sides->getProperty (name) : juce::var ("0")); };
        padding.left = side ("left");
        padding.right = side ("right");
        padding.top = side ("top");
        padding.bottom = side ("bottom");
        return padding;
    }

    padding.left = padding.right = padding.top = padding.bottom = readSide (resolver, value);
    return padding;
}
