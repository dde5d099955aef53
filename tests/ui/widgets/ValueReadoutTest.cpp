/*
 * Covers how a number becomes read-out text and how that text is placed, faded and routed to the
 * right editor. A widget shows its value through the process-wide ValueDisplayRegistry, which
 * picks the overlay of the editor holding the widget; the overlay keeps one entry per key and
 * fades it against its clock. Overlays and displays here run on clocks set by hand, so a test
 * moves the time and then calls advanceFades() or paints. Since the registry outlives each test,
 * the fixture takes its overlays out again.
 */
#include "ui/widgets/ValueDisplayRegistry.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/ValueFormatting.h"
#include "ui/widgets/WidgetFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace valuereadouttest
{
using testsupport::ManualClockOverlay;
using testsupport::yamlTree;

TEST (FormatValue, FormattersAndHostileFormats)
{
    struct Case
    {
        double value;
        const char* format;
        const char* formatter;
        const char* expected;
    };
    // "-6.0 dB" is 20 * log10 (0.5) = -6.02 with one decimal: the formatter replaces the
    // conversion and ignores its ".2", but keeps the words around it. Zero and below have no
    // logarithm and give "-inf". Formatter names are case-sensitive, so "Coeff_DB" leaves the
    // plain number. "%+010.2e" pads the nine characters of "+1.23e+03" to ten with a zero after
    // the sign. A rejected format loses its other text too, so "%d dB" becomes "0.50".
    const Case cases[] = {
        { 0.5, "Gain: %.2f", "coeff_db", "Gain: -6.0 dB" },
        { 0.0, "Gain: %.2f", "coeff_db", "Gain: -inf dB" },
        { -1.0, "%.2f", "coeff_db_delay", "-inf dB" },
        { 0.5, "%.2f", "coeff_db", "-6.0 dB" },
        { 0.5, "%.2f", "Coeff_DB", "0.50" },
        { 0.423, "%.2f", "fraction_percent", "42.30" },
        { 0.5, "%.0f%%", "fraction_percent", "50%" },
        { 0.5, "%.2f", "", "0.50" },
        { 1.3, "Mix %.1f %% wet", "", "Mix 1.3 % wet" },
        { 0.5, "%-6.1f|", "", "0.5   |" },
        { 1234.5, "%+010.2e", "", "+01.23e+03" },
        { 0.25, "%G", "", "0.25" },
        { 0.5, "plain text", "", "plain text" },
        { 0.5, "", "", "" },
        // Anything but one floating conversion falls back to "%.2f".
        { 0.5, "%s", "", "0.50" },
        { 0.5, "%n", "", "0.50" },
        { 0.5, "%d dB", "", "0.50" },
        { 0.5, "%.2f %.2f", "", "0.50" },
        { 0.5, "%999f", "", "0.50" },
        { 0.5, "%.50f", "", "0.50" },
        { 0.5, "%.f", "", "0.50" },
        { 0.5, "%5", "", "0.50" },
        { 0.5, "100%", "", "0.50" },
        { 0.5, "%*.*f", "", "0.50" },
        { 0.5, "%lf", "", "0.50" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatValue (c.value, c.format, c.formatter), c.expected) << c.format << " / " << c.formatter;
}

class ReadoutTest : public testing::Test
{
protected:
    void SetUp() override { registerBuiltinWidgetTypes(); }
    // The registry is given pointers to these members, so they must be taken out before the
    // fixture dies; tests that never registered them pass through here as well.
    void TearDown() override
    {
        ValueDisplayRegistry::instance().removeOverlay (&overlay);
        ValueDisplayRegistry::instance().removeOverlay (&otherOverlay);
    }

    std::unique_ptr<Widget> create (const char* yaml)
    {
        return WidgetFactory::create (yamlTree (yaml), *resolver, templates, {});
    }

    // Works out the box separately from the overlay. At scale 1 the height is 14 + 2 * 4 = 22, at
    // 1.5 it is 21 + 2 * 6 = 33. The padding is scaled and rounded before it is doubled, and the
    // halves used for centring are cut to whole pixels.
    static juce::Rectangle<int> expectedBox (const juce::String& text, float scale, juce::Point<int> anchor)
    {
        const auto font = juce::Font (14.0f).withHeight (14.0f * scale);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0, 0);
        const auto w = (int) std::ceil (glyphs.getBoundingBox (0, -1, false).getWidth()) + 2 * juce::roundToInt (12 * scale);
        const auto h = (int) std::ceil (font.getHeight()) + 2 * juce::roundToInt (4 * scale);
        return { anchor.x - w / 2, anchor.y - h / 2, w, h };
    }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    ManualClockOverlay overlay, otherOverlay;
};

TEST_F (ReadoutTest, PlacementIsCentredAndKeptInside)
{
    overlay.setSize (800, 600);
    overlay.showText ("k", "Level", { 400, 300 }, juce::Colours::black, juce::Colours::white, {}, 0);
    EXPECT_EQ (overlay.getEntries().at ("k").bounds, expectedBox ("Level", 1.0f, { 400, 300 }));

    overlay.showText ("k", "Level", { 5, 5 }, juce::Colours::black, juce::Colours::white, {}, 0);
    EXPECT_EQ (overlay.getEntries().at ("k").bounds.getPosition(), juce::Point<int> (0, 0));
    overlay.showText ("k", "Level", { 799, 599 }, juce::Colours::black, juce::Colours::white, {}, 0);
    EXPECT_EQ (overlay.getEntries().at ("k").bounds.getBottomRight(), juce::Point<int> (800, 600));

    // The side padding alone takes 24 px, so the box cannot fit into 20 and keeps its centred x.
    overlay.setSize (20, 600);
    overlay.showText ("k", "Level", { 5, 300 }, juce::Colours::black, juce::Colours::white, {}, 0);
    EXPECT_EQ (overlay.getEntries().at ("k").bounds.getX(), expectedBox ("Level", 1.0f, { 5, 300 }).getX())
        << "a box wider than the overlay is not moved";

    overlay.setSize (800, 600);
    overlay.setUiScale (1.5f);
    // setUiScale() lays out the entry that is already showing, from its own text and anchor,
    // without another showText(). Centred on x = 5 the box would stick out on the left, hence
    // withX (0).
    EXPECT_EQ (overlay.getEntries().at ("k").bounds, expectedBox ("Level", 1.5f, { 5, 300 }).withX (0));
    EXPECT_EQ (overlay.getEntries().at ("k").bounds.getHeight(), 21 + 12);
    overlay.setUiScale (0.0f);
    EXPECT_EQ (overlay.getUiScale(), 1.0f);
}

TEST_F (ReadoutTest, FadesInOutAndStopsTheTimer)
{
    overlay.setSize (400, 300);
    overlay.now = 1000;
    overlay.showValue ("k", 0.5f, { 100, 100 }, "%.1f", "", juce::Colours::black, juce::Colours::white, {}, 0);
    const auto& entries = overlay.getEntries();
    EXPECT_TRUE (overlay.isFadeTimerRunning());
    overlay.now = 1075;
    overlay.advanceFades();
    // The fade-in takes 150 ms, so 75 ms gives one half.
    EXPECT_FLOAT_EQ (entries.at ("k").alpha, 0.5f);
    overlay.now = 1200;
    overlay.advanceFades();
    EXPECT_EQ (entries.at ("k").alpha, 1.0f);

    overlay.now = 1300;
    overlay.showValue ("k", 0.75f, { 100, 100 }, "%.2f", "", juce::Colours::black, juce::Colours::white, {}, 0);
    EXPECT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries.at ("k").text, "0.75");
    EXPECT_EQ (entries.at ("k").startTime, 1000) << "a fully shown read-out does not fade in again";

    overlay.now = 2000;
    overlay.hide ("k");
    overlay.hide ("unknown");
    overlay.now = 2150;
    overlay.advanceFades();
    // Read-outs shown without a fade time of their own leave over 300 ms, and 150 of them is one
    // half.
    EXPECT_FLOAT_EQ (entries.at ("k").alpha, 0.5f);
    overlay.now = 2300;
    overlay.advanceFades();
    EXPECT_TRUE (entries.empty());
    // One more tick is allowed before the timer has to be stopped.
    overlay.advanceFades();
    EXPECT_FALSE (overlay.isFadeTimerRunning());

    overlay.showText ("a", "A", { 10, 10 }, juce::Colours::black, juce::Colours::white, {}, 0);
    overlay.clearAll();
    EXPECT_TRUE (entries.empty());
    overlay.advanceFades();
    EXPECT_FALSE (overlay.isFadeTimerRunning()) << "stops at the next tick after clearAll";
}

