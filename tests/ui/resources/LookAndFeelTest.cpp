/*
 * Checks the sizes, fonts and colours that the two look-and-feel classes give to tabs, popup items
 * and buttons. The tab tests draw into an off-screen image and read single pixels, so sample
 * points must stay clear of text. Simple cases call the drawing methods directly on a loose button
 * or bar; the last test paints a whole tabbed component, with and without a theme loaded through
 * ResourceManager. Expected text widths are measured with the application font itself, so they
 * hold for whichever typeface is in use.
 */
#include "support/TestSupport.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/CorvaneLookAndFeel.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/ThemeAwareTabBarLookAndFeel.h"

#include <gtest/gtest.h>

#include <iostream>

namespace lookandfeeltest
{
juce::File shippedResources()
{
    return juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
}

// Hover is passed in as a flag, so no real mouse is needed. The button must have its bounds set
// beforehand, as they give the image its size. The image starts fully transparent.
juce::Image renderTabButton (ThemeAwareTabBarLookAndFeel& lf, juce::TabBarButton& button, bool mouseOver)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lf.drawTabButton (button, g, mouseOver, false);
    return image;
}

// The match is exact, alpha included, so the blended pixels at the edges of antialiased glyphs are
// not counted.
int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    return count;
}

class LookAndFeels : public ::testing::Test
{
protected:
    // The font scale is shared by the whole process; resetting it here keeps a scale of 2 from
    // reaching other tests, even if a check fails midway.
    void TearDown() override { setFontScale (1.0f); }
};

TEST_F (LookAndFeels, TabWidthsHaveAFloorAndNoOverlap)
{
    ThemeAwareTabBarLookAndFeel lf;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton shortTab ("A", bar);
    juce::TabBarButton longTab ("A considerably longer tab title", bar);

    // A negative overlap sets neighbouring tabs one pixel apart instead of letting them cover each
    // other.
    EXPECT_EQ (lf.getTabButtonOverlap (30), -1);
    EXPECT_EQ (lf.getTabButtonBestWidth (shortTab, 30), 80);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeApplicationFont (15.0f), longTab.getButtonText(), 0.0f, 0.0f);
    // The text width is rounded up before 30 is added, so a text 200.4 wide would need 231.
    // Rounding down could cut off the last glyph.
    EXPECT_EQ (lf.getTabButtonBestWidth (longTab, 30), (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 30);
    EXPECT_GT (lf.getTabButtonBestWidth (longTab, 30), 80);
}

