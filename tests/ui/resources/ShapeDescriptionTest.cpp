/*
 * Checks how buildShapeSpec turns one YAML node into a ShapeSpec with defaults filled in,
 * references resolved and bindings noted. The first test runs a table of nodes, each paired with a
 * function that inspects the result, against one small resolver. The second passes a font set as
 * well, which scales the font size and lets text without a size be measured.
 */
#include "YamlText.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ShapeDescription.h"

#include <gtest/gtest.h>

#include <functional>

namespace shapedescriptiontest
{
using testsupport::yamlTree;

// The three tables are tokens, semantics and locales, in that order. "$semantics.fill" takes two
// steps, through "$tokens.c.accent" to "#ff112233", so a colour of 0xff112233 proves that chains
// are followed.
PropertyResolver makeResolver()
{
    return PropertyResolver (yamlTree ("c: {accent: \"#ff112233\"}\nsize: \"16\""),
                             yamlTree ("typography: {default_weight: regular}\nfill: \"$tokens.c.accent\""),
                             yamlTree ("hello: \"Hello there\""));
}

// The checks are lambdas taking auto&, which becomes const ShapeSpec& when they are called through
// the std::function.
struct Case
{
    const char* node;
    std::function<void (const ShapeSpec&)> check;
};

// A circle's box is its centre less the radius, with twice the radius as its side: radius 10
// around 0 gives (-10, -10, 20, 20). An arc with cx 50 and radius 10 likewise starts at x 40. A
// rectangle width that is zero or bound falls back to 50, and prf_width beats width.
TEST (ShapeSpec, ReadsEachTypeWithItsDefaults)
{
    // Some results are easy to misread. A line with cx and radius is polar and ignores x1. The
    // justification values are JUCE flags: "centredTop" gives 12 (horizontally centred 4 plus top
    // 8), while "centeredTop" gives 9 (left 1 plus top 8). A bound fill is recorded only if it has
    // a values list; the first value becomes the fill, and an empty list leaves it 0. Opacity is
    // capped at 1 and does not follow references, so "$tokens.size" reads as 0. An unknown type
    // such as "star" is kept, but without a template even the id stays empty.
    const Case cases[] = {
        { "{template: circle, radius: 10}",
          [] (auto& s) { EXPECT_EQ (juce::Rectangle<float> (s.x, s.y, s.width, s.height), juce::Rectangle<float> (-10, -10, 20, 20)); } },
        { "{template: circle}",
          [] (auto& s) { EXPECT_EQ (juce::Rectangle<float> (s.x, s.y, s.width, s.height), juce::Rectangle<float> (0, 0, 40, 40)); } },
        { "{template: circle, orbit_radius: 30, radius: 4, angle: {bind: value}}",
          [] (auto& s) { EXPECT_TRUE (s.orbital && s.angleBound); EXPECT_EQ (s.orbitRadius, 30.0f); EXPECT_EQ (s.radius, 4.0f); } },
        { "{template: arc, cx: 50, radius: 10, start_angle: 1, end_angle: {bind: value}}",
          [] (auto& s) { EXPECT_EQ (s.x, 40.0f); EXPECT_EQ (s.width, 20.0f); EXPECT_EQ (s.startAngle, 1.0f); EXPECT_TRUE (s.endAngleBound); } },
        { "{template: rectangle, width: 0}", [] (auto& s) { EXPECT_EQ (s.width, 50.0f); EXPECT_EQ (s.height, 30.0f); } },
        { "{template: rectangle, width: {bind: w}}", [] (auto& s) { EXPECT_EQ (s.width, 50.0f); } },
        { "{template: rectangle, prf_width: 120, width: 80}", [] (auto& s) { EXPECT_EQ (s.width, 120.0f); } },
        { "{template: rounded_rect, width: \"$tokens.size\", corner_radius: 3, corner_radius_tl: 7, border_sides: top}",
          [] (auto& s)
          {
              // The token holds the text "16", so a size is resolved first and then read as a
              // number.
              EXPECT_EQ (s.width, 16.0f);
              EXPECT_EQ (s.cornerRadius, 3.0f);
              EXPECT_EQ (s.cornerRadiusTopLeft, 7.0f);
              // A corner without a radius of its own stays empty instead of copying the general 3,
              // so the two cases can be told apart.
              EXPECT_FALSE (s.cornerRadiusTopRight.has_value());
              EXPECT_EQ (s.borderSides, "top");
          } },
        { "{template: line}",
          [] (auto& s) { EXPECT_EQ (s.stroke, 0xff000000u); EXPECT_EQ (s.strokeWidth, 1.0f); EXPECT_EQ (s.x2, 50.0f); } },
        { "{template: line, cx: 5, x1: 9, radius: 2}",
          [] (auto& s) { EXPECT_TRUE (s.polar); EXPECT_EQ (s.lineCx, 5.0f); EXPECT_EQ (s.x1, 0.0f); EXPECT_EQ (s.lineRadius, 2.0f); } },
        { "{template: text, text: x, justification: centeredTop, prf_width: 1, prf_height: 1}",
          [] (auto& s) { EXPECT_EQ (s.justification, 9); } },
        { "{template: text, text: x, justification: centredTop, prf_width: 1, prf_height: 1}",
          [] (auto& s) { EXPECT_EQ (s.justification, 12); } },
        { "{template: text, text: \"$locales.hello\", font_weight: bold, italic: Yes, color: \"$semantics.fill\", prf_width: 1, prf_height: 1}",
          [] (auto& s)
          {
              EXPECT_EQ (s.text, "Hello there");
              EXPECT_EQ (s.fontStyle, juce::Font::bold | juce::Font::italic);
              EXPECT_EQ (s.textColour, 0xff112233u);
              // The node names no font_size, so this is the default, unscaled because no font set
              // is passed.
              EXPECT_EQ (s.fontSize, 14.0f);
          } },
        { "{template: triangle, width: 0, fill: \"$semantics.fill\", direction: up}",
          [] (auto& s) { EXPECT_EQ (s.width, 10.0f); EXPECT_EQ (s.fill, 0xff112233u); EXPECT_EQ (s.direction, "up"); } },
        { "{template: icon, icon_file: gear.svg, secondary_color: \"#ff00ff00\"}",
          [] (auto& s) { EXPECT_EQ (s.iconFile, "gear.svg"); EXPECT_EQ (s.iconColour, 0xff000000u); EXPECT_EQ (s.secondaryColour, 0xff00ff00u); } },
        { "{template: rectangle, fill: {bind: state, values: []}}",
          [] (auto& s) { EXPECT_EQ (s.fill, 0u); ASSERT_EQ (s.bindings.size(), 1u); EXPECT_EQ (s.bindings[0].first, "fill"); } },
        { "{template: rectangle, fill: {bind: state, values: [\"$semantics.fill\", \"#ff000000\"]}}",
          [] (auto& s) { EXPECT_EQ (s.fill, 0xff112233u); EXPECT_EQ (s.bindings.size(), 1u); } },
        { "{template: rectangle, fill: {bind: state}}", [] (auto& s) { EXPECT_EQ (s.fill, 0u); EXPECT_TRUE (s.bindings.empty()); } },
        { "{template: rectangle, opacity: 1.5}", [] (auto& s) { EXPECT_EQ (s.opacity, 1.0f); } },
        { "{template: rectangle, opacity: \"$tokens.size\"}", [] (auto& s) { EXPECT_EQ (s.opacity, 0.0f); } },
        { "{template: rectangle, rel_x: 25%, rel_y: 25, h_growth: Always, v_growth: \"$tokens.size\"}",
          [] (auto& s)
          {
              EXPECT_TRUE (s.relX.isPercent);
              // The percentage is stored as written, 25 and not 0.25. A plain 25 without the sign
              // is not taken over and leaves 0.
              EXPECT_EQ (s.relX.value, 25.0f);
              EXPECT_FALSE (s.relY.isPercent);
              EXPECT_EQ (s.relY.value, 0.0f);
              EXPECT_EQ (s.hGrowth, 2);
              EXPECT_EQ (s.vGrowth, 0);
          } },
        { "{template: rectangle, shadow_blur: 6}",
          [] (auto& s)
          {
              // One shadow_ key is enough to create a shadow; its other members take their
              // defaults, here no offset and opaque black.
              ASSERT_EQ (s.shadows.size(), 1u);
              EXPECT_EQ (s.shadows[0].blur, 6.0f);
              EXPECT_EQ (s.shadows[0].offsetX, 0.0f);
              EXPECT_EQ (s.shadows[0].colour, 0xff000000u);
          } },
        { "{template: rectangle, shadow_offset_y: 2, dropshadow: [{x-offset: 1, color: \"$semantics.fill\"}, {blur: 3}, 7]}",
          [] (auto& s)
          {
              // The shadow built from the shadow_ keys comes first, then the dropshadow entries in
              // order. The 7 is not a mapping and is dropped, so 1 + 2 = 3.
              ASSERT_EQ (s.shadows.size(), 3u);
              EXPECT_EQ (s.shadows[0].offsetY, 2.0f);
              EXPECT_EQ (s.shadows[1].offsetX, 1.0f);
              EXPECT_EQ (s.shadows[1].colour, 0xff112233u);
              EXPECT_EQ (s.shadows[2].blur, 3.0f);
          } },
        { "{template: star, fill: \"#ff010203\"}", [] (auto& s) { EXPECT_EQ (s.type, "star"); EXPECT_EQ (s.fill, 0xff010203u); } },
        { "{id: lonely}", [] (auto& s) { EXPECT_TRUE (s.type.isEmpty()); EXPECT_TRUE (s.id.isEmpty()); } },
        { "just text", [] (auto& s) { EXPECT_TRUE (s.type.isEmpty()); } },
    };

    auto resolver = makeResolver();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        c.check (buildShapeSpec (yamlTree (c.node), resolver));
    }
}

