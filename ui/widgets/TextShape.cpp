/*
 * Builds a piece of text from a layout node, measures its box and paints it with optional shadows.
 * createTextShape resolves the keys, scales the font size and fills in sizes that are zero; the
 * shape then remembers which sides follow its content. State looks change only the current values,
 * while replaceText changes the current and the base values together. Painting, measuring and
 * resizing share one font recipe, so the measured width fits what is drawn.
 */
#include "ui/widgets/TextShape.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"

#include "ui/widgets/ShapeKeyReaders.h"

namespace
{
// Turns a layout word into juce flags; a word not listed here, "left" for example, gives topLeft.
int parseJustification (const juce::String& word)
{
    if (word == "centred" || word == "centered")
        return juce::Justification::centred;
    if (word == "centredLeft" || word == "centeredLeft")
        return juce::Justification::centredLeft;
    if (word == "centredRight" || word == "centeredRight")
        return juce::Justification::centredRight;
    if (word == "centredTop")
        return juce::Justification::centredTop;
    if (word == "centredBottom")
        return juce::Justification::centredBottom;
    return juce::Justification::topLeft;
}

using shapekeys::plainNumber;

// Touches the bold bit alone: bold italic with false becomes italic, not plain.
int withBold (int flags, bool bold)
{
    return bold ? (flags | juce::Font::bold) : (flags & ~juce::Font::bold);
}
} // namespace

TextShape::TextShape (const Values& initial, bool followWidth, bool followHeight)
    : BoxedShape (initial), widthFollowsText (followWidth), heightFollowsFont (followHeight)
{
}

juce::Font TextShape::makeFont() const { return makeApplicationFont (values.fontSize, values.styleFlags); }

float TextShape::measureWidth (const juce::String& text, const juce::Font& font)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

std::optional<juce::Rectangle<int>> TextShape::getPaintReach() const
{
    if (! shadows.empty() || values.text.containsChar ('\n'))
        return std::nullopt;
    // The margin passed on is the font size plus 2, so 16 for a size of 14.
    return withShadowReach (getBounds(), values.fontSize + 2.0f);
}

void TextShape::paint (juce::Graphics& g)
{
    if (values.text.isEmpty())
        return;

    const auto font = makeFont();
    // Shadows come first so that the text lies on top of them. They need the glyphs as a path, and
    // addLineOfText takes a baseline, hence the ascent added to the top.
    if (! shadows.empty())
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, values.text, values.x, values.y + font.getAscent());
        juce::Path outline;
        glyphs.createPath (outline);
        paintShadows (g, outline);
    }

    // An override wins over the current colour, and either one goes through the tint.
    g.setColour (tinted (colourOverride.value_or (values.colour)));
    g.setFont (font);
    const juce::Rectangle<int> box ((int) values.x, (int) values.y, (int) values.width, (int) values.height);
    // drawText sets everything on one line and shortens it with an ellipsis, so a text with line
    // feeds needs drawFittedText.
    if (values.text.containsChar ('\n'))
        g.drawFittedText (values.text, box, juce::Justification (values.justification), 0, 0.0f);
    else
        g.drawText (values.text, box, juce::Justification (values.justification), true);
}

// Keys missing from the look leave their values as they are.
void TextShape::applyStateProperties (const juce::DynamicObject& look)
{
    applyBoxState (look);
    if (look.hasProperty ("text"))
        values.text = look.getProperty ("text").toString();
    if (look.hasProperty ("color"))
        values.colour = juce::Colour::fromString (look.getProperty ("color").toString());
    // Scaled here as in createTextShape, since makeFont uses the stored size as it is: 14 at a
    // font scale of 1.5 is kept as 21.
    if (look.hasProperty ("font_size"))
        values.fontSize = plainNumber (look.getProperty ("font_size")) * getFontScale();
    if (look.hasProperty ("font_weight"))
        values.styleFlags = withBold (values.styleFlags, look.getProperty ("font_weight").toString() == "bold");
}

void TextShape::replaceText (const juce::String& newText)
{
    // Both copies are set, so the base never holds the old text. Sides with a size from the layout
    // are left alone.
    values.text = baseValues.text = newText;
    if (widthFollowsText)
        values.width = baseValues.width = measureWidth (newText, makeFont());
    if (heightFollowsFont)
        values.height = baseValues.height = makeFont().getHeight();
}

std::unique_ptr<Shape> createTextShape (const juce::var& node, PropertyResolver& resolver)
{
    auto* object = node.getDynamicObject();
    if (object == nullptr)
        return nullptr;

    using shapekeys::number;
    const auto text = [object] (const char* key) { return object->getProperty (key).toString(); };
    const auto has = [object] (const char* key) { return object->hasProperty (key); };

    TextShape::Values v;
    v.text = has ("text") ? resolver.resolve (text ("text")) : juce::String();
    v.x = number (resolver, node, "x", 0.0f);
    v.y = number (resolver, node, "y", 0.0f);
    v.colour = shapekeys::colour (resolver, node, "color", v.colour);
    v.fontSize = number (resolver, node, "font_size", 14.0f) * getFontScale();

    // Without its own weight the text takes the skin's default; any result other than "bold" means
    // not bold.
    const auto weight = has ("font_weight") ? resolver.resolve (text ("font_weight"))
                                            : resolver.resolve ("$semantics.typography.default_weight");
    v.styleFlags = withBold (juce::Font::plain, weight == "bold");
    if (has ("italic"))
    {
        const auto italic = resolver.resolve (text ("italic")).toLowerCase();
        if (italic == "true" || italic == "1" || italic == "yes")
            v.styleFlags |= juce::Font::italic;
    }
    v.justification = has ("justification") ? parseJustification (resolver.resolve (text ("justification")))
                                            : (int) juce::Justification::topLeft;

    v.width = number (resolver, node, "prf_width", 0.0f);
    v.height = number (resolver, node, "prf_height", 0.0f);

    // Measuring has to wait until size, weight and italic are settled, because each can change the
    // width.
    const auto font = makeApplicationFont (v.fontSize, v.styleFlags);
    if (v.width == 0.0f)
        v.width = TextShape::measureWidth (v.text, font);
    if (v.height == 0.0f)
        v.height = font.getHeight();

    // The flags go by the key's presence, not its value: a "prf_width" of 0 is measured above
    // once, but later texts don't resize it.
    auto shape = std::make_unique<TextShape> (v, ! has ("prf_width"), ! has ("prf_height"));
    shape->readCommonKeys (node, resolver);
    return shape;
}