TEST_F (LookAndFeels, NoDividerIsDrawnUntilAThemeGivesOne)
{
    ThemeAwareTabBarLookAndFeel lf;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lf);
    bar.addTab ("One", juce::Colours::grey, -1);
    bar.setBounds (0, 0, 300, 30);

    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        juce::Graphics g (image);
        lf.drawTabAreaBehindFrontButton (bar, g, 300, 30);
        return image;
    };
    EXPECT_EQ (countPixels (draw(), juce::Colour (0x00000000)), 300 * 30);

    lf.divider = juce::Colour (0xff102030);
    const auto drawn = draw();
    // The single short tab has the minimum width of 80, so x = 250 lies beyond it and x = 10
    // within it. Row 29 is the bottom row of the 30 pixel bar, where the divider runs; row 10 must
    // stay clear.
    EXPECT_EQ (drawn.getPixelAt (250, 29).getARGB(), 0xff102030u);
    EXPECT_EQ (drawn.getPixelAt (250, 10).getAlpha(), 0);
    EXPECT_EQ (drawn.getPixelAt (10, 29).getAlpha(), 0); // under the tab itself
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeels, HoveredBackTabsBlendTheGlowByItsAlpha)
{
    ThemeAwareTabBarLookAndFeel lf;
    lf.tabFontSize = 40.0f; // solid glyph pixels for the text colour check
    lf.hoverText = juce::Colour (0xffd02020);
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    // The button is never added to the bar or switched on, so it is drawn as a back tab, the kind
    // that shows the hover glow.
    juce::TabBarButton tab ("MM", bar);
    tab.setBounds (0, 0, 120, 50);

    struct Case
    {
        juce::uint32 glow;
        juce::uint32 background;
    };
    const auto inactive = lf.inactiveBackground;
    // The two ends of the blend: a glow with alpha 0 leaves the inactive background as it was,
    // though its colour bits are set, and an opaque glow replaces it.
    for (const auto& c : { Case { 0x003b82f6, inactive.getARGB() }, Case { 0xff3b82f6, 0xff3b82f6 } })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.glow).toStdString());
        lf.hoverGlow = juce::Colour (c.glow);
        const auto hovered = renderTabButton (lf, tab, true);
        EXPECT_EQ (hovered.getPixelAt (4, 4).getARGB(), c.background);
        EXPECT_GT (countPixels (hovered, lf.hoverText), 0);
    }

    // A translucent glow goes halfway from the background towards it.
    lf.hoverGlow = juce::Colour (0x803b82f6);
    const auto blended = renderTabButton (lf, tab, true).getPixelAt (4, 4);
    // Alpha 0x80 is about half. From the default background 0xffc8ccd2, red goes from 200 towards
    // 59 and ends near 129, while blue goes from 210 towards 246 and ends near 228.
    EXPECT_LT (blended.getRed(), inactive.getRed());
    EXPECT_GT (blended.getBlue(), blended.getRed());

    const auto idle = renderTabButton (lf, tab, false);
    EXPECT_EQ (idle.getPixelAt (4, 4), inactive);
    EXPECT_EQ (countPixels (idle, lf.hoverText), 0);
}

TEST_F (LookAndFeels, TabsArePaintedThroughTheCurrentTint)
{
    ThemeAwareTabBarLookAndFeel lf;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    // With no title, the pixel at the centre of the 60 by 20 tab shows plain background.
    juce::TabBarButton tab ("", bar);
    tab.setBounds (0, 0, 60, 20);
    const auto untinted = renderTabButton (lf, tab, false).getPixelAt (30, 10);
    EXPECT_EQ (untinted, lf.inactiveBackground);

    TintSettings tint { 0xffd02020, -0.5f };
    // The look and feel is given the address, not a copy, so the writes to tint further down take
    // effect without another call. The settings must stay alive for as long as tabs are painted
    // with them.
    lf.setTintState (&tint);
    const auto expected = tintColour (lf.inactiveBackground, juce::Colour (tint.colour), tint.amount);
    // Without this guard, a tint that happened to change nothing would let the next check pass
    // even if painting ignored it.
    ASSERT_NE (expected, lf.inactiveBackground);
    EXPECT_EQ (renderTabButton (lf, tab, false).getPixelAt (30, 10), expected);

    // Read at every paint: a changed tint shows at the next one.
    tint.amount = 0.0f;
    tint.colour = 0xffffffff;
    EXPECT_EQ (renderTabButton (lf, tab, false).getPixelAt (30, 10),
               tintColour (lf.inactiveBackground, juce::Colours::white, 0.0f));
}

TEST_F (LookAndFeels, PopupItemsAndButtonsFollowTheFontScale)
{
    CorvaneLookAndFeel lf;
    juce::TextButton button ("Apply");

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The scale changes after the look and feel was made, so sizes must be worked out at each
        // call and not kept from construction.
        setFontScale (scale);
        int width = 0, height = 0;
        lf.getIdealPopupMenuItemSize ("Item", false, 20, width, height);
        // The height follows the scale, 28 and then 56, and not the standard height of 20 passed
        // in.
        EXPECT_EQ (height, juce::roundToInt (28.0f * scale));

        int separatorWidth = 0, separatorHeight = 0;
        lf.getIdealPopupMenuItemSize ({}, true, 20, separatorWidth, separatorHeight);
        // The limit is not scaled: even at scale 2 a separator stays lower than an unscaled item.
        EXPECT_LT (separatorHeight, 28);

        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 14.0f * scale);
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 14.0f * scale);

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (lf.getTextButtonFont (button, 30), "Apply", 0.0f, 0.0f);
        // Both the text and its margin grow: the margin is 16 at scale 1 and 32 at scale 2,
        // although the button height passed in stays 30.
        EXPECT_EQ (lf.getTextButtonWidthToFitText (button, 30),
                   (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + juce::roundToInt (16.0f * scale));
    }
}

