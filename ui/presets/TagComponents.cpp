/*
 * Draws tags as rounded pills in two forms, a chip with a remove cross and a clickable button, on
 * a common base that measures text, looks up theme colours and paints the shape. Colours are
 * looked up at construction and again by refreshColours, and are stored untinted; the tint is
 * applied on each paint, so a new tint needs no new lookup. Mouse handlers only change hover and
 * press flags, repaint and call onRemove or onClick with the tag; changing the tag list or the
 * selection is up to the owner.
 */
#include "ui/presets/TagComponents.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"

#include <cmath>

namespace
{
constexpr float textHeight = 11.0f;
constexpr float crossHeight = 10.0f;
constexpr int chipTextLeft = 8;
// The 8 pixels left of the text, the 18-pixel remove zone and a gap of 4 between them. A change to
// either part must be made here too.
constexpr int chipExtraWidth = 30;
// 8 pixels on each side, as the button's text is centred.
constexpr int buttonExtraWidth = 16;

/** Each colour component moved towards white: the distance to white times the factor,
    truncated. */
juce::Colour lightened (juce::Colour colour, double factor)
{
    // A factor of 1 changes nothing and smaller ones give lighter colours; between 0 and 1 the
    // result stays within a byte. For 74 and 1 / 1.15: 255 - 181 / 1.15 = 97.6, stored as 97.
    const auto towardsWhite = [factor] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) * factor); };
    return juce::Colour (towardsWhite (colour.getRed()), towardsWhite (colour.getGreen()),
                         towardsWhite (colour.getBlue()), colour.getAlpha());
}
} // namespace

//==============================================================================
TagPillComponent::TagPillComponent (const std::string& tagToShow, std::shared_ptr<ResourceManager> resourcesToUse)
    : tag (tagToShow), resources (std::move (resourcesToUse))
{
}

int TagPillComponent::measureTextWidth (const juce::String& textToMeasure, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, textToMeasure, 0.0f, 0.0f);
    // The -1 takes in all glyphs from the first on, and true counts white space. Rounding down
    // could leave the text a fraction too wide for its box and have it drawn with an ellipsis.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// Writes through the pointers during the call and does not keep them.
void TagPillComponent::resolveColours (std::initializer_list<std::pair<juce::Colour*, const char*>> colours)
{
    if (resources != nullptr)
        if (auto* resolver = resources->getPropertyResolver())
            for (const auto& [colour, reference] : colours)
                *colour = resolver->resolveColour (reference);

    repaint();
}

// The tint settings are not owned and are read at each paint, so they must outlive this component
// or be reset to null through setTint.
juce::Colour TagPillComponent::tinted (juce::Colour colour) const
{
    return tint != nullptr ? tintColour (colour, juce::Colour (tint->colour), tint->amount) : colour;
}

// The fill must come in already tinted, while the border is tinted here; passing a tinted border
// would tint it twice.
void TagPillComponent::paintPill (juce::Graphics& g, juce::Colour fill, juce::Colour border) const
{
    g.setColour (fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);

    if (border.getAlpha() != 0)
    {
        g.setColour (tinted (border));
        // The half-pixel inset keeps the 1-pixel stroke inside the bounds: at a width of 60 its
        // centre line runs from 0.5 to 59.5 and the stroke covers 0 to 60.
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0), (float) juce::jmax (getHeight() - 1, 0),
                                cornerRadius, 1.0f);
    }
}

//==============================================================================
TagChipComponent::TagChipComponent (const std::string& tagToShow, std::shared_ptr<ResourceManager> resourcesToUse)
    : TagPillComponent (tagToShow, std::move (resourcesToUse))
{
    // The chip's text keeps its size under the font scale; only the cross follows it.
    setSize (measureTextWidth (text(), makeApplicationFont (textHeight, juce::Font::plain)) + chipExtraWidth, height);
    refreshColours();
}

// Call again after a theme change. The width is not measured anew, as it depends only on the tag
// and the font.
void TagChipComponent::refreshColours()
{
    resolveColours ({ { &backgroundColour, "$semantics.preset_browser.chip.background" },
                      { &textColour, "$semantics.preset_browser.chip.text" },
                      { &borderColour, "$semantics.preset_browser.chip.border" },
                      { &removeIconColour, "$semantics.preset_browser.chip.remove_icon" },
                      { &removeHoverColour, "$semantics.preset_browser.chip.remove_hover" } });
}

