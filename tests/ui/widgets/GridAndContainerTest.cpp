/*
 * Checks how the grid, box, container and scroll container widgets turn YAML into sizes,
 * constraints and child bounds. Each test builds a widget with makeAs, then reads measured values
 * straight away or calls setSize first to run a layout. Expected numbers follow from the keys in
 * the YAML, with padding and spacing rounded or truncated at different points. Measured sizes can
 * be memoised, so a test that changes a child by hand has to request a layout before the new size
 * shows.
 */
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ContainerWidget.h"
#include "ui/widgets/GridLayoutWidget.h"
#include "ui/widgets/ScrollContainerWidget.h"
#include "LayoutTestSupport.h"

namespace gridandcontainertest
{
using testsupport::rect;

class Containers : public testsupport::LayoutFixture
{
};

TEST_F (Containers, GridColumnsMinimumAndMaximum)
{
    struct Case
    {
        const char* yaml;
        int columns;
    };
    // A number below 1 or a binding gives one column, while a missing key gives two, so the
    // default doesn't stand in for unusable values.
    for (const auto& c : { Case { "{template: grid, columns: 0}", 1 }, Case { "{template: grid, columns: -3}", 1 },
                           Case { "{template: grid, columns: {bind: x}}", 1 }, Case { "{template: grid}", 2 },
                           Case { "{template: grid, columns: 3}", 3 } })
    {
        auto grid = makeAs<GridLayoutWidget> (c.yaml);
        ASSERT_NE (grid, nullptr);
        EXPECT_EQ (grid->getLayout().columns, c.columns) << c.yaml;
    }

    // 2 × 50 + trunc(6.9) + round(2 + 2).
    auto grid = makeAs<GridLayoutWidget> (R"({template: grid, columns: 2, column_spacing: 6.9, min_width: 0,
        padding: {left: 2, right: 2}, components: {default: [
          {min_width: 30, min_height: 5, max_width: 40},
          {min_width: 50, min_height: 5, max_width: 60},
          {min_width: 40, min_height: 5}]}})");
    ASSERT_NE (grid, nullptr);
    // The widest minimum, 50, counts for both columns, though the first needs only 40: 100 + 6 + 4
    // = 110.
    EXPECT_EQ (grid->getConstraints().minWidth, 110);
    EXPECT_FALSE (grid->getConstraints().maxWidth.has_value()); // one child has no maximum

    auto given = makeAs<GridLayoutWidget> (R"({template: grid, columns: 1, max_width: 300, prf_width: 77, prf_height: 33,
        components: {default: [{min_width: 0, min_height: 0, prf_width: 20, prf_height: 10}]}})");
    EXPECT_EQ (given->getConstraints().maxWidth, 300);
    EXPECT_EQ (given->getPreferredSize(), rect (0, 0, 77, 33));
    EXPECT_EQ (given->getIntrinsicSize(), rect (0, 0, 20, 10));
    // Asked again after getIntrinsicSize, since measuring the cells must leave the given preferred
    // size alone.
    EXPECT_EQ (given->getPreferredSize(), rect (0, 0, 77, 33));
}

TEST_F (Containers, GridInvalidationHandsOverToTheEnclosingBox)
{
    auto box = makeAs<BoxLayoutWidget> (R"({template: box, components: {default: [
        {template: grid, columns: 1, components: {default: [{template: text, id: t, text: "ab", font_size: 12}]}}]}})");
    ASSERT_NE (box, nullptr);
    auto* grid = dynamic_cast<GridLayoutWidget*> (box->getBoxChildren()[0].get());
    ASSERT_NE (grid, nullptr);
    auto& cell = *grid->getGridChildren()[0];
    const auto before = grid->getIntrinsicSize();

    // Measured from the cells' current sizes and memoised until a cell asks for a relayout.
    cell.setSize (before.getWidth() + 40, before.getHeight());
    EXPECT_EQ (grid->getIntrinsicSize(), before);
    // Resizing the cell left the memo in place; this request drops it, also for a grid nested in a
    // box, and the next call measures the wider cell.
    cell.requestParentLayout();
    EXPECT_EQ (grid->getIntrinsicSize().getWidth(), before.getWidth() + 40);
}