// A pixel of a tab, clear of its text, in tabbed-component coordinates.
juce::Colour tabPixel (const juce::Image& image, juce::TabbedComponent& tabs, int index)
{
    auto& bar = tabs.getTabbedButtonBar();
    // A tab button's bounds are relative to the bar, so the bar's own position is added to reach
    // the coordinates of the rendered image.
    const auto area = bar.getTabButton (index)->getBounds() + bar.getPosition();
    return image.getPixelAt (area.getX() + 4, area.getY() + 4);
}

// Paints the component over white, so a tab left unpainted shows up as white, and saves the
// picture in the working directory for a look by eye. The returned image is the one the checks
// read.
juce::Image renderTabs (juce::TabbedComponent& tabs, const juce::String& pngName)
{
    juce::Image image (juce::Image::ARGB, tabs.getWidth(), tabs.getHeight(), true);
    {
        // The inner scope ends the drawing context before the image is written out and read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        tabs.paintEntireComponent (g, true);
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (pngName);
    // A JUCE FileOutputStream opens an existing file at its end, so a picture left by an earlier
    // run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "saved " << file.getFullPathName() << std::endl;
    return image;
}

TEST_F (LookAndFeels, ThemedTabbedComponentDrawsFrontAndBackTabsInTheRoleColours)
{
    ResourceManager manager (shippedResources());
    manager.setActiveNamespaces ({ "neumorphic-dark", "neumorphic-dark-desaturated" });
    // The colours looked up below come from this load, so a failure ends the test here. The
    // namespaces are set beforehand so that the load takes them into account.
    ASSERT_TRUE (manager.reloadNow());
    auto& resolver = *manager.getPropertyResolver();

    // No theme is applied to plain, which keeps its built-in colours.
    ThemeAwareTabBarLookAndFeel themed, plain;
    themed.applyTheme (resolver);

    struct Case
    {
        ThemeAwareTabBarLookAndFeel* lf;
        const char* png;
        juce::Colour front, back;
    };
    // The themed colours are looked up by role, so editing the theme's values doesn't break the
    // test as long as front and back differ. The unthemed ones are written out, which pins the
    // built-in defaults.
    for (const auto& c : { Case { &themed, "tabs_themed.png", resolver.resolveColour ("$semantics.tab.active.background"),
                                  resolver.resolveColour ("$semantics.tab.inactive.background") },
                           Case { &plain, "tabs_unthemed.png", juce::Colour (0xffbfc4cb), juce::Colour (0xffc8ccd2) } })
    {
        SCOPED_TRACE (c.png);
        juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
        tabs.getTabbedButtonBar().setLookAndFeel (c.lf);
        // The last argument hands each new component to tabs, which deletes it.
        for (const auto* name : { "Layers", "Delays", "Surround" })
            tabs.addTab (name, juce::Colours::transparentBlack, new juce::Component(), true);
        tabs.setTabBarDepth (32);
        tabs.setBounds (0, 0, 420, 160);
        tabs.setCurrentTabIndex (0);

        const auto image = renderTabs (tabs, c.png);
        EXPECT_EQ (tabPixel (image, tabs, 0), c.front);
        EXPECT_EQ (tabPixel (image, tabs, 1), c.back);
        EXPECT_EQ (tabPixel (image, tabs, 2), c.back);
        EXPECT_NE (c.front, c.back);
        tabs.getTabbedButtonBar().setLookAndFeel (nullptr);
    }
}
} // namespace
