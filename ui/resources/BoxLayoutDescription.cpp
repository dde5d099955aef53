/*
 * Turns parsed layout nodes into plain specs for drawing, with colour references already resolved
 * to ARGB numbers. Box nodes go through buildBoxLayoutSpec, which takes bindable keys through
 * BindableProperty and hands a "recess" block to readRecess. State blocks go through
 * copyStateEntry, which works on copies because the parsed tree is shared by reference and must
 * stay as it was read.
 */
#include "ui/resources/BoxLayoutDescription.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/LayoutAlignment.h"
#include "ui/resources/PaddingReader.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/VarTrees.h"

namespace
{
    using vartrees::has;

    juce::uint32 colourOf (PropertyResolver& resolver, const juce::var& value)
    {
        return resolver.resolveColour (value.toString()).getARGB();
    }

    RecessSpec readRecess (const juce::var& recess, PropertyResolver& resolver)
    {
        // Reads the number straight from the text, without the resolver, so a "$" reference here
        // counts as 0 and not as the fallback.
        const auto plain = [&] (const char* key, float fallback)
        { return has (recess, key) ? recess.getProperty (key, {}).toString().getFloatValue() : fallback; };

        RecessSpec look;
        look.expand = plain ("expand", 0.0f);
        look.offsetX = plain ("offset_x", 0.0f);
        look.offsetY = plain ("offset_y", 0.0f);

        const auto radius = recess.getProperty ("radius", {});
        const auto radiusText = radius.toString().trim();
        // "auto" sets only the flag and leaves the radius at 0. Other text counts only if it is
        // made of number characters, so "8" gives 8 while "8px" leaves 0.
        if (radiusText.toLowerCase() == "auto")
            look.radiusAuto = true;
        else if (radius.isInt() || radius.isInt64() || radius.isDouble()
                 || (radiusText.isNotEmpty() && radiusText.containsOnly ("0123456789.-+eE")))
            look.radius = radiusText.getFloatValue();

        // Limited before the fill below is derived from it.
        look.fillDarken = juce::jlimit (0.0f, 1.0f, plain ("fill_darken", 0.15f));

        if (has (recess, "shadow_dark"))
            look.shadowDark = colourOf (resolver, recess.getProperty ("shadow_dark", {}));
        if (has (recess, "shadow_light"))
            look.shadowLight = colourOf (resolver, recess.getProperty ("shadow_light", {}));
        if (has (recess, "border"))
            look.border = colourOf (resolver, recess.getProperty ("border", {}));

        // The framework's darker divides each channel by 1 + amount: with the default 0.15 a
        // channel of 200 becomes about 173, and the maximum of 1 halves it.
        look.fill = resolver.resolveColour ("$semantics.background.default").darker (look.fillDarken).getARGB();
        return look;
    }

    // Returns anything but a mapping unchanged. The copy is one level deep: nested objects are
    // still shared with the source, so callers may set keys on the copy but must not edit what
    // lies inside its values.
    juce::var copyStateEntry (const juce::var& entry, PropertyResolver& resolver)
    {
        auto* source = entry.getDynamicObject();
        if (source == nullptr)
            return entry;

        auto copy = juce::var (new juce::DynamicObject());
        for (const auto& property : source->getProperties())
        {
            const auto name = property.name.toString();
            const auto text = property.value.toString();
            const auto isColourKey = name == "fill" || name == "stroke" || name == "color" || name == "secondary_color";

            // The result is bare hex such as "ff336699", with neither "$" nor "#", so resolving an
            // entry a second time leaves it alone.
            if (isColourKey && property.value.isString() && (text.startsWithChar ('$') || text.startsWithChar ('#')))
                copy.getDynamicObject()->setProperty (property.name, resolver.resolveColour (text).toString());
            else
                copy.getDynamicObject()->setProperty (property.name, property.value);
        }
        return copy;
    }
} // namespace

BoxLayoutSpec buildBoxLayoutSpec (const juce::var& node, PropertyResolver& resolver)
{
    BoxLayoutSpec look;
    // An absent or bound direction, like any word other than "horizontal", gives a vertical box.
    look.horizontal = readBindablePropertyOr (resolver, node, "direction", "vertical") == "horizontal";

    const auto spacing = readBindableProperty (resolver, node, "spacing");
    // The cast drops the fraction, so 7.9 becomes 7; a bound spacing reads as 0.
    look.spacing = spacing.value.isVoid() ? 0 : (int) spacing.asFloat();

    const auto padding = parsePadding (node, resolver);
    look.paddingLeft = padding.left;
    look.paddingRight = padding.right;
    look.paddingTop = padding.top;
    look.paddingBottom = padding.bottom;

    look.hAlign = (int) parseHorizontalAlignment (node, resolver);
    look.vAlign = (int) parseVerticalAlignment (node, resolver);

    if (node.getDynamicObject() == nullptr)
        return look;

    if (has (node, "stroke"))
        look.stroke = colourOf (resolver, node.getProperty ("stroke", {}));
    const auto strokeWidth = readBindableProperty (resolver, node, "stroke_width");
    look.strokeWidth = strokeWidth.value.isVoid() ? 0.0f : strokeWidth.asFloat();
    if (has (node, "fill"))
        look.fill = colourOf (resolver, node.getProperty ("fill", {}));

    readShadows (node, resolver, look.shadows);

    const auto recess = node.getProperty ("recess", {});
    if (recess.getDynamicObject() != nullptr)
        look.recess = readRecess (recess, resolver);

    return look;
}

juce::var buildStateOverrides (const juce::var& block, PropertyResolver& resolver)
{
    auto* source = block.getDynamicObject();
    if (source == nullptr)
        return {};

    auto result = juce::var (new juce::DynamicObject());
    for (const auto& property : source->getProperties())
        result.getDynamicObject()->setProperty (property.name, copyStateEntry (property.value, resolver));
    return result;
}

void collectStateOnlyShapes (const juce::var& componentSet, PropertyResolver& resolver,
                             const std::set<juce::String>& defaultShapeIds, std::vector<ShapeSpec>& out,
                             const ApplicationFontSet* fonts)
{
    std::set<juce::String> collected;

    for (auto* state : { "disabled", "hover", "active", "selected" })
    {
        // The pointer outlives the temporary value it comes from because the component set still
        // holds the block.
        auto* block = componentSet.getProperty (state, {}).getDynamicObject();
        if (block == nullptr)
            continue;

        for (const auto& property : block->getProperties())
        {
            const auto shapeId = property.name.toString();
            auto* entry = property.value.getDynamicObject();
            // An entry skipped for lack of a template is not marked as collected, so a later state
            // can still supply that shape.
            if (defaultShapeIds.count (shapeId) > 0 || entry == nullptr || ! entry->hasProperty ("template")
                || collected.count (shapeId) > 0)
                continue;

            auto copy = copyStateEntry (property.value, resolver);
            // In a state block the id is the entry's key, so it is written into the copy,
            // replacing any "id" there, before the shape is built.
            copy.getDynamicObject()->setProperty ("id", shapeId);
            out.push_back (buildShapeSpec (copy, resolver, fonts));
            collected.insert (shapeId);
        }
    }
}
