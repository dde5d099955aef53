/*
 * Checks what shapes of different kinds share: how a template name leads to a kind, the common
 * keys, state looks that are applied and reset, text measuring, and the paint reach. Shapes are
 * built from YAML through the factory and driven directly, with no widget around them, so the
 * tests themselves call relative layout, growth and state changes in the order needed. The reach
 * test paints several kinds and compares the drawn pixels with the area each shape declares.
 */
#include "ui/resources/ApplicationFonts.h"
#include "ui/widgets/RoundedRectShape.h"
#include "ui/widgets/ShapeFactory.h"
#include "ui/widgets/TextShape.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace shapetest
{
using testsupport::yamlTree;

// Hands ownership to the caller and returns null when the node leads to no known kind. The
// registry is needed for nodes that name a user template.
std::unique_ptr<Shape> build (PropertyResolver& resolver, const char* yaml, const TemplateRegistry* templates = nullptr)
{
    return createShape (yamlTree (yaml), resolver, nullptr, {}, templates);
}

// Borrows the shape as a text. The reference cast throws std::bad_cast on another kind, and the
// pointer must not be null. Given a temporary, the result is good only until the end of that
// statement.
TextShape& asText (const std::unique_ptr<Shape>& shape) { return dynamic_cast<TextShape&> (*shape); }

TEST (ShapeFactory, TemplatesAreExactAndUserTemplatesReachTheirKind)
{
    auto resolver = testsupport::makeWidgetResolver();
    EXPECT_NE (dynamic_cast<TextShape*> (build (*resolver, "{template: text}").get()), nullptr);
    // Names must match in full and in case. A node with no template, an empty one, or a list in
    // place of a map gives null too.
    for (const auto* node : { "{template: Text}", "{template: texts}", "{id: a}", "{template: \"\"}", "[1, 2]" })
        EXPECT_EQ (build (*resolver, node), nullptr) << node;

    TemplateRegistry templates;
    testsupport::registerTemplates (templates, R"(
caption: {template: text, text: From template, font_size: 11}
fancy_caption: {template: caption, color: "#00ff00"}
loop_a: {template: loop_b}
loop_b: {template: loop_a}
)");
    // Two steps lead to the built-in kind, fancy_caption to caption to text. Their keys add up:
    // the text comes from caption, the colour from fancy_caption and the id from the node.
    const auto shape = build (*resolver, "{template: fancy_caption, id: c}", &templates);
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (asText (shape).getText(), "From template");
    EXPECT_EQ (asText (shape).current().colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (shape->id, "c");
    EXPECT_EQ (build (*resolver, "{template: loop_a}", &templates), nullptr) << "a template loop ends";
}

TEST (ShapeCommonKeys, OpacityGrowthPlacementAndShadows)
{
    auto resolver = testsupport::makeWidgetResolver ("{blur: \"3\"}");

    struct OpacityCase
    {
        const char* node;
        float expected;
    };
    // Opacity is held to the range 0 to 1, a quoted number is read like a plain one, and a missing
    // key means 1. The base value must match, because a state reset restores it.
    for (const auto& c : { OpacityCase { "{template: text, opacity: 1.7}", 1.0f },
                           OpacityCase { "{template: text, opacity: -0.2}", 0.0f },
                           OpacityCase { "{template: text, opacity: \"0.25\"}", 0.25f },
                           OpacityCase { "{template: text}", 1.0f } })
    {
        const auto shape = build (*resolver, c.node);
        EXPECT_EQ (shape->opacity, c.expected) << c.node;
        EXPECT_EQ (shape->baseOpacity, c.expected) << c.node;
    }

    const auto growing = build (*resolver, "{template: text, h_growth: ALWAYS, v_growth: conditional}");
    EXPECT_EQ (growing->hGrowth, GrowthPolicy::always);
    EXPECT_EQ (growing->vGrowth, GrowthPolicy::never) << "a shape knows no \"conditional\"";

    const auto placed = build (*resolver, "{template: text, rel_x: \"25%\", rel_width: 50, prf_width: 5}");
    placed->applyRelativeLayout ({ 10, 0, 200, 40 });
    // 25% of 200 is 50, added to the area's x of 10.
    EXPECT_EQ (placed->getBounds().getX(), 60.0f);
    EXPECT_EQ (placed->getBounds().getWidth(), 5.0f) << "a number without % is ignored";

    const auto grown = build (*resolver, "{template: text, rel_x: \"25%\", h_growth: always, text: x}");
    // Relative layout runs before growth, so a position it gives, 10 + 50 = 60, must yield to the
    // area's own x.
    grown->applyRelativeLayout ({ 10, 0, 200, 40 });
    grown->applyGrowth ({ 10, 0, 200, 40 });
    EXPECT_EQ (grown->getBounds().getX(), 10.0f) << "growth wins over relative placement";
    EXPECT_EQ (grown->getBounds().getWidth(), 200.0f);

    const auto shadowed = build (*resolver, R"({template: text, shadow_blur: 4,
        dropshadow: [{x-offset: 2, blur: $tokens.blur, color: "#80ff0000"}, plain, {y-offset: -1}]})");
    // One flat shadow and two list entries make 3, since the word "plain" is not a map and is
    // skipped. Keys left out of an entry take defaults, such as the blur of 1 in the last one.
    ASSERT_EQ (shadowed->shadows.size(), 3u);
    EXPECT_EQ (shadowed->shadows[0].blur, 4.0f) << "the flat shadow comes first";
    EXPECT_EQ (shadowed->shadows[0].colour, juce::Colour (0xff000000));
    EXPECT_EQ (shadowed->shadows[1].offsetX, 2.0f);
    EXPECT_EQ (shadowed->shadows[1].blur, 3.0f);
    EXPECT_EQ (shadowed->shadows[1].colour, juce::Colour (0x80ff0000));
    EXPECT_EQ (shadowed->shadows[2].offsetY, -1.0f);
    EXPECT_EQ (shadowed->shadows[2].blur, 1.0f);
}

TEST (ShapeState, OverridesChangeCurrentValuesUntilReset)
{
    auto resolver = testsupport::makeWidgetResolver();
    auto shape = build (*resolver, "{template: text, text: A, italic: \"YES\", color: \"#102030\", opacity: 0.8}");
    auto& text = asText (shape);
    EXPECT_EQ (text.current().styleFlags, (int) juce::Font::italic);

    shape->applyState (yamlTree ("{opacity: 0.5, font_weight: bold, color: ff00ff00, text: $locales.x, x: 3}"));
    EXPECT_EQ (shape->opacity, 0.5f);
    EXPECT_EQ (shape->baseOpacity, 0.8f);
    // The look sets only the weight and the node's italic stays, so both flags are set.
    EXPECT_EQ (text.current().styleFlags, juce::Font::bold | juce::Font::italic);
    EXPECT_EQ (text.current().colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (text.getText(), "$locales.x") << "state texts are not resolved";
    EXPECT_EQ (text.current().x, 3.0f);

    // Six digits without # carry no alpha, so this colour is fully transparent, unlike the node's
    // #102030, which is opaque.
    shape->applyState (yamlTree ("{color: \"112233\"}"));
    EXPECT_EQ (text.current().colour.getARGB(), 0x00112233u) << "the framework's hexadecimal rule";

    shape->resetState();
    EXPECT_EQ (shape->opacity, 0.8f);
    EXPECT_EQ (text.current().styleFlags, (int) juce::Font::italic);
    EXPECT_EQ (text.current().colour, juce::Colour (0xff102030));
    EXPECT_EQ (text.getText(), "A");
}

TEST (TextShape, WordsWeightScaleAndMeasuredBox)
{
    auto resolver = testsupport::makeWidgetResolver ("{label: {ok: OK}}");

    struct JustificationCase
    {
        const char* word;
        int expected;
    };
    // The numbers are sums of juce::Justification flags: centred is 32 + 4, centred both ways, and
    // centredTop is 8 + 4. centeredTop and Centred are not known words and end at 8 + 1, top left.
    for (const auto& c : { JustificationCase { "centred", 36 }, JustificationCase { "centered", 36 },
                           JustificationCase { "centeredLeft", 33 }, JustificationCase { "centredRight", 34 },
                           JustificationCase { "centredTop", 12 }, JustificationCase { "centeredTop", 9 },
                           JustificationCase { "centredBottom", 20 }, JustificationCase { "Centred", 9 } })
    {
        const auto node = juce::String ("{template: text, justification: ") + c.word + "}";
        EXPECT_EQ (asText (build (*resolver, node.toRawUTF8())).current().justification, c.expected) << c.word;
    }

    // For the weight, bold counts in lower case only, and "on" does not count as true for italic.
    EXPECT_EQ (asText (build (*resolver, "{template: text, font_weight: BOLD}")).current().styleFlags, 0);
    EXPECT_EQ (asText (build (*resolver, "{template: text, font_weight: bold}")).current().styleFlags, (int) juce::Font::bold);
    EXPECT_EQ (asText (build (*resolver, "{template: text, italic: on}")).current().styleFlags, 0);

    const auto ok = build (*resolver, "{template: text, text: $tokens.label.ok}");
    // The expected box is the glyphs' width rounded up and the font's height, not the glyphs' own.
    // 14 is the size used when the node has no font_size.
    const auto font = makeApplicationFont (14.0f, 0);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "OK", 0, 0);
    EXPECT_EQ (asText (ok).getText(), "OK");
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<float> (0, 0, std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()),
                                                        font.getHeight()));
    EXPECT_TRUE (asText (ok).followsTextWidth());

    // A width of 0 is measured when the shape is built, but the key's presence then fixes that
    // width, so a later text is not measured again.
    const auto fixed = build (*resolver, "{template: text, text: OK, prf_width: 0, prf_height: 30}");
    EXPECT_EQ (fixed->getBounds().getWidth(), ok->getBounds().getWidth()) << "0 measures once";
    asText (fixed).replaceText ("A much longer text");
    EXPECT_EQ (fixed->getBounds().getWidth(), ok->getBounds().getWidth()) << "the node had a width key";
    EXPECT_EQ (fixed->getBounds().getHeight(), 30.0f);

    // Set after the measurements above, which rely on an unscaled 14. The sizes become 20 * 1.25 =
    // 25 and, for the default, 14 * 1.25 = 17.5.
    testsupport::ScopedFontScale scale (1.25f);
    EXPECT_EQ (asText (build (*resolver, "{template: text, font_size: 20}")).current().fontSize, 25.0f);
    EXPECT_EQ (asText (build (*resolver, "{template: text}")).current().fontSize, 17.5f);
}
TEST (ShapePaintReach, EveryPixelAShapeDrawsLiesWithinItsReach)
{
    // A widget skips a shape whose reach misses what a frame repaints, so a pixel drawn
    // outside the reach would be left stale: shadows thrown far off, strokes and their joins,
    // a text taller than its box, a box of negative size drawn back from its origin.
    auto resolver = testsupport::makeWidgetResolver();
    // A negative width is drawn leftwards from x: 100 with -60 covers 40 to 100.
    const char* shapes[] = {
        R"({template: rectangle, x: 10, y: 12, width: 40, height: 20, fill: "#ff336699", stroke: "#ffeeaa00",
            stroke_width: 3, shadow_color: "#ff000000", shadow_blur: 7.6, shadow_offset_x: -5.5, shadow_offset_y: 9.5})",
        R"({template: rounded_rect, x: 2.5, y: 3, width: 60, height: 40, corner_radius: 9, fill: "#ff336699",
            stroke: "#ffeeaa00", stroke_width: 4, border_sides: "top left", shadow_color: "#ff000000", shadow_blur: 3,
            shadow_offset_x: 12})",
        R"({template: rounded_rect, x: 100, y: 10, width: -60, height: 24, corner_radius: 6, fill: "#ff336699"})",
        R"({template: circle, cx: 30, cy: 30, radius: 20, stroke: "#ff808080", stroke_width: 5,
            shadow_color: "#ff000000", shadow_blur: 2.5, shadow_offset_y: -8.5})",
        R"({template: circle, x: 100, y: 70, width: -60, height: -60, fill: "#ff808080"})",
        R"({template: triangle, x: 20, y: 10, width: 8, height: 50, direction: up, fill: "#ffc0c0c0",
            stroke: "#ff000000", stroke_width: 6})",
        R"({template: triangle, x: 100, y: 10, width: -60, height: 40, fill: "#ffc0c0c0"})",
        R"({template: text, text: "Tall text", x: 10, y: 20, width: 40, height: 6, font_size: 30, color: "#ff000000"})",
    };

    for (const auto* yaml : shapes)
        for (const auto scale : { 1.0f, 1.25f })
        {
            SCOPED_TRACE (juce::String (yaml) + " at scale " + juce::String (scale));
            const auto shape = build (*resolver, yaml);
            ASSERT_NE (shape, nullptr);
            const auto reach = shape->getPaintReach();
            ASSERT_TRUE (reach.has_value());

            // The shift by 60 leaves room above and left of the origin, so pixels drawn at
            // negative coordinates land in the image and are checked, not cut off.
            const auto toImage = juce::AffineTransform::scale (scale).translated (60.0f, 60.0f);
            juce::Image image (juce::Image::ARGB, 240, 200, true);
            {
                // The inner block ends the drawing context before the pixels are read.
                juce::Graphics g (image);
                g.fillAll (juce::Colours::white);
                g.addTransform (toImage);
                shape->paint (g);
            }
            // The reach takes the same transform as the drawing and is then widened to whole
            // pixels, so a pixel partly covered at the edge still counts as inside.
            const auto allowed = reach->toFloat().transformedBy (toImage).getSmallestIntegerContainer();
            int drawn = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) != juce::Colour (juce::Colours::white))
                    {
                        ++drawn;
                        ASSERT_TRUE (allowed.contains (x, y)) << "pixel " << x << " " << y << " outside " << allowed.toString();
                    }
            // Without this, a shape that painted nothing would pass the loop above.
            EXPECT_GT (drawn, 0);

            // A rounded rectangle clips itself to its reach, so its outlines are held to it too.
            if (auto* rounded = dynamic_cast<RoundedRectShape*> (shape.get()))
            {
                // The sides' paths are stroked for a border on some sides only.
                auto paths = rounded->current().borderSides.bits != BorderSides::all && rounded->current().strokeWidth > 0.0f
                                 ? rounded->makeBorderSidePaths()
                                 : std::vector<juce::Path>();
                // The outline is checked for each rounded rectangle. Paths are grown by the full
                // stroke width, though a stroke reaches only half its width to either side of a
                // straight run.
                paths.push_back (rounded->getOutline());
                for (const auto& path : paths)
                    EXPECT_TRUE (reach->toFloat().contains (path.getBounds().expanded (rounded->current().strokeWidth)))
                        << path.getBounds().toString() << " outside " << reach->toString();
            }
        }

    // No reach is known where the shape may draw further than its box says: a shadow's outline
    // runs a text's whole uncut line, lines after a break go on below, and the border sides' arcs
    // take a corner over half the box as it stands.
    for (const auto* yaml : { R"({template: text, text: "Shadowed", width: 20, shadow_color: "#ff000000"})",
                              R"({template: text, text: "One\nTwo\nThree\nFour", width: 40, height: 10, font_size: 20})",
                              R"({template: rounded_rect, x: 10, y: 10, width: 80, height: 24, corner_radius: 999,
                                  stroke: "#ff000000", stroke_width: 2, border_sides: "bottom"})" })
    {
        SCOPED_TRACE (yaml);
        // An empty result means that the shape states no limit, so it cannot be skipped on the
        // strength of its reach.
        EXPECT_FALSE (build (*resolver, yaml)->getPaintReach().has_value());
    }
}

} // namespace
