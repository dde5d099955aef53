/*
 * Builds box layouts from short YAML texts and checks what the widget derives from them: content
 * minimum, intrinsic size, derived maximum, alignment, painted fill and stroke, and state passed
 * between nested boxes. The usual path is YAML text through makeAs to a BoxLayoutWidget, whose
 * getters are compared with sizes worked out by hand. Tests about drawing go one step further and
 * hand the widget to renderInside, which returns an image whose pixels are probed. Probe
 * coordinates are widget coordinates plus the margin of 10 used for rendering.
 */
#include "ui/resources/LayoutAlignment.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "LayoutTestSupport.h"

namespace boxlayoutwidgettest
{
using testsupport::rect;
using testsupport::yamlTree;

// Adds nothing to the shared fixture except a suite name of its own; makeAs and resolver are
// inherited.
class BoxWidget : public testsupport::LayoutFixture
{
};

// Paints the component into an image with a white border of margin pixels on each side, so that
// drawing beyond its bounds can be seen as well. The component is borrowed: it moves into a
// temporary host and returns to its former parent and position before the image is handed back. It
// stays visible afterwards.
juce::Image renderInside (juce::Component& component, int margin)
{
    juce::Component host;
    host.setSize (component.getWidth() + 2 * margin, component.getHeight() + 2 * margin);
    // Parent and position must be read before addAndMakeVisible, which takes the component away
    // from its present parent.
    auto* formerParent = component.getParentComponent();
    const auto formerPosition = component.getPosition();
    host.addAndMakeVisible (component);
    component.setTopLeftPosition (margin, margin);

    juce::Image image (juce::Image::ARGB, host.getWidth(), host.getHeight(), true);
    {
        // The inner scope ends the Graphics object before the image is returned, so no drawing
        // context is still open on it when pixels are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        host.paintEntireComponent (g, true);
    }
    host.removeChildComponent (&component);
    if (formerParent != nullptr)
        formerParent->addChildComponent (component);
    // The position comes last because it is relative to the parent, which is in place again by
    // now.
    component.setTopLeftPosition (formerPosition);
    return image;
}

// The same spacing of 4.7 is truncated to 4 for the minimum and maximum but rounded to 5 for the
// intrinsic size, so the two widths differ by one pixel per gap: 71 against 73. The fractional
// paddings are summed before rounding, since 1.5 + 1.5 gives 3 and not 4.
TEST_F (BoxWidget, ContentMinimumMeasureAndDerivedMaximum)
{
    auto box = makeAs<BoxLayoutWidget> (R"({template: box, direction: horizontal, spacing: 4.7,
        padding: {left: 1.5, right: 1.5},
        components: {default: [
          {min_width: 10, min_height: 5, prf_width: 10, prf_height: 5, max_width: 10, max_height: 8},
          {min_width: 20, min_height: 5, prf_width: 20, prf_height: 5, max_width: 20, max_height: 12},
          {min_width: 30, min_height: 5, prf_width: 30, prf_height: 5, max_width: 30, max_height: 6},
          {min_width: 40, min_height: 9, prf_width: 40, prf_height: 9, max_width: 40, max_height: 9, visible: false}]}})");
    ASSERT_NE (box, nullptr);

    // 60 + 2 gaps of trunc(4.7) + round(3); the hidden child counts nowhere here.
    EXPECT_EQ (box->getContentMinimumSize(), rect (0, 0, 71, 5));
    EXPECT_EQ (box->getConstraints().minWidth, 71);
    // The hidden child keeps its place in the child list but gets empty bounds. Its minimum height
    // of 9 would otherwise have raised the content height from 5 to 9.
    EXPECT_FALSE (box->getBoxChildren()[3]->isVisible());
    EXPECT_EQ (box->getBoxChildren()[3]->getBounds(), rect (0, 0, 0, 0));
    // Measured: 60 + 2 gaps of round(4.7), padding 3.
    EXPECT_EQ (box->getIntrinsicSize(), rect (0, 0, 73, 5));

    // The maximum counts every child and its gaps: 100 + 3 × 4 + 3.
    EXPECT_EQ (box->getConstraints().maxWidth, 115);
    // Across the direction of the row the largest child maximum counts, here 12 out of 8, 12, 6
    // and 9.
    EXPECT_EQ (box->getConstraints().maxHeight, 12);
    EXPECT_FALSE (box->getConstraints().preferredWidth.has_value());
}

