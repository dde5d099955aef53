/*
 * Checks how a widget built from YAML chooses the look of its shapes from state blocks, how mouse
 * events and direct calls move that state, and what the widget reports to its layout parent. Each
 * test builds its widgets through the fixture's create(), drives them through setters or made-up
 * mouse events, then reads the shapes or a counting parent. Most tests share one skin, so a
 * changed number in it shifts expectations in several places.
 */
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace widgetstatetest
{
using testsupport::yamlTree;

/** A layout parent that counts what its children ask of it. */
class CountingLayout : public Widget
{
public:
    CountingLayout (PropertyResolver& r, const TemplateRegistry& t) : Widget ({}, r, t, true, {}) {}
    bool isLayoutWidget() const override { return true; }
    void invalidateLayout() override { ++invalidations; }
    // Counts first and then hands on to the base, so the normal layout still runs.
    void resized() override { ++layouts; Widget::resized(); }
    void childEnabledChanged (Widget&, bool enabled) override { enabledReports.add (enabled); }
    // Public so that a test can zero them after its own set-up and count only what follows.
    int invalidations = 0, layouts = 0;
    juce::Array<bool> enabledReports;
};

// The numbers are picked to tell the blocks apart: font sizes 16, 30 and 99 show which block was
// read, the halo's 500 would stand out in the natural size, and opacity 2 is out of range on
// purpose. The accent token resolves to #3366cc through makeWidgetResolver.
const char* const skin = R"(
id: knob
components:
  default:
    - {template: text, id: label, text: Gain, color: "#000000", font_size: 16}
    - {template: text, id: body, text: body, x: 10, y: 5, prf_width: 20, prf_height: 10, opacity: 0.9}
  hover:
    label: {color: "#ff0000", font_size: 30}
    halo: {template: text, text: "*", color: $semantics.accent, prf_width: 500, prf_height: 500}
  active: {label: {color: "#00ff00"}}
  selected: {label: {color: "#0000ff", font_size: 99}, body: {opacity: 0.3}}
  disabled: {label: {color: $semantics.accent}, body: {opacity: 2}}
)";

class WidgetStateTest : public testing::Test
{
protected:
    std::unique_ptr<Widget> create (const char* yaml)
    {
        return WidgetFactory::create (yamlTree (yaml), *resolver, templates, {});
    }
    static juce::Colour labelColour (const Widget& w)
    {
        // The label must exist, and a shape of another kind makes the reference cast throw, which
        // fails the test.
        return dynamic_cast<TextShape&> (*w.findShape ("label")).current().colour;
    }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
};

TEST_F (WidgetStateTest, BlocksApplyInOrderAndDisabledAlone)
{
    const auto w = create (skin);
    auto* body = w->findShape ("body");
    EXPECT_EQ (labelColour (*w), juce::Colour (0xff000000));

    struct Case
    {
        bool disabled, selected;
        int interaction;
        juce::uint32 label;
        float bodyOpacity;
    };
    // The selected block goes on first and hover or active over it. With selected and hover the
    // label is hover's red, but the body keeps 0.3 because hover says nothing about it. Disabled
    // shuts out the other blocks, and its opacity 2 is limited to 1. The last row repeats the
    // first to show that nothing sticks.
    const Case cases[] = {
        { false, false, 0, 0xff000000, 0.9f }, { false, false, 1, 0xffff0000, 0.9f },
        { false, false, 2, 0xff00ff00, 0.9f }, { false, true, 0, 0xff0000ff, 0.3f },
        { false, true, 1, 0xffff0000, 0.3f },  { false, true, 2, 0xff00ff00, 0.3f },
        { true, true, 2, 0xff3366cc, 1.0f },   { true, false, 0, 0xff3366cc, 1.0f },
        { false, false, 0, 0xff000000, 0.9f },
    };
    for (const auto& c : cases)
    {
        // One widget goes through the rows, so each row also checks that the state of the row
        // before is undone.
        w->setWidgetEnabled (! c.disabled);
        w->setSelected (c.selected);
        w->setInteractionState (c.interaction);
        EXPECT_EQ (labelColour (*w).getARGB(), c.label) << c.disabled << c.selected << c.interaction;
        EXPECT_EQ (body->opacity, c.bodyOpacity) << c.disabled << c.selected << c.interaction;
    }
    // The default opacity stays apart from the shown one; that is what the widget can return to.
    EXPECT_EQ (body->baseOpacity, 0.9f);
}

TEST_F (WidgetStateTest, HashColoursInStateBlocksStayOpaque)
{
    const auto w = create (skin);
    // Six digits read as a plain hex number would give alpha 0 and an invisible label, so the
    // block must already hold all eight digits.
    EXPECT_EQ (w->getStateBlock ("hover")["label"]["color"].toString(), "ffff0000");
    EXPECT_EQ (w->getStateBlock ("disabled")["label"]["color"].toString(), "ff3366cc");
    w->setInteractionState (1);
    EXPECT_EQ (labelColour (*w).getAlpha(), 255);
}