void TagChipComponent::paint (juce::Graphics& g)
{
    paintPill (g, tinted (backgroundColour), borderColour);

    g.setColour (tinted (textColour));
    g.setFont (makeApplicationFont (textHeight, juce::Font::plain));
    // Taking off the extra width leaves exactly the measured text width. The font has to match the
    // one measured in the constructor, or the tag may be cut short.
    g.drawText (text(), chipTextLeft, 0, getWidth() - chipExtraWidth, getHeight(), juce::Justification::centredLeft, true);

    g.setColour (getRemoveIconColour());
    // A larger font scale enlarges the cross inside its zone, but the zone that reacts to the
    // mouse stays 18 pixels wide.
    g.setFont (makeApplicationFont (crossHeight * getFontScale(), juce::Font::plain));
    g.drawText (juce::String::charToString ((juce::juce_wchar) 0x00D7), getWidth() - removeZoneWidth, 0, removeZoneWidth,
                getHeight(), juce::Justification::centred, false);
}

void TagChipComponent::mouseMove (const juce::MouseEvent& e)
{
    const bool inside = inRemoveZone (e.getPosition().x);

    // Repaints only when the pointer crosses the zone's edge, not on each move. In a chip 80 wide,
    // x from 62 to 79 is inside.
    if (inside != removeHovered)
    {
        removeHovered = inside;
        repaint();
    }
}

void TagChipComponent::mouseExit (const juce::MouseEvent&)
{
    // No more moves arrive once the pointer has left, so without this the cross would keep its
    // hover colour.
    if (removeHovered)
    {
        removeHovered = false;
        repaint();
    }
}

// The handler gets a reference to the chip's own string; one that destroys the chip must copy the
// tag first.
void TagChipComponent::mouseDown (const juce::MouseEvent& e)
{
    // On press: the chip usually goes away with its tag, so there is no release to wait for.
    if (inRemoveZone (e.getPosition().x) && onRemove != nullptr)
        onRemove (tag);
}

//==============================================================================
TagButtonComponent::TagButtonComponent (const std::string& tagToShow, std::shared_ptr<ResourceManager> resourcesToUse)
    : TagPillComponent (tagToShow, std::move (resourcesToUse))
{
    // Measured with the same scaled font that paint uses. This is done only here, so a later
    // change of the font scale calls for a new button.
    setSize (measureTextWidth (text(), makeApplicationFont (textHeight * getFontScale(), juce::Font::plain))
                 + buttonExtraWidth,
             height);
    refreshColours();
}

void TagButtonComponent::refreshColours()
{
    resolveColours ({ { &backgroundColour, "$semantics.preset_browser.chip.background" },
                      { &textColour, "$semantics.preset_browser.chip.text" },
                      { &borderColour, "$semantics.preset_browser.chip.border" },
                      { &accentColour, "$semantics.control.default" } });
}

// Does not call onClick, so the owner can bring the button in line with its own state without
// setting off another toggle.
void TagButtonComponent::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}

// A press outranks hovering. Lightening works on the tinted background: a component of 74 becomes
// 97 when pressed and 87 when hovered.
juce::Colour TagButtonComponent::getFillColour() const
{
    const auto background = tinted (backgroundColour);

    if (pressed)
        return lightened (background, 1.0 / 1.15);

    if (hovered)
        return lightened (background, 1.0 / 1.08);

    return background;
}

// The accent marks an unselected tag that has synonyms; once selected, it uses the normal text
// colour like the others.
juce::Colour TagButtonComponent::getLabelColour() const
{
    return tinted (hasSynonyms && ! selected ? accentColour : textColour);
}

void TagButtonComponent::paint (juce::Graphics& g)
{
    paintPill (g, getFillColour(), borderColour);

    g.setColour (getLabelColour());
    g.setFont (makeApplicationFont (textHeight * getFontScale(), juce::Font::plain));
    g.drawText (text(), getLocalBounds(), juce::Justification::centred, true);
}

void TagButtonComponent::mouseEnter (const juce::MouseEvent&)
{
    if (! hovered)
    {
        hovered = true;
        repaint();
    }
}

void TagButtonComponent::mouseExit (const juce::MouseEvent&)
{
    // Leaving cancels the press: a release outside does not click.
    if (hovered)
    {
        hovered = false;
        pressed = false;
        repaint();
    }
}

void TagButtonComponent::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void TagButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    // The press is noted and cleared before the callback, so the button is already in its released
    // state when onClick runs, and nothing is written to it afterwards.
    const bool wasPressed = pressed;
    pressed = false;
    repaint();

    const auto position = e.getPosition();

    // A release can be reported with a position outside the button, even a negative one, so both
    // axes are checked. At a width of 60, x from 0 to 59 counts as a click.
    if (wasPressed && position.x >= 0 && position.x < getWidth() && position.y >= 0 && position.y < getHeight()
        && onClick != nullptr)
        onClick (tag);
}
