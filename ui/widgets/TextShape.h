#pragma once

#include "ui/widgets/BoxedShape.h"

struct TextShapeValues
{
    juce::String text;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    juce::Colour colour { 0xff000000 };
    float fontSize = 14.0f; // already scaled
    int justification = juce::Justification::topLeft;
    int styleFlags = juce::Font::plain;
};

/** One piece of text of a skin ("text"). Its box can follow the text's width and the font's
    height; the owner re-measures when it replaces the text. */
class TextShape : public BoxedShape<TextShapeValues>
{
public:
    TextShape (const Values& initial, bool widthFollowsText, bool heightFollowsFont);

    void paint (juce::Graphics& g) override;
    /** The box widened by the font's height: a line taller than its box spills over it. Lines
        of a text with line breaks may spill further, and a shadow's outline runs the whole
        uncut line, so neither has a known reach. */
    std::optional<juce::Rectangle<int>> getPaintReach() const override;
    void applyStateProperties (const juce::DynamicObject& look) override;

    /** Drawn instead of the colour; state looks leave it alone. */
    void setColourOverride (juce::Colour colour) { colourOverride = colour; }
    void clearColourOverride() { colourOverride.reset(); }

    /** Replaces the text and its base, re-measuring the followed sizes. */
    void replaceText (const juce::String& newText);

    juce::Font makeFont() const;

    /** Width of the text on one line in the font, whitespace included, rounded up. */
    static float measureWidth (const juce::String& text, const juce::Font& font);

    const juce::String& getText() const noexcept { return values.text; }
    bool followsTextWidth() const noexcept { return widthFollowsText; }
    bool followsFontHeight() const noexcept { return heightFollowsFont; }

private:
    bool widthFollowsText, heightFollowsFont;
    std::optional<juce::Colour> colourOverride;
};

/** A text shape from a "text" node. */
std::unique_ptr<Shape> createTextShape (const juce::var& node, PropertyResolver& resolver);