// The derived maximum is the sum of the children's maxima, and a single child without one leaves
// the box unlimited. Growth set to always also drops it, while an explicit max_width wins over the
// sum: 500 stays 500 although the child allows just 10.
TEST_F (BoxWidget, MaximumOnlyWhenEveryChildHasOneAndTheBoxDoesNotAlwaysGrow)
{
    struct Case
    {
        const char* yaml;
        std::optional<int> maxWidth;
    };
// The argument is turned into text and joined with the neighbouring literals, so each row remains
// one plain C string that can also serve as the failure message.
#define CHILD(max) "{min_width: 0, min_height: 0, max_width: " #max "}"
    const Case cases[] = {
        { "{template: box, direction: horizontal, components: {default: [" CHILD (10) ", " CHILD (20) "]}}", 30 },
        { "{template: box, direction: horizontal, components: {default: [" CHILD (10) ", {prf_width: 5}]}}", std::nullopt },
        { "{template: box, direction: horizontal, h_growth: always, components: {default: [" CHILD (10) ", " CHILD (20) "]}}",
          std::nullopt },
        { "{template: box, direction: horizontal, max_width: 500, components: {default: [" CHILD (10) "]}}", 500 },
        { "{template: box}", std::nullopt },
    };
#undef CHILD
    for (const auto& c : cases)
    {
        auto box = makeAs<BoxLayoutWidget> (c.yaml);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getConstraints().maxWidth, c.maxWidth) << c.yaml;
    }

    // Without children the content minimum is empty even with padding; the intrinsic size is the padding.
    auto empty = makeAs<BoxLayoutWidget> ("{template: box, padding: 5}");
    EXPECT_EQ (empty->getContentMinimumSize(), rect (0, 0, 0, 0));
    EXPECT_EQ (empty->getIntrinsicSize(), rect (0, 0, 10, 10));
}

// Pins which words are understood. Direction is case-sensitive, so "Horizontal" leaves the box
// vertical, whereas alignment words are matched in any case, as CENTRED and Bottom show. A word
// that is not accepted for its axis, or a binding object in place of a word, falls back to
// automatic without an error.
TEST_F (BoxWidget, DirectionAndAlignmentWords)
{
    struct Case
    {
        const char* yaml;
        bool vertical;
        LayoutAlignment h, v;
    };
    const Case cases[] = {
        { "{direction: horizontal}", false, LayoutAlignment::automatic, LayoutAlignment::automatic },
        { "{direction: Horizontal}", true, LayoutAlignment::automatic, LayoutAlignment::automatic },
        { "{horizontal_alignment: CENTRED, vertical_alignment: Bottom}", true, LayoutAlignment::centre, LayoutAlignment::end },
        { "{horizontal_alignment: centre, vertical_alignment: top}", true, LayoutAlignment::automatic, LayoutAlignment::start },
        { "{horizontal_alignment: top, vertical_alignment: left}", true, LayoutAlignment::automatic, LayoutAlignment::automatic },
        { "{horizontal_alignment: bottom, vertical_alignment: distributed}", true, LayoutAlignment::end, LayoutAlignment::distributed },
        { "{horizontal_alignment: {bind: x}}", true, LayoutAlignment::automatic, LayoutAlignment::automatic },
    };
    for (const auto& c : cases)
    {
        auto node = yamlTree (c.yaml);
        // The rows leave out the template key to stay short, so it is added here. The tree then
        // goes back to text because makeAs takes text, and JSON can be read as YAML.
        node.getDynamicObject()->setProperty ("template", "box");
        auto box = makeAs<BoxLayoutWidget> (juce::JSON::toString (node, true).toRawUTF8());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getLayout().vertical, c.vertical) << c.yaml;
        EXPECT_EQ (box->getLayout().hAlign, c.h) << c.yaml;
        EXPECT_EQ (box->getLayout().vAlign, c.v) << c.yaml;
    }

    // The description uses one fixed spelling for each alignment, separate from the enum names:
    // end prints as right on the horizontal axis.
    auto box = makeAs<BoxLayoutWidget> ("{template: box, horizontal_alignment: right, vertical_alignment: center}");
    EXPECT_EQ (box->getDebugDescription(), "h/v align: right, center");
}

// Covers three rules of the recess: its radius word is matched in any case, a darken value above 1
// is clamped to 1, and its colour comes from the resolver's default background. Full darkening
// halves each channel, so 200, 100, 50 becomes 100, 50, 25, which is 0x64, 0x32, 0x19.
TEST_F (BoxWidget, RecessFillDarkenAndShape)
{
    // The resolver has to be replaced before makeAs, as the widget is built with the colours known
    // at that time.
    resolver = std::make_unique<PropertyResolver> (yamlTree ("{}"), yamlTree ("{background: {default: \"#c86432\"}}"),
                                                    yamlTree ("{}"));
    auto box = makeAs<BoxLayoutWidget> (R"({template: box, prf_width: 100, prf_height: 40,
        recess: {radius: AUTO, expand: 2, fill_darken: 3}})");
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->getRecess().has_value());
    EXPECT_TRUE (box->getRecess()->radiusAuto);
    EXPECT_EQ (box->getRecess()->fillDarken, 1.0f);
    EXPECT_EQ (box->getRecessFill(), juce::Colour (0xff643219)); // each channel halved, truncated
    ASSERT_EQ (box->getBounds(), rect (0, 0, 100, 40));

    // 104 × 44 from (-2, -2), corner radius 22: the middle of the left edge is covered, the corner is not.
    const auto image = renderInside (*box, 10);
    EXPECT_EQ (image.getPixelAt (10 - 1, 10 + 20), box->getRecessFill());
    EXPECT_EQ (image.getPixelAt (10 + 100, 10 + 20), box->getRecessFill());
    EXPECT_EQ (image.getPixelAt (10 - 1, 10 - 1), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (10 + 50, 10 - 3), juce::Colours::white);
}