TEST_F (WidgetStateTest, StateOnlyShapesShowOnlyInTheirState)
{
    const auto w = create (skin);
    auto* halo = w->findShape ("halo");
    ASSERT_NE (halo, nullptr);
    EXPECT_FALSE (halo->visible);
    EXPECT_FALSE (halo->visibleByDefault);
    // The hidden shape already has the colour from its hover block, before that state was ever
    // entered.
    EXPECT_EQ (dynamic_cast<TextShape&> (*halo).current().colour, juce::Colour (0xff3366cc));
    EXPECT_LT (w->getCachedIntrinsicSize().getWidth(), 500) << "not counted in the natural size";

    w->setInteractionState (1);
    EXPECT_TRUE (halo->visible);
    w->setInteractionState (0);
    EXPECT_FALSE (halo->visible);

    // A widget whose one shape belongs to a state has nothing to measure and falls back to 100 by
    // 100, as does a node that is not a mapping.
    const auto only = create ("{hover: {ring: {template: text, text: x}}, template: nothing}");
    EXPECT_EQ (only->getCachedIntrinsicSize(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (create ("not an object")->getCachedIntrinsicSize(), juce::Rectangle<int> (0, 0, 100, 100));
    // The offset counts too: 10 + 20 = 30 and 5 + 10 = 15, each plus one pixel.
    EXPECT_EQ (create ("{components: {default: [{template: text, x: 10, y: 5, prf_width: 20, prf_height: 10, id: a}]}}")
                   ->getCachedIntrinsicSize(),
               juce::Rectangle<int> (0, 0, 31, 16));
}

TEST_F (WidgetStateTest, MouseEventsMoveTheInteraction)
{
    const auto w = create (skin);
    // The size matters for the releases below: x = 500 is outside a width of 100, x = 10 is
    // inside.
    w->setSize (100, 40);
    w->setVisible (true);
    w->mouseEnter (testsupport::mouseEventOn (*w));
    EXPECT_EQ (w->getInteraction(), 1);
    w->mouseDown (testsupport::mouseEventOn (*w, { 10, 10 }));
    EXPECT_EQ (w->getInteraction(), 2);
    w->mouseUp (testsupport::mouseEventOn (*w, { 500, 10 }));
    EXPECT_EQ (w->getInteraction(), 0) << "released outside";
    w->mouseDown (testsupport::mouseEventOn (*w, { 10, 10 }));
    w->mouseUp (testsupport::mouseEventOn (*w, { 10, 10 }));
    EXPECT_EQ (w->getInteraction(), 1) << "released inside";
    w->mouseExit (testsupport::mouseEventOn (*w));
    EXPECT_EQ (w->getInteraction(), 0);

    w->setWidgetEnabled (false);
    w->mouseEnter (testsupport::mouseEventOn (*w));
    EXPECT_EQ (w->getInteraction(), 0) << "ignored while disabled";
    // The check for a disabled widget sits in the mouse handling, not in the setter.
    w->setInteractionState (2);
    EXPECT_EQ (w->getInteraction(), 2) << "direct calls still set it";
}

TEST_F (WidgetStateTest, EnablingReportsOnlyRealChangesToTheParent)
{
    CountingLayout parent (*resolver, templates);
    const auto w = create (skin);
    parent.addAndMakeVisible (*w);

    // The widget starts enabled, so this call changes nothing and must stay silent.
    w->setWidgetEnabled (true);
    EXPECT_TRUE (parent.enabledReports.isEmpty());
    EXPECT_EQ (parent.invalidations, 0);
    w->setWidgetEnabled (false);
    w->setWidgetEnabled (false);
    w->setWidgetEnabled (true);
    // Three calls hold two real changes, since the second false repeats the first; each change
    // also brings one invalidation.
    EXPECT_EQ (parent.enabledReports, juce::Array<bool> ({ false, true }));
    EXPECT_EQ (parent.invalidations, 2);
}

TEST_F (WidgetStateTest, MaxStateValueSkipsTheSelectedBlock)
{
    const auto w = create (skin);
    // The result is the larger of the given value and those in the state blocks: hover's 30 beats
    // 16 but not 40, and selected's 99 is left out. A colour or an unknown shape gives the given
    // value back.
    EXPECT_EQ (w->getMaxStateValue ("label", "font_size", 16.0f), 30.0f);
    EXPECT_EQ (w->getMaxStateValue ("label", "font_size", 40.0f), 40.0f);
    EXPECT_EQ (w->getMaxStateValue ("label", "color", 1.0f), 1.0f);
    EXPECT_EQ (w->getMaxStateValue ("missing", "font_size", 2.0f), 2.0f);
}

TEST_F (WidgetStateTest, SameTextTwiceLaysOutOnce)
{
    CountingLayout parent (*resolver, templates);
    const auto w = create ("{id: t, components: {default: [{template: text, id: label, text: A}]}}");
    parent.addAndMakeVisible (*w);
    // Adding the child may already have counted, so the counters start afresh here.
    parent.layouts = parent.invalidations = 0;

    EXPECT_TRUE (w->setText ("A considerably longer label"));
    EXPECT_EQ (parent.invalidations, 1);
    EXPECT_EQ (parent.layouts, 1);
    // True means that the shape was found, not that its text changed.
    EXPECT_TRUE (w->setShapeText ("label", "A considerably longer label"));
    EXPECT_EQ (parent.invalidations, 1);
    EXPECT_EQ (parent.layouts, 1);

    auto& label = dynamic_cast<TextShape&> (*w->findShape ("label"));
    const auto width = (int) TextShape::measureWidth ("A considerably longer label", label.makeFont());
    EXPECT_EQ (label.getBounds().getWidth(), (float) width) << "the box follows the text";
    // The first term decides: a text 180 wide gives 186 against 181.
    EXPECT_EQ (w->getConstraints().minWidth, std::max (width + 6, width + 1));

    EXPECT_FALSE (w->setShapeText ("nothing", "x"));
    EXPECT_FALSE (create ("{id: empty}")->setText ("x"));
}
} // namespace
