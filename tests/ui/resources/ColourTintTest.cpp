/*
 * Checks the tint calculation and the cache in front of it. Most tests call tintColour, which may
 * answer from the cache, and compare it with known colours or with computeTintedColour, which
 * gives the result for the exact amount. The cache tests rely on two amounts that share a key but
 * differ in colour, so the colour returned reveals whether an entry was reused or worked out anew.
 */
#include "ui/resources/ColourTint.h"

#include <gtest/gtest.h>

namespace colourtinttest
{
const juce::Colour white (0xFFFFFFFF);
const juce::Colour red (0xFFFF0000);

class ColourTint : public ::testing::Test
{
protected:
    // The cache outlives a test, so it is emptied before each one; otherwise the slot numbers and
    // shared keys below would depend on what ran earlier.
    ColourTint() { invalidateTintCache(); }
};

TEST_F (ColourTint, ColoursThatNeedNoChangeComeBackUnchanged)
{
    const auto transparent = juce::Colour (0x00336699);
    EXPECT_EQ (tintColour (transparent, red, 0.7f), transparent);
    EXPECT_EQ (tintColour (transparent, red, 0.7f), transparent); // cached

    for (auto c : { juce::Colour (0xFF123456), juce::Colour (0x80FF8000), juce::Colour (0xFF000000) })
        EXPECT_EQ (tintColour (c, white, 0.0f), c) << c.toString();
}

TEST_F (ColourTint, GreyTakesOnTheTintsHueTheShorterWay)
{
    // A grey has hue 0; a tint of hue 0.8 is nearer going down through 1.0.
    const auto tint = juce::Colour::fromHSL (0.8f, 1.0f, 0.5f, 1.0f);
    const auto grey = juce::Colour (0xFF808080);
    const auto result = tintColour (grey, tint, 0.0f);

    const auto hsl = rgbToHsl (result.getFloatRed(), result.getFloatGreen(), result.getFloatBlue());
    EXPECT_NEAR (hsl.hue, 0.8f, 0.02f);
    // The grey starts at saturation 0 and the tint has 1, so the result moves three tenths of the
    // way, while the hue arrives at the tint's own.
    EXPECT_NEAR (hsl.saturation, 0.3f, 0.02f);
    EXPECT_NEAR (hsl.lightness, 128.0f / 255.0f, 0.01f);
    EXPECT_EQ (result.getAlpha(), 255);
}

TEST_F (ColourTint, FullAmountsGiveWhiteOrBlackKeepingAlpha)
{
    const auto c = juce::Colour (0x80336699);
    EXPECT_EQ (tintColour (c, white, 1.0f), juce::Colour (0x80FFFFFF));
    EXPECT_EQ (tintColour (c, white, -1.0f), juce::Colour (0x80000000));
}

TEST_F (ColourTint, HslOfThePrimaries)
{
    struct Case { float r, g, b, h, s, l; };
    // Hue is a fraction of a full turn: green at 120 of 360 degrees is 1/3, magenta at 300 is 5/6.
    // Greys and white have no hue and are given 0.
    const Case cases[] = { { 1, 0, 0, 0.0f, 1, 0.5f },        { 0, 1, 0, 1.0f / 3.0f, 1, 0.5f },
                           { 0, 0, 1, 2.0f / 3.0f, 1, 0.5f }, { 1, 0, 1, 5.0f / 6.0f, 1, 0.5f },
                           { 0.5f, 0.5f, 0.5f, 0, 0, 0.5f },  { 1, 1, 1, 0, 0, 1 } };

    for (const auto& c : cases)
    {
        const auto hsl = rgbToHsl (c.r, c.g, c.b);
        EXPECT_NEAR (hsl.hue, c.h, 1.0e-6f);
        EXPECT_NEAR (hsl.saturation, c.s, 1.0e-6f);
        EXPECT_NEAR (hsl.lightness, c.l, 1.0e-6f);
    }
}

TEST_F (ColourTint, AmountsThatQuantiseAlikeShareOneEntryUntilInvalidated)
{
    const auto black = juce::Colour (0xFF000000);
    // 0.004 and 0.0117 both quantise to 128, yet lighten black by different steps.
    ASSERT_NE (computeTintedColour (black, white, 0.004f), computeTintedColour (black, white, 0.0117f));

    const auto first = tintColour (black, white, 0.004f);
    EXPECT_EQ (tintColour (black, white, 0.0117f), first);

    invalidateTintCache();
    EXPECT_EQ (tintColour (black, white, 0.0117f), computeTintedColour (black, white, 0.0117f));
}

TEST_F (ColourTint, OldestEntryIsReusedAfterSixtyFourOthers)
{
    const auto black = juce::Colour (0xFF000000);
    tintColour (black, white, 0.004f); // slot 0

    // These 63 colours, 0xFF000001 to 0xFF00003F, differ from black and from each other, so with
    // slot 0 they make 64 entries.
    for (int i = 1; i < 64; ++i)
        tintColour (juce::Colour ((juce::uint32) (0xFF000000 | (juce::uint32) i)), red, 0.5f);
    // Asking with 0.0117 tells a hit from a miss: a hit returns the colour stored for 0.004, a
    // miss would compute a different one.
    EXPECT_EQ (tintColour (black, white, 0.0117f), computeTintedColour (black, white, 0.004f)); // still held

    // Blue 0xFF is above the loop's last value 0x3F, so this is a 65th key and pushes out the
    // black entry.
    tintColour (juce::Colour (0xFF0000FF), red, 0.5f); // takes slot 0
    EXPECT_EQ (tintColour (black, white, 0.0117f), computeTintedColour (black, white, 0.0117f));
}
} // namespace