// With a thickness of 4 the left band covers x 2 to 5 and the right one 94 to 97; the upper band
// covers y 2 to 5 and the lower one 44 to 47. The probes sit on both sides of these edges, and the
// fill shows again in the 2 px outside the stroke.
TEST_F (BoxWidget, StrokeLiesInsideTheBox)
{
    auto box = makeAs<BoxLayoutWidget> (R"({template: box, prf_width: 100, prf_height: 50, fill: "#00ff00",
        stroke: "#ff0000", stroke_width: 4})");
    ASSERT_NE (box, nullptr);
    const auto image = renderInside (*box, 10);
    const juce::Colour red (0xffff0000), green (0xff00ff00);

    // Outline of (2, 2, 96, 46), drawn inwards with thickness 4.
    struct Probe
    {
        int x, y;
        juce::Colour expected;
    };
    for (const auto& p : { Probe { 1, 25, green }, Probe { 2, 25, red }, Probe { 5, 25, red }, Probe { 6, 25, green },
                           Probe { 97, 25, red }, Probe { 98, 25, green }, Probe { 50, 1, green }, Probe { 50, 2, red },
                           Probe { 50, 47, red }, Probe { 50, 48, green } })
        EXPECT_EQ (image.getPixelAt (10 + p.x, 10 + p.y), p.expected) << p.x << ", " << p.y;
}

// Being disabled and having all children disabled are separate states. The second travels upwards
// through the nested boxes as leaves change, while the boxes themselves stay enabled; disabling a
// box works downwards and reaches the leaves.
TEST_F (BoxWidget, NestedBoxesReportAllChildrenDisabledWithoutDisablingThemselves)
{
    auto outer = makeAs<BoxLayoutWidget> (R"({template: box, components: {default: [
        {template: box, components: {default: [{id: a}, {id: b}]}}]}})");
    ASSERT_NE (outer, nullptr);
    auto* inner = dynamic_cast<BoxLayoutWidget*> (outer->getBoxChildren()[0].get());
    ASSERT_NE (inner, nullptr);

    inner->getBoxChildren()[0]->setWidgetEnabled (false);
    EXPECT_FALSE (inner->areAllChildrenDisabled());
    inner->getBoxChildren()[1]->setWidgetEnabled (false);
    EXPECT_TRUE (inner->areAllChildrenDisabled());
    EXPECT_TRUE (outer->areAllChildrenDisabled());
    EXPECT_FALSE (inner->isDisabled());
    EXPECT_FALSE (outer->isDisabled());

    inner->getBoxChildren()[0]->setWidgetEnabled (true);
    EXPECT_FALSE (inner->areAllChildrenDisabled());
    EXPECT_FALSE (outer->areAllChildrenDisabled());

    // Disabling a box disables every child below it.
    outer->setWidgetEnabled (false);
    EXPECT_TRUE (inner->getBoxChildren()[0]->isDisabled());
    EXPECT_TRUE (inner->getBoxChildren()[1]->isDisabled());
}

TEST_F (BoxWidget, InvalidationReachesEnclosingBoxesAndTheNextResizeRecomputes)
{
    auto outer = makeAs<BoxLayoutWidget> (R"({template: box, components: {default: [
        {template: box, components: {default: [{template: text, id: t, text: "ab", font_size: 12}]}}]}})");
    ASSERT_NE (outer, nullptr);
    auto* inner = dynamic_cast<BoxLayoutWidget*> (outer->getBoxChildren()[0].get());
    auto* leaf = inner->getBoxChildren()[0].get();
    // Taken before the text changes, because the comparison below needs the old minimum.
    const auto before = outer->getContentMinimumSize().getWidth();

    leaf->setText ("a much longer text than before");
    outer->setSize (10, 10);
    // JUCE calls resized from setSize just when the size really changes, so the explicit call
    // makes sure a layout pass runs. The requested width of 10 is less than the text needs, and
    // the box ends up at least as wide as its new minimum.
    outer->resized();
    EXPECT_GT (outer->getContentMinimumSize().getWidth(), before);
    EXPECT_GE (outer->getWidth(), outer->getContentMinimumSize().getWidth());
}
} // namespace
