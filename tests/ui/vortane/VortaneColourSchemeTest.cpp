/*
 * Checks how the vortane colours and layout metrics are built: defaults first, then theme values
 * laid over them, then an optional tint. Each load starts from the defaults and replaces just the
 * fields whose keys resolve, so a partial theme or a null resolver still gives a complete result.
 */
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/vortane/VortaneColourScheme.h"
#include "../resources/YamlText.h"

#include <gtest/gtest.h>

namespace vortanecolourschemetest
{
using testsupport::yamlTree;

PropertyResolver makeResolver (const char* semantics)
{
    // The theme text goes in as the second tree; the other two are empty mappings, so values can
    // come from nowhere else.
    return PropertyResolver (yamlTree ("{}"), yamlTree (semantics), yamlTree ("{}"));
}

TEST (VortaneColourScheme, DefaultsCarryTheirAlphaBytes)
{
    const auto s = makeDefaultVortaneColourScheme();
    EXPECT_EQ (s.pathAttack, juce::Colour (144, 238, 144));
    EXPECT_EQ (s.pathReleaseDimmed.getAlpha(), 153);
    EXPECT_EQ (s.intersectionGlowInner.getAlpha(), 128);
    EXPECT_EQ (s.intersectionGlowOuter.getAlpha(), 51);
    EXPECT_EQ (s.overviewSelection.getAlpha(), 51);
    EXPECT_EQ (s.previewHint.getAlpha(), 217);
    EXPECT_EQ (s.gridLines.getAlpha(), 166);
    EXPECT_EQ (s.shadowDark, juce::Colour (10, 10, 10));

    // A default-constructed scheme is not the default scheme: its attack colour is 0, while the
    // width scale is already 1.
    const VortaneColourScheme blank;
    EXPECT_EQ (blank.pathAttack.getARGB(), 0u);
    EXPECT_EQ (blank.attackWidthScale, 1.0f);
    EXPECT_FALSE (blank.discFillTransparent);
}

TEST (VortaneColourScheme, ThemeReplacesOnlyWhatResolves)
{
    auto resolver = makeResolver (R"(
vortane:
  path: {release: "#102030", attack_width_scale: "0", release_width_scale: "2.5"}
  disc_fill: "#00000000"
shadow: {light: "#40ff0000"}
)");
    const auto s = loadVortaneColourScheme (&resolver);
    EXPECT_EQ (s.pathAttack, juce::Colour (144, 238, 144)); // no key: the default stays
    // Six hex digits get full alpha, whereas eight carry their own in front, as in "#40ff0000".
    EXPECT_EQ (s.pathRelease, juce::Colour (0xff102030));
    EXPECT_EQ (s.shadowLight, juce::Colour (0x40ff0000));
    // The flag follows the alpha of disc_fill: 00 sets it here, and ff leaves it off below.
    EXPECT_TRUE (s.discFillTransparent);
    EXPECT_EQ (s.attackWidthScale, 1.0f); // 0 keeps 1.0
    EXPECT_EQ (s.releaseWidthScale, 2.5f);

    auto opaque = makeResolver (R"({vortane: {disc_fill: "#ff112233"}})");
    EXPECT_FALSE (loadVortaneColourScheme (&opaque).discFillTransparent);
    EXPECT_EQ (loadVortaneColourScheme (nullptr).pathRelease, juce::Colour (173, 216, 230));
}

TEST (VortaneColourScheme, TintChangesColoursOnly)
{
    auto s = makeDefaultVortaneColourScheme();
    s.discFillTransparent = true;
    s.releaseWidthScale = 3.0f;
    const juce::Colour tint (0xffff0000);
    const auto t = tintVortaneColourScheme (s, tint, 0.3f);
    EXPECT_EQ (t.pathAttack, tintColour (s.pathAttack, tint, 0.3f));
    EXPECT_EQ (t.gridLines, tintColour (s.gridLines, tint, 0.3f));
    EXPECT_NE (t.pathAttack, s.pathAttack);
    // The flag and the width scales must pass through a tint unchanged.
    EXPECT_TRUE (t.discFillTransparent);
    EXPECT_EQ (t.releaseWidthScale, 3.0f);
}

TEST (VortaneLayoutMetrics, ThemeValuesReplaceDefaults)
{
    EXPECT_EQ (loadVortaneLayoutMetrics (nullptr).padding, 10.0f);
    auto resolver = makeResolver (R"({vortane: {layout: {padding: "12"}}})");
    const auto m = loadVortaneLayoutMetrics (&resolver);
    EXPECT_EQ (m.padding, 12.0f);
    // Only padding is in the theme, so its neighbour keeps the default of 5.
    EXPECT_EQ (m.paddingReadonly, 5.0f);
    EXPECT_EQ (VortaneToolbarTexts().transformLockedHint, "Press RESCALE to unlock");
}
} // namespace