TEST_F (ReadoutTest, FadeOpacityReplacesTheColoursAlpha)
{
    overlay.setSize (200, 100);
    // The colour's own alpha is 0x40, yet the pixel comes out as 0xff once fully faded in: the
    // fade sets the alpha instead of multiplying it.
    overlay.showText ("k", "", { 100, 50 }, juce::Colour (0x40ff0000), juce::Colours::white, {}, 0);
    overlay.now += 150;
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        overlay.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (100, 50).getARGB(), 0xffff0000u);

    // Going back 75 ms leaves half of the 150. paint() works out the alpha from the clock itself,
    // so no advanceFades() is needed, and the image is cleared so that the first picture does not
    // show through.
    overlay.now -= 75;
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        overlay.paint (g);
    }
    EXPECT_NEAR (image.getPixelAt (100, 50).getAlpha(), 128, 2) << "half way through the fade-in";
}

TEST_F (ReadoutTest, ValueDisplayDefaultsAndKeys)
{
    const auto defaults = create ("{template: value_display}");
    auto* d = dynamic_cast<ValueDisplayWidget*> (defaults.get());
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->format, "%.2f");
    EXPECT_EQ (d->formatter, "");
    EXPECT_EQ (d->offset, juce::Point<int> (0, -20));
    EXPECT_FALSE (d->followMouse);
    EXPECT_EQ (d->background.getARGB(), 0xbf000000u);
    EXPECT_EQ (d->textColour.getARGB(), 0xffffffffu);
    EXPECT_EQ (d->stroke.getARGB(), 0u);
    EXPECT_EQ (d->strokeWidth, 0);
    EXPECT_EQ (d->fadeOutMs, 300);
    EXPECT_FALSE (d->isVisible());
    EXPECT_EQ (d->opacity, 0.0f);

    struct Case
    {
        const char* keys;
        bool followMouse;
        juce::Point<int> offset;
        juce::uint32 background;
    };
    // "Yes" counts as true, "on" does not. An offset needs two numbers, or the default (0, -20)
    // stays; fractions are cut off, so 3.7 becomes 3, not 4. A bound colour starts with the first
    // of its values, and one without values becomes transparent instead of taking the default.
    const Case cases[] = {
        { "follow_mouse: \"Yes\"", true, { 0, -20 }, 0xbf000000 },
        { "follow_mouse: \"on\"", false, { 0, -20 }, 0xbf000000 },
        { "offset: [5]", false, { 0, -20 }, 0xbf000000 },
        { "offset: 7", false, { 0, -20 }, 0xbf000000 },
        { "offset: [3.7, -8.2]", false, { 3, -8 }, 0xbf000000 },
        { "background: $semantics.accent", false, { 0, -20 }, 0xff3366cc },
        { "background: {bind: s, values: [\"#00ff00\", \"#0000ff\"]}", false, { 0, -20 }, 0xff00ff00 },
        { "background: {bind: s}", false, { 0, -20 }, 0x00000000 },
    };
    for (const auto& c : cases)
    {
        const auto w = create ((juce::String ("{template: value_display, ") + c.keys + "}").toRawUTF8());
        auto& v = dynamic_cast<ValueDisplayWidget&> (*w);
        EXPECT_EQ (v.followMouse, c.followMouse) << c.keys;
        EXPECT_EQ (v.offset, c.offset) << c.keys;
        EXPECT_EQ (v.background.getARGB(), c.background) << c.keys;
    }
}

