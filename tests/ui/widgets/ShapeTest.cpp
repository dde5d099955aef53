#include "ui/resources/ApplicationFonts.h"
#include "ui/widgets/ShapeFactory.h"
#include "ui/widgets/TextShape.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace shapetest
{
using testsupport::yamlTree;

std::unique_ptr<Shape> build (PropertyResolver& resolver, const char* yaml, const TemplateRegistry* templates = nullptr)
{
    return createShape (yamlTree (yaml), resolver, nullptr, {}, templates);
}

TextShape& asText (const std::unique_ptr<Shape>& shape) { return dynamic_cast<TextShape&> (*shape); }

TEST (ShapeFactory, TemplatesAreExactAndUserTemplatesReachTheirKind)
{
    auto resolver = testsupport::makeWidgetResolver();
    EXPECT_NE (dynamic_cast<TextShape*> (build (*resolver, "{template: text}").get()), nullptr);
    for (const auto* node : { "{template: Text}", "{template: texts}", "{id: a}", "{template: \"\"}", "[1, 2]" })
        EXPECT_EQ (build (*resolver, node), nullptr) << node;

    TemplateRegistry templates;
    testsupport::registerTemplates (templates, R"(
caption: {template: text, text: From template, font_size: 11}
fancy_caption: {template: caption, color: "#00ff00"}
loop_a: {template: loop_b}
loop_b: {template: loop_a}
)");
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
    EXPECT_EQ (placed->getBounds().getX(), 60.0f);
    EXPECT_EQ (placed->getBounds().getWidth(), 5.0f) << "a number without % is ignored";

    const auto grown = build (*resolver, "{template: text, rel_x: \"25%\", h_growth: always, text: x}");
    grown->applyRelativeLayout ({ 10, 0, 200, 40 });
    grown->applyGrowth ({ 10, 0, 200, 40 });
    EXPECT_EQ (grown->getBounds().getX(), 10.0f) << "growth wins over relative placement";
    EXPECT_EQ (grown->getBounds().getWidth(), 200.0f);

    const auto shadowed = build (*resolver, R"({template: text, shadow_blur: 4,
        dropshadow: [{x-offset: 2, blur: $tokens.blur, color: "#80ff0000"}, plain, {y-offset: -1}]})");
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
    EXPECT_EQ (text.current().styleFlags, juce::Font::bold | juce::Font::italic);
    EXPECT_EQ (text.current().colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (text.getText(), "$locales.x") << "state texts are not resolved";
    EXPECT_EQ (text.current().x, 3.0f);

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
    for (const auto& c : { JustificationCase { "centred", 36 }, JustificationCase { "centered", 36 },
                           JustificationCase { "centeredLeft", 33 }, JustificationCase { "centredRight", 34 },
                           JustificationCase { "centredTop", 12 }, JustificationCase { "centeredTop", 9 },
                           JustificationCase { "centredBottom", 20 }, JustificationCase { "Centred", 9 } })
    {
        const auto node = juce::String ("{template: text, justification: ") + c.word + "}";
        EXPECT_EQ (asText (build (*resolver, node.toRawUTF8())).current().justification, c.expected) << c.word;
    }

    EXPECT_EQ (asText (build (*resolver, "{template: text, font_weight: BOLD}")).current().styleFlags, 0);
    EXPECT_EQ (asText (build (*resolver, "{template: text, font_weight: bold}")).current().styleFlags, (int) juce::Font::bold);
    EXPECT_EQ (asText (build (*resolver, "{template: text, italic: on}")).current().styleFlags, 0);

    const auto ok = build (*resolver, "{template: text, text: $tokens.label.ok}");
    const auto font = makeApplicationFont (14.0f, 0);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "OK", 0, 0);
    EXPECT_EQ (asText (ok).getText(), "OK");
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<float> (0, 0, std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()),
                                                        font.getHeight()));
    EXPECT_TRUE (asText (ok).followsTextWidth());

    const auto fixed = build (*resolver, "{template: text, text: OK, prf_width: 0, prf_height: 30}");
    EXPECT_EQ (fixed->getBounds().getWidth(), ok->getBounds().getWidth()) << "0 measures once";
    asText (fixed).replaceText ("A much longer text");
    EXPECT_EQ (fixed->getBounds().getWidth(), ok->getBounds().getWidth()) << "the node had a width key";
    EXPECT_EQ (fixed->getBounds().getHeight(), 30.0f);

    testsupport::ScopedFontScale scale (1.25f);
    EXPECT_EQ (asText (build (*resolver, "{template: text, font_size: 20}")).current().fontSize, 25.0f);
    EXPECT_EQ (asText (build (*resolver, "{template: text}")).current().fontSize, 17.5f);
}
} // namespace
