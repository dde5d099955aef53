/*
 * Draws a skinned widget into an image and checks it by colour, from its resting look through
 * hover to the value read-out fading in. The widget and an overlay share one editor component; the
 * overlay is registered with ValueDisplayRegistry and draws the read-out on the widget's behalf.
 * Its clock is moved by hand, so the fade can be sampled at exact moments. The steps build on one
 * another: hover stays active while the read-out is shown.
 */
#include "support/PngCapture.h"
#include "ui/widgets/ValueDisplayRegistry.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace widgetskinpngtest
{
using testsupport::yamlTree;

// The colours are distinct so that a pixel can be traced to its origin. The hover state overrides
// just the label's colour, so its text, size and position stay the same.
const char* const skinYaml = R"(
id: gain
prf_width: 240
prf_height: 80
components:
  default:
    - {template: text, id: label, text: GAIN, color: "#1f4fbf", font_size: 40, font_weight: bold,
       prf_width: 240, prf_height: 80, justification: centred}
    - {template: value_display, background: "#e0c020", text_colour: "#101010", stroke: "#ff000000"}
  hover:
    label: {color: "#d02020"}
)";

juce::Image render (juce::Component& editor) { return testsupport::renderOver (editor, juce::Colours::white); }
using testsupport::savePng;

/** Pixels of exactly that colour inside the area. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    return count;
}

TEST (WidgetSkinPng, LabelHoverAndReadOut)
{
    registerBuiltinWidgetTypes();
    auto resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;

    juce::Component editor;
    editor.setSize (400, 240);
    testsupport::ManualClockOverlay overlay;
    overlay.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (overlay);
    ValueDisplayRegistry::instance().setOverlay (&overlay);

    auto widget = WidgetFactory::create (yamlTree (skinYaml), *resolver, templates, {});
    ASSERT_NE (widget, nullptr);
    editor.addAndMakeVisible (*widget);
    // At this position the widget spans 80 to 320 across and 120 to 200 down, so its centre is
    // (200, 160) and the read-out is expected around (200, 140).
    widget->setTopLeftPosition (80, 120);
    ASSERT_EQ (widget->getBounds(), juce::Rectangle<int> (80, 120, 240, 80));
    ASSERT_NE (widget->findValueDisplayChild(), nullptr);

    const juce::Colour base (0xff1f4fbf), hover (0xffd02020), box (0xffe0c020);
    const auto labelArea = widget->getBounds();

    const auto plain = render (editor);
    savePng (plain, "widget_skin_base.png");
    EXPECT_GT (countPixels (plain, labelArea, base), 20);
    EXPECT_EQ (countPixels (plain, labelArea, hover), 0);
    EXPECT_EQ (countPixels (plain, editor.getLocalBounds(), box), 0) << "the value display draws nothing itself";

    // The event is handed straight to the widget, so the test doesn't depend on a real pointer.
    widget->mouseEnter (testsupport::mouseEventOn (*widget, { 10.0f, 10.0f }));
    const auto hovered = render (editor);
    savePng (hovered, "widget_skin_hover.png");
    EXPECT_GT (countPixels (hovered, labelArea, hover), 20);
    EXPECT_EQ (countPixels (hovered, labelArea, base), 0);

    // The text joins the label's own text with the value at two decimals.
    widget->showValueDisplayValue (0.5, {});
    const auto& entry = overlay.getEntries().at (widget->getValueDisplayKey());
    EXPECT_EQ (entry.bounds.getCentre(), juce::Point<int> (200, 140)) << "20 px above the widget's centre";
    EXPECT_EQ (entry.text, "GAIN: 0.50");

    // Half-way through, the box colour is still blended with what lies beneath; after the second
    // step, 150 in all, it must match exactly.
    overlay.now += 75;
    const auto half = render (editor);
    EXPECT_NE (half.getPixelAt (entry.bounds.getX() + 3, entry.bounds.getCentreY()), box) << "still fading in";

    overlay.now += 75;
    const auto shown = render (editor);
    savePng (shown, "widget_skin_readout.png");
    // Sampling 4 px inside the edges keeps the points off the border. The right and bottom edges
    // are exclusive, hence the - 1.
    const auto inset = entry.bounds.reduced (4);
    EXPECT_EQ (shown.getPixelAt (inset.getX(), inset.getY()), box);
    EXPECT_EQ (shown.getPixelAt (inset.getRight() - 1, inset.getBottom() - 1), box);
    EXPECT_EQ (shown.getPixelAt (entry.bounds.getX() - 2, entry.bounds.getCentreY()), juce::Colours::white)
        << "nothing outside the box";
    EXPECT_GT (countPixels (shown, entry.bounds, juce::Colour (0xff101010)), 5) << "its text colour";
    // Raising the top edge to 2 px below the box leaves the uncovered part of the label, which
    // must still show the hover colour.
    EXPECT_GT (countPixels (shown, labelArea.withTop (entry.bounds.getBottom() + 2), hover), 20);

    // The overlay is a local, so it has to leave the shared registry before the test returns.
    ValueDisplayRegistry::instance().removeOverlay (&overlay);
}
} // namespace