TEST (ShapeSpec, MeasuresUnsizedTextWithTheGivenFonts)
{
    auto resolver = makeResolver();
    ApplicationFontSet fonts;
    fonts.scale = 2.0f;

    // The scale applies to the given size, so 10 becomes 20. The two trailing blanks are part of
    // the text and must add to its width.
    const auto measured = buildShapeSpec (yamlTree ("{template: text, text: \"Level  \", font_size: 10}"), resolver, &fonts);
    EXPECT_EQ (measured.fontSize, 20.0f);
    juce::GlyphArrangement glyphs;
    const auto font = makeApplicationFont (fonts, 20.0f, 0);
    glyphs.addLineOfText (font, "Level  ", 0.0f, 0.0f);
    // The arguments take in all glyphs, blanks included; the measured width is that box plus 4.
    EXPECT_FLOAT_EQ (measured.width, glyphs.getBoundingBox (0, -1, true).getWidth() + 4.0f);
    EXPECT_FLOAT_EQ (measured.height, font.getHeight());
    // If the glyphs had no width, the comparison above would still hold at exactly 4, so this
    // makes sure something was measured.
    EXPECT_GT (measured.width, 4.0f);

    // A given size replaces the measurement and is not multiplied by the font scale of 2.
    const auto sized = buildShapeSpec (yamlTree ("{template: text, text: Level, prf_width: 33, prf_height: 12}"), resolver, &fonts);
    EXPECT_EQ (sized.width, 33.0f);
    EXPECT_EQ (sized.height, 12.0f);
}
} // namespace