TEST_F (Containers, ContainerMinimumAndPlacement)
{
    // 70 + trunc(2.6 + 2.6).
    auto container = makeAs<ContainerWidget> (R"({template: container, padding: {left: 2.6, right: 2.6},
        components: {default: [{template: button_x, min_width: 40, min_height: 5}, {template: button_x, min_width: 70, min_height: 5}]}})");
    ASSERT_NE (container, nullptr);
    // The sides are added before truncating: 5.2 gives 5, where truncating each side first would
    // give 4. The wider button counts alone, not the sum of both.
    EXPECT_EQ (container->getConstraints().minWidth, 75);

    auto shapesOnly = makeAs<ContainerWidget> (R"({template: container,
        components: {default: [{template: rectangle, id: back, width: 400, height: 300}, {template: rectangle, width: 9}]}})");
    // Shapes set no minimum, not even one 400 wide, so the constraint has no value at all rather
    // than 0.
    EXPECT_FALSE (shapesOnly->getConstraints().minWidth.has_value());
    EXPECT_EQ (shapesOnly->getShapes().size(), 1u); // the nameless shape is dropped

    auto placed = makeAs<ContainerWidget> (R"({template: container, padding: 10, components: {default: [
        {template: button_x, id: corner, prf_width: 30, prf_height: 20, parent_h_align: right, parent_v_align: bottom,
         components: {default: [{template: rectangle, id: r, width: 29, height: 19}]}},
        {template: button_x, id: strip, prf_width: 30, prf_height: 20, h_growth: always},
        {template: button_x, id: all, h_growth: always, v_growth: sometimes}]}})");
    ASSERT_NE (placed, nullptr);
    auto& children = placed->getChildWidgets();
    ASSERT_EQ (children.size(), 3u);
    placed->setSize (200, 100);
    EXPECT_EQ (placed->getLayoutBounds(), rect (10, 10, 180, 80));
    // The padded area ends at x 190 and y 90, so a 30 by 20 button in its corner starts at 160 and
    // 70.
    EXPECT_EQ (children[0]->getBounds(), rect (160, 70, 30, 20));
    EXPECT_EQ (children[1]->getBounds(), rect (10, 10, 180, 20)); // padding plus its position before the first layout
    EXPECT_EQ (children[2]->getBounds(), rect (10, 10, 180, 80));

    children[1]->setTopLeftPosition (0, 40);
    // Two layouts of different sizes follow the move by hand, since JUCE reports no resize for an
    // unchanged size. Neither may take the new y of 40 as its base or add the padding a second
    // time.
    placed->setSize (300, 120);
    placed->setSize (260, 90);
    EXPECT_EQ (children[1]->getBounds(), rect (10, 10, 240, 20)); // later layouts keep it there
}

TEST_F (Containers, ScrollContainerStacking)
{
    auto scroll = makeAs<ScrollContainerWidget> (R"({template: scroll_container, components: {default: [
        {template: box, prf_width: 10, prf_height: 120},
        {template: scroll_container}]}})");
    ASSERT_NE (scroll, nullptr);
    auto& children = scroll->getScrollChildren();
    ASSERT_EQ (children.size(), 2u);
    // Content doesn't count towards the preferred size, although one child prefers a height of
    // 120.
    EXPECT_EQ (scroll->getPreferredSize(), rect (0, 0, 0, 0));
    // The nested scroll container prefers no height of its own either, so the layout uses the 50
    // it already has. Without this line there would be no such height to stack.
    children[1]->setSize (10, 50);
    scroll->setSize (300, 100);

    EXPECT_EQ (children[0]->getBounds(), rect (0, 0, 300, 120));
    EXPECT_EQ (children[1]->getBounds(), rect (0, 120, 300, 50));
    EXPECT_GE (scroll->getContentHost().getWidth(), 300);
    // 120 + 50, taller than the view of 100: children keep their heights and the content scrolls.
    EXPECT_EQ (scroll->getContentHost().getHeight(), 170);

    auto both = makeAs<ScrollContainerWidget> (R"({template: scroll_container, scroll_direction: both, components: {default: [
        {template: box, prf_width: 80, prf_height: 30}, {template: box, prf_width: 70, prf_height: 40}]}})");
    both->setSize (100, 50);
    // With both directions, children keep their preferred widths instead of being stretched to the
    // view's 100.
    EXPECT_EQ (both->getScrollChildren()[0]->getBounds(), rect (0, 0, 80, 30));
    EXPECT_EQ (both->getScrollChildren()[1]->getBounds(), rect (0, 30, 70, 40));
    // The content width is the sum 80 + 70 although the children are stacked; the height is 30 +
    // 40.
    EXPECT_EQ (both->getContentHost().getWidth(), 150);
    EXPECT_EQ (both->getContentHost().getHeight(), 70);
}

TEST_F (Containers, ScrollBarWords)
{
    struct Case
    {
        const char* keys;
        int direction, visibility;
        bool vertical, horizontal;
    };
    // Words match by exact case: Horizontal and ALWAYS give 0, just like a missing key. Direction
    // 0 shows the vertical bar, 1 the horizontal and 2 both, but visibility 2 hides both bars even
    // for direction 2.
    const Case cases[] = {
        { "", 0, 0, true, false },
        { "scroll_direction: horizontal", 1, 0, false, true },
        { "scroll_direction: both", 2, 0, true, true },
        { "scroll_direction: Horizontal", 0, 0, true, false },
        { "scroll_direction: both, scrollbar_visible: never", 2, 2, false, false },
        { "scrollbar_visible: always", 0, 1, true, false },
        { "scrollbar_visible: ALWAYS", 0, 0, true, false },
    };
    for (const auto& c : cases)
    {
        // The comma is added only when there are keys, so the case without them stays a plain
        // template entry.
        const auto yaml = juce::String ("{template: scroll_container") + (juce::String (c.keys).isEmpty() ? "" : ", ") + c.keys + "}";
        auto scroll = makeAs<ScrollContainerWidget> (yaml.toRawUTF8());
        ASSERT_NE (scroll, nullptr);
        EXPECT_EQ (scroll->getScrollDirection(), c.direction) << c.keys;
        EXPECT_EQ (scroll->getScrollBarVisibility(), c.visibility) << c.keys;
        EXPECT_EQ (scroll->getViewport().isVerticalScrollBarShown(), c.vertical) << c.keys;
        EXPECT_EQ (scroll->getViewport().isHorizontalScrollBarShown(), c.horizontal) << c.keys;
    }
}
} // namespace
