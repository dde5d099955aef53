/*
 * Checks the removable tag chip and the clickable tag button by painting them into images and by
 * calling their mouse handlers directly, without a window. Sizes are compared with the same text
 * measurement the components offer, fills with single pixels, and text and icons with a search for
 * their strongest pixel. The first two tests pass no resources and so see the built-in colours;
 * the last loads a theme from a temporary folder and then tints it.
 */
#include "ui/presets/TagComponents.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "../resources/ResourceFolderFixture.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
using testsupport::mouseEventOn;

// The default y of 11 is the middle of the 22 px height, so most tests vary x alone.
juce::MouseEvent at (juce::Component& c, float x, float y = 11.0f) { return mouseEventOn (c, { x, y }); }

// Paints the component into a transparent image, saves it as a PNG in the working directory for
// viewing, and returns it for the pixel checks.
juce::Image render (juce::Component& component, const juce::String& pngName)
{
    // The inner scope ends the Graphics before the image is read, so all drawing is finished by
    // then.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (pngName);
    // A FileOutputStream opens an existing file at its end, so an old picture has to go first or
    // the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    std::cout << "saved " << file.getFullPathName() << std::endl;
    return image;
}

/** The strongest ink of the area over a plain background, as the colour it was drawn in:
    the pixel farthest from the background must lie on the line from the background towards
    the expected colour, with a clear coverage. Glyph edges are antialiased, so no pixel need
    carry the colour itself. */
void expectInkColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, juce::Colour expected)
{
    // Starting from the background means that an area without ink gives a coverage of 0 and fails
    // the lower limit below.
    juce::Colour strongest = background;
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() != 255) // the pill's antialiased outline
                continue;
            // Distance is the sum of the differences of the three channels.
            const int distance = std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                                 + std::abs (p.getBlue() - background.getBlue());
            if (distance > best)
            {
                best = distance;
                strongest = p;
            }
        }

    // The coverage from the channel with the widest span; the others must agree with it.
    const int spans[] = { expected.getRed() - background.getRed(), expected.getGreen() - background.getGreen(),
                          expected.getBlue() - background.getBlue() };
    // For red 0xFFEF4444 on grey 0xFF4A4A4A the spans are 165, -6 and -6, so red is the widest. A
    // pixel with red 206 has a coverage of (206 - 74) / 165 = 0.8, and its green and blue must
    // then lie within 3 of 74 - 0.8 * 6 = 69.2.
    const int from[] = { background.getRed(), background.getGreen(), background.getBlue() };
    const int got[] = { strongest.getRed(), strongest.getGreen(), strongest.getBlue() };
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs (spans[i]) > std::abs (spans[widest]))
            widest = i;

    // Guards the division: it fails if the expected colour equals the background, where no ink
    // could be told apart.
    ASSERT_NE (spans[widest], 0);
    const double coverage = (got[widest] - from[widest]) / (double) spans[widest];
    EXPECT_GT (coverage, 0.4) << strongest.toDisplayString (true);
    EXPECT_LE (coverage, 1.0) << strongest.toDisplayString (true);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (got[i], from[i] + coverage * spans[i], 3.0) << "channel " << i << " of " << strongest.toDisplayString (true);
}

// Takes the font height as an argument because the chip uses a plain 11 and the button 11 times
// the font scale.
int textWidth (const std::string& tag, float height)
{
    return TagPillComponent::measureTextWidth (juce::String::fromUTF8 (tag.c_str()), makeApplicationFont (height, juce::Font::plain));
}
} // namespace

TEST (TagChipComponent, SizeColoursAndRemoveZone)
{
    testsupport::ScopedFontScale scale (1.25f); // the chip's text ignores it
    TagChipComponent chip ("bass", nullptr);
    // The 30 px beside the text are 8 on the left, a gap of 4 and the remove zone of 18. With a
    // text of 40 the chip is 70 wide, the text runs from 8 to 48 and the zone from 52 to 70.
    EXPECT_EQ (chip.getWidth(), textWidth ("bass", 11.0f) + 30);
    EXPECT_EQ (chip.getHeight(), 22);

    const int w = chip.getWidth();
    const auto zone = juce::Rectangle<int> (w - 18, 0, 18, 22);
    const auto background = juce::Colour (0xFF4A4A4A);

    auto image = render (chip, "tag_chip_bass.png");
    // Row 2 lies above the letters, so this pixel shows the plain fill; row 0 is where a border
    // would be.
    EXPECT_EQ (image.getPixelAt (w / 2, 2), background);
    EXPECT_EQ (image.getPixelAt (w / 2, 0), background); // no border with the fallbacks
    EXPECT_EQ (chip.getRemoveIconColour(), juce::Colour (0xFF888888));
    expectInkColour (image, zone, background, juce::Colour (0xFF888888));
    expectInkColour (image, { 8, 0, w - 30, 22 }, background, juce::Colour (0xFFE0E0E0));

    // Tests both sides of the zone's left edge: w - 19 is the last pixel outside and w - 18 the
    // first inside.
    chip.mouseMove (at (chip, (float) (w - 19)));
    EXPECT_FALSE (chip.isRemoveHovered());
    chip.mouseMove (at (chip, (float) (w - 18)));
    EXPECT_TRUE (chip.isRemoveHovered());
    image = render (chip, "tag_chip_bass_hovered.png");
    expectInkColour (image, zone, background, juce::Colour (0xFFEF4444));
    chip.mouseExit (at (chip, (float) w));
    EXPECT_FALSE (chip.isRemoveHovered());

    std::vector<std::string> removed;
    chip.mouseDown (at (chip, (float) (w - 1))); // no callback yet: nothing happens
    chip.onRemove = [&removed] (const std::string& tag) { removed.push_back (tag); };
    // Presses on the body of the chip, right beside the zone and at the far left, must not remove
    // the tag.
    chip.mouseDown (at (chip, (float) (w - 19)));
    chip.mouseDown (at (chip, 2.0f));
    EXPECT_TRUE (removed.empty());
    chip.mouseDown (at (chip, (float) (w - 1)));
    EXPECT_EQ (removed, std::vector<std::string> { "bass" });
}