struct ManualClockDisplay : ValueDisplayWidget
{
    using ValueDisplayWidget::ValueDisplayWidget;
    juce::int64 getCurrentTimeMs() const override { return now; }
    juce::int64 now = 1000;
};

// Painting moves the fade on, so the opacity is read after paint(); the image itself is thrown
// away.
float paintedOpacity (ManualClockDisplay& d)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    d.paint (g);
    return d.opacity;
}

TEST_F (ReadoutTest, ValueDisplayFadesInAndOutOverItsFadeOutTime)
{
    struct Case
    {
        const char* key;
        int fadeOutMs;
    };
    // -20 is raised to 0, a binding takes the first of its values, and a binding without values
    // falls back to 300.
    const Case cases[] = {
        { "", 300 },
        { ", fade_out_ms: 500", 500 },
        { ", fade_out_ms: {bind: s, values: [800, 100]}", 800 },
        { ", fade_out_ms: {bind: s}", 300 },
        { ", fade_out_ms: -20", 0 },
    };
    for (const auto& c : cases)
    {
        ManualClockDisplay d (yamlTree ((juce::String ("{type: value_display") + c.key + "}").toRawUTF8()), *resolver,
                              templates, {});
        d.setSize (40, 20);
        EXPECT_EQ (d.fadeOutMs, c.fadeOutMs) << c.key;

        d.showValue (0.5f);
        EXPECT_TRUE (d.isVisible()) << c.key;
        d.now += 75;
        EXPECT_FLOAT_EQ (paintedOpacity (d), 0.5f) << c.key;
        d.now += 75;
        EXPECT_FLOAT_EQ (paintedOpacity (d), 1.0f) << c.key;
        EXPECT_FALSE (d.fadeRunning);

        d.hideValue();
        d.now += c.fadeOutMs / 2;
        if (c.fadeOutMs > 0)
            EXPECT_NEAR (paintedOpacity (d), 0.5f, 0.01f) << c.key;
        // One millisecond past the end, which also gives a fade of 0 a later time to be painted
        // at.
        d.now += c.fadeOutMs / 2 + 1;
        EXPECT_EQ (paintedOpacity (d), 0.0f) << c.key;
        EXPECT_FALSE (d.isVisible()) << c.key;
    }
}

