/*
 * Sizes and draws button text and pop-up menu items with the application font at the current
 * scale. The scale is read on each call, so a change shows at the next layout or paint.
 */
#include "ui/resources/CorvaneLookAndFeel.h"

#include "ui/resources/ApplicationFonts.h"

juce::Font CorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeApplicationFont (14.0f * getFontScale());
}

int CorvaneLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getTextButtonFont (button, buttonHeight), button.getButtonText(), 0.0f, 0.0f);
    // Rounded up so the text is not cut short: 40.2 wide at scale 1.5 gives 41 plus 24 of margin,
    // 65.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + juce::roundToInt (16.0f * getFontScale());
}

void CorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button gets a smaller indent. At 80 by 24 and scale 1 the corner
    // size is 12, giving 8 on a free side and 5 on a joined one.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

juce::Font CorvaneLookAndFeel::getPopupMenuFont()
{
    return makeApplicationFont (14.0f * getFontScale());
}

void CorvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
    // The stock size is only raised, never lowered: at scale 1.5 an item is at least 42 high.
    // Separators keep the stock height.
    if (! isSeparator)
        idealHeight = juce::jmax (idealHeight, juce::roundToInt (28.0f * getFontScale()));
}