TEST (TagButtonComponent, SizeStateColoursAndClicks)
{
    TagButtonComponent button ("bass", nullptr);
    // Unlike the chip, the button follows the font scale, and it has 16 px of padding and no
    // remove zone.
    EXPECT_EQ (button.getWidth(), textWidth ("bass", 11.0f * getFontScale()) + 16);
    EXPECT_EQ (button.getHeight(), 22);
    const int w = button.getWidth();

    // The fill gets lighter from idle to hovered to pressed. The states build on each other, so
    // the order of these events matters.
    EXPECT_EQ (render (button, "tag_button_bass.png").getPixelAt (w / 2, 2), juce::Colour (0xFF4A4A4A));
    button.mouseEnter (at (button, 3.0f));
    EXPECT_EQ (render (button, "tag_button_bass_hovered.png").getPixelAt (w / 2, 2), juce::Colour (0xFF575757));
    button.mouseDown (at (button, 3.0f));
    EXPECT_EQ (render (button, "tag_button_bass_pressed.png").getPixelAt (w / 2, 2), juce::Colour (0xFF616161));

    int clicks = 0;
    button.onClick = [&clicks] (const std::string& tag) { EXPECT_EQ (tag, "bass"); ++clicks; };
    button.mouseUp (at (button, 3.0f)); // pressed before the callback was set: still a click on release
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.isPressed());

    button.mouseDown (at (button, 3.0f));
    EXPECT_EQ (clicks, 1); // never on press
    // Valid x values end at w - 1, so w is the first one outside and the release does not count as
    // a click.
    button.mouseUp (at (button, (float) w, 5.0f)); // released just outside
    EXPECT_EQ (clicks, 1);

    button.mouseDown (at (button, 3.0f));
    // Leaving clears both hover and press, so coming back to release inside does not click.
    button.mouseExit (at (button, (float) w + 5.0f));
    EXPECT_FALSE (button.isHovered());
    EXPECT_FALSE (button.isPressed());
    button.mouseUp (at (button, 3.0f)); // the press was cancelled by leaving
    EXPECT_EQ (clicks, 1);

    button.mouseUp (at (button, 3.0f)); // a release without a press
    EXPECT_EQ (clicks, 1);

    EXPECT_EQ (button.getLabelColour(), juce::Colour (0xFFE0E0E0));
    // A tag with synonyms gets a blue label, but selection takes precedence and brings back the
    // normal text colour.
    button.hasSynonyms = true;
    EXPECT_EQ (button.getLabelColour(), juce::Colour (0xFF3B82F6));
    button.setSelected (true);
    EXPECT_EQ (button.getLabelColour(), juce::Colour (0xFFE0E0E0));
}

TEST (TagComponents, ThemeColoursAndTint)
{
    testsupport::ResourceFolderFixture folder;
    // Colours are written with alpha first, so "#ff203040" is read as 0xFF203040. Each entry
    // differs from the built-in colour, so a fallback could not pass for the themed one.
    folder.write ("semantics.yaml", R"(
themes:
  light: {label: "Light", namespaces: [light]}
preset_browser:
  chip: {background: "#ff203040", text: "#ffffffff", border: "#ffff0000", remove_icon: "#ff00ff00", remove_hover: "#ff0000ff"}
control:
  default: "#ff123456"
)");
    auto resources = std::make_shared<ResourceManager> (folder.get());
    // Loads the file at once, so the theme is in place before the components are made and asked
    // for colours.
    ASSERT_TRUE (resources->reloadNow());

    TagChipComponent chip ("bass", resources);
    auto image = render (chip, "tag_chip_bass_themed.png");
    EXPECT_EQ (image.getPixelAt (chip.getWidth() / 2, 2), juce::Colour (0xFF203040));
    EXPECT_EQ (image.getPixelAt (chip.getWidth() / 2, 0), juce::Colour (0xFFFF0000)); // the 1 px outline
    EXPECT_EQ (chip.getRemoveIconColour(), juce::Colour (0xFF00FF00));

    TagButtonComponent button ("bass", resources);
    button.hasSynonyms = true;
    // The synonym label colour comes from the general control colour, while the button's fill
    // shares the chip's background entry.
    EXPECT_EQ (button.getLabelColour(), juce::Colour (0xFF123456));
    EXPECT_EQ (button.getFillColour(), juce::Colour (0xFF203040));

    const TintSettings tint { 0xFFFF8000, 0.5f };
    button.setTint (&tint);
    EXPECT_EQ (button.getFillColour(), tintColour (juce::Colour (0xFF203040), juce::Colour (0xFFFF8000), 0.5f));
    // Makes sure the tint has a visible effect; the equality before it would also hold if
    // tintColour returned its input.
    EXPECT_NE (button.getFillColour(), juce::Colour (0xFF203040));
    chip.setTint (&tint);
    // The earlier image is a snapshot, so the chip is painted again to show the tint.
    image = render (chip, "tag_chip_bass_tinted.png");
    EXPECT_EQ (image.getPixelAt (chip.getWidth() / 2, 2), tintColour (juce::Colour (0xFF203040), juce::Colour (0xFFFF8000), 0.5f));
}
