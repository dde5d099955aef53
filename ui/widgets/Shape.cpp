/*
 * Holds what the shape kinds have in common: reading shared node keys, state looks, percentage
 * placement, growth, tint and shadows. readCommonKeys() fills the fields that the other methods
 * work from. applyState() and resetState() handle opacity here and pass the rest to the kind's own
 * overrides. Painting and withShadowReach() both go through scaledShadow(), so the reported reach
 * follows the scale that is drawn.
 */
#include "ui/widgets/Shape.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"

#include "ui/widgets/ShapeKeyReaders.h"

namespace
{
float clampOpacity (const juce::var& value) { return juce::jlimit (0.0f, 1.0f, (float) (double) value); }

using shapekeys::plainNumber;
} // namespace

bool Shape::updateFromValue (const juce::String&, float) { return false; }

bool Shape::setProperty (const juce::String&, float) { return false; }

// Each percentage acts alone and goes through setProperty(), whose false for an unknown property
// is ignored. In an area at x 10 and 200 wide, a rel_x of 25 gives 0.25 * 200 + 10 = 60, while a
// rel_width of 25 gives 50, since sizes take no origin.
void Shape::applyRelativeLayout (juce::Rectangle<int> area)
{
    const auto a = area.toFloat();
    if (relX)
        setProperty ("x", *relX / 100.0f * a.getWidth() + a.getX());
    if (relY)
        setProperty ("y", *relY / 100.0f * a.getHeight() + a.getY());
    if (relWidth)
        setProperty ("width", *relWidth / 100.0f * a.getWidth());
    if (relHeight)
        setProperty ("height", *relHeight / 100.0f * a.getHeight());
}

void Shape::applyGrowth (juce::Rectangle<int>) {}

// Any policy but never stretches the axis fully, replacing position and size together; an axis
// that does not grow keeps both as passed in.
void Shape::growBox (juce::Rectangle<int> area, float& x, float& y, float& width, float& height) const noexcept
{
    if (hGrowth != GrowthPolicy::never)
    {
        x = (float) area.getX();
        width = (float) area.getWidth();
    }
    if (vGrowth != GrowthPolicy::never)
    {
        y = (float) area.getY();
        height = (float) area.getHeight();
    }
}

// The base version keeps nothing: the drawing is freed when the call ends.
void Shape::cacheStateIcon (const juce::String&, std::unique_ptr<juce::Drawable>) {}

// A look without "opacity" leaves the current one in place, so successive looks add up until
// resetState() runs. A value that is no object changes nothing.
void Shape::applyState (const juce::var& properties)
{
    auto* object = properties.getDynamicObject();
    if (object == nullptr)
        return;
    if (object->hasProperty ("opacity"))
        opacity = clampOpacity (plainNumber (object->getProperty ("opacity")));
    applyStateProperties (*object);
}

void Shape::resetState()
{
    opacity = baseOpacity;
    resetToBase();
}

void Shape::readCommonKeys (const juce::var& node, PropertyResolver& resolver)
{
    auto* object = node.getDynamicObject();
    if (object == nullptr)
        return;

    // A missing "id" becomes an empty string.
    id = object->getProperty ("id").toString();

    const auto has = [object] (const char* key) { return object->hasProperty (key); };
    // One of the four keys is enough for a shadow, and the others keep their defaults:
    // shadow_offset_x of 3 alone gives an offset of 3 by 0, a blur of 1 and opaque black.
    if (has ("shadow_offset_x") || has ("shadow_offset_y") || has ("shadow_blur") || has ("shadow_color"))
    {
        ShapeShadow flat;
        if (has ("shadow_offset_x"))
            flat.offsetX = plainNumber (object->getProperty ("shadow_offset_x"));
        if (has ("shadow_offset_y"))
            flat.offsetY = plainNumber (object->getProperty ("shadow_offset_y"));
        if (has ("shadow_blur"))
            flat.blur = plainNumber (object->getProperty ("shadow_blur"));
        if (has ("shadow_color"))
            flat.colour = resolver.resolveColour (object->getProperty ("shadow_color").toString());
        shadows.push_back (flat);
    }

    // These come after the flat shadow and do not replace it. Their numbers go through the
    // resolver, while the flat keys are read as plain numbers.
    if (const auto* list = object->getProperty ("dropshadow").getArray())
    {
        for (const auto& entry : *list)
        {
            auto* e = entry.getDynamicObject();
            // Entries that are no objects are skipped, but an object without known keys still adds
            // a default shadow.
            if (e == nullptr)
                continue;
            ShapeShadow shadow;
            if (e->hasProperty ("x-offset"))
                shadow.offsetX = resolver.resolveFloat (e->getProperty ("x-offset").toString());
            if (e->hasProperty ("y-offset"))
                shadow.offsetY = resolver.resolveFloat (e->getProperty ("y-offset").toString());
            if (e->hasProperty ("blur"))
                shadow.blur = resolver.resolveFloat (e->getProperty ("blur").toString());
            if (e->hasProperty ("color"))
                shadow.colour = resolver.resolveColour (e->getProperty ("color").toString());
            shadows.push_back (shadow);
        }
    }

    // A void value counts as "never", so the shape keeps its own extent on that axis.
    const auto growth = [&] (const char* key)
    {
        const auto property = readBindableProperty (resolver, node, key);
        const auto text = property.value.isVoid() ? juce::String ("never") : property.value.toString();
        return (GrowthPolicy) parseGrowthPolicy (text);
    };
    hGrowth = growth ("h_growth");
    vGrowth = growth ("v_growth");

    relX = parsePercentage (object->getProperty ("rel_x"));
    relY = parsePercentage (object->getProperty ("rel_y"));
    relWidth = parsePercentage (object->getProperty ("rel_width"));
    relHeight = parsePercentage (object->getProperty ("rel_height"));

    // Sets both copies, so that resetState() returns to the node's opacity and not to 1.
    if (has ("opacity"))
        opacity = baseOpacity = clampOpacity (plainNumber (object->getProperty ("opacity")));
}