TEST_F (ReadoutTest, AReadOutFadesOutOverItsDisplaysTime)
{
    juce::Component editor;
    editor.setSize (400, 300);
    overlay.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (overlay);
    ValueDisplayRegistry::instance().setOverlay (&overlay);

    const auto w = create ("{components: {default: [{template: value_display, fade_out_ms: 1000}]}}");
    // The widget must sit in the editor before it shows anything, or the registry finds no overlay
    // for it and drops the read-out.
    editor.addAndMakeVisible (*w);
    w->showValueDisplayValue (0.5, {});
    overlay.now += 200;
    overlay.advanceFades();
    w->hideValueDisplay();
    overlay.now += 500;
    overlay.advanceFades();
    // The time comes from the widget's value_display node: 500 of 1000 ms is one half, where the
    // usual 300 would have ended already.
    EXPECT_FLOAT_EQ (overlay.getEntries().at (w->getValueDisplayKey()).alpha, 0.5f);
    overlay.now += 500;
    overlay.advanceFades();
    EXPECT_TRUE (overlay.getEntries().empty());
}

TEST_F (ReadoutTest, NumericReadOutsGetTheLabelInFront)
{
    juce::Component editor;
    editor.setSize (400, 300);
    overlay.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (overlay);
    ValueDisplayRegistry::instance().setOverlay (&overlay);

    struct Case
    {
        const char* node;
        const char* expected;
    };
    // A label is trimmed and put in front with ": " when the format has no text of its own, so
    // "Level: %.1f" stays as it is. "100%" checks that a percent sign in a label is plain text and
    // does not spoil the format behind it.
    const Case cases[] = {
        { "{components: {default: [{template: text, id: label, text: \" Gain \"}, {template: value_display, format: \"%.1f\"}]}}", "Gain: 0.5" },
        { "{components: {default: [{template: text, id: label, text: Gain}, {template: value_display, format: \"Level: %.1f\"}]}}", "Level: 0.5" },
        { "{components: {default: [{template: value_display, format: \"%.1f\"}]}}", "0.5" },
        { "{components: {default: [{template: text, id: label, text: \"100%\"}]}}", "100%: 0.50" },
    };
    for (const auto& c : cases)
    {
        const auto w = create (c.node);
        editor.addAndMakeVisible (*w);
        w->showValueDisplayValue (0.5, {});
        ASSERT_EQ (overlay.getEntries().count (w->getValueDisplayKey()), 1u) << c.node;
        EXPECT_EQ (overlay.getEntries().at (w->getValueDisplayKey()).text, c.expected) << c.node;
    }

    const auto plain = create ("{id: p}");
    editor.addAndMakeVisible (*plain);
    plain->setValueDisplayFormat ("%.3f", "fraction_percent");
    plain->setBounds (100, 100, 40, 20);
    plain->showValueDisplayValue (0.25, {});
    const auto& entry = overlay.getEntries().at (plain->getValueDisplayKey());
    EXPECT_EQ (entry.text, "25.000");
    EXPECT_EQ (entry.anchor, juce::Point<int> (120, 140)) << "default offset (0, 30) below the centre";
    EXPECT_EQ (entry.background.getARGB(), 0xff112233u) << "the theme's defaults";
    EXPECT_EQ (entry.border.getARGB(), 0u);

    const auto key = plain->getValueDisplayKey();
    plain->hideValueDisplay();
    EXPECT_TRUE (overlay.getEntries().at (key).fadingOut);
}

TEST_F (ReadoutTest, TwoEditorsKeepTheirReadOutsApart)
{
    juce::Component editorA, editorB;
    // The order matters: otherOverlay is registered last and becomes the one used when no origin
    // is given, while both stay registered.
    for (auto [editor, layer] : { std::pair { &editorA, &overlay }, std::pair { &editorB, &otherOverlay } })
    {
        editor->setSize (300, 200);
        layer->setBounds (editor->getLocalBounds());
        editor->addAndMakeVisible (*layer);
        ValueDisplayRegistry::instance().setOverlay (layer);
    }

    auto inA = create ("{id: a}");
    editorA.addAndMakeVisible (*inA);
    inA->showValueDisplay ("from A", {});
    EXPECT_EQ (overlay.getEntries().size(), 1u);
    EXPECT_TRUE (otherOverlay.getEntries().empty());

    ValueDisplayRegistry::instance().show ("direct", "x", {}, {}, {}, {}, 0);
    EXPECT_EQ (otherOverlay.getEntries().count ("direct"), 1u) << "no origin: the overlay set last";

    auto outside = create ("{id: loose}");
    // This widget has no parent, so the total stays at 2: "from A" in one overlay and "direct" in
    // the other.
    outside->showValueDisplay ("nowhere", {});
    EXPECT_EQ (overlay.getEntries().size() + otherOverlay.getEntries().size(), 2u) << "no editor: dropped";

    ValueDisplayRegistry::instance().removeOverlay (&overlay);
    EXPECT_TRUE (overlay.getEntries().empty());
    EXPECT_EQ (ValueDisplayRegistry::instance().findOverlayFor (nullptr), &otherOverlay)
        << "an editor removes only its own overlay";

    ValueDisplayRegistry::instance().setOverlay (&overlay);
    inA->showValueDisplay ("again", {});
    // Copied before the widget is destroyed, because the entry is looked up by its key after that.
    const auto key = inA->getValueDisplayKey();
    inA.reset();
    EXPECT_TRUE (overlay.getEntries().at (key).fadingOut) << "a destroyed widget takes its read-out away";
}
} // namespace