// The settings are read through the pointer on each call, so a change to them shows at the next
// paint. A null tint leaves the colour unchanged.
juce::Colour Shape::tinted (juce::Colour colour) const
{
    if (tint == nullptr)
        return colour;
    return tintColour (colour, juce::Colour (tint->colour), tint->amount);
}

// Works on a copy, so repeated painting does not multiply the stored values again. The colour is
// not scaled.
ShapeShadow Shape::scaledShadow (const ShapeShadow& shadow) const noexcept
{
    auto scaled = shadow;
    scaled.offsetX *= shadowScale;
    scaled.offsetY *= shadowScale;
    scaled.blur *= shadowScale;
    return scaled;
}

std::optional<juce::Rectangle<int>> Shape::withShadowReach (juce::Rectangle<float> drawn, float margin) const
{
    // Refuses magnitudes of a million and more as well as NaN and infinity, which keeps the later
    // conversions to int in range.
    const auto finite = [] (float v) { return std::isfinite (v) && std::abs (v) < 1.0e6f; };
    if (! (finite (drawn.getX()) && finite (drawn.getY()) && finite (drawn.getWidth()) && finite (drawn.getHeight())
           && finite (margin)))
        return std::nullopt;
    // Puts the edges in order for negative sizes: x 50 with width -20 becomes 30 to 50.
    const auto box = juce::Rectangle<float>::leftTopRightBottom (
        std::min (drawn.getX(), drawn.getX() + drawn.getWidth()), std::min (drawn.getY(), drawn.getY() + drawn.getHeight()),
        std::max (drawn.getX(), drawn.getX() + drawn.getWidth()), std::max (drawn.getY(), drawn.getY() + drawn.getHeight()));
    drawn = box.expanded (std::abs (margin));

    // A drop shadow fills its offset outline's box widened by its radius and one pixel more;
    // the reach is taken above both ways a shadow's pixels are rounded.
    auto area = drawn.getSmallestIntegerContainer();
    // Starts from the drawn box, so the shape's own pixels stay in the reach however far its
    // shadows are moved.
    auto reach = area;
    for (const auto& unscaled : shadows)
    {
        const auto shadow = scaledShadow (unscaled);
        if (! (finite (shadow.offsetX) && finite (shadow.offsetY) && finite (shadow.blur)))
            return std::nullopt;
        // A blur of 4.5 gives 5 + 2 = 7, and the moved box then grows by 8 on each side. The
        // absolute value stops a negative blur from shrinking it.
        const auto radius = (int) std::ceil (std::abs (shadow.blur)) + 2;
        reach = reach.getUnion (area.translated ((int) std::round (shadow.offsetX), (int) std::round (shadow.offsetY))
                                    .expanded (radius + 1));
    }
    return reach;
}

// A scaled offset of 2.7 with a blur of 4.6 becomes 3 and 5 when rounded, 2 and 4 when truncated.
juce::DropShadow Shape::dropShadow (const ShapeShadow& unscaled, ShadowPixels pixels) const
{
    const auto shadow = scaledShadow (unscaled);
    if (pixels == ShadowPixels::rounded)
        return { tinted (shadow.colour), std::max (1, juce::roundToInt (shadow.blur)),
                 { juce::roundToInt (shadow.offsetX), juce::roundToInt (shadow.offsetY) } };
    return { tinted (shadow.colour), (int) shadow.blur, { (int) shadow.offsetX, (int) shadow.offsetY } };
}

// Draws in list order, so later shadows lie over earlier ones and the one from the flat keys lies
// beneath those of "dropshadow".
void Shape::paintShadows (juce::Graphics& g, const juce::Path& outline, ShadowPixels pixels) const
{
    for (const auto& shadow : shadows)
        dropShadow (shadow, pixels).drawForPath (g, outline);
}

void Shape::paintShadows (juce::Graphics& g, juce::Rectangle<int> box) const
{
    for (const auto& shadow : shadows)
        dropShadow (shadow, ShadowPixels::truncated).drawForRectangle (g, box);
}
