/*
 * Checks the arithmetic of box and grid layouts and of size groups with exact pixel values. Tests
 * make items from short key lists, put them in a layout and read their bounds after performLayout.
 * Along a box, spare space goes to growing items and overflow is taken by shrinking; an aspect
 * ratio can then narrow an item and lead to a second growth step. Items belong to owned, and
 * owned.clear() destroys them, so after it a layout needs new items and old references are dead.
 */
#include "ui/widgets/BoxLayout.h"
#include "ui/widgets/GridLayout.h"
#include "LayoutTestSupport.h"

namespace layoutenginetest
{
using testsupport::rect;

class LayoutEngine : public testsupport::LayoutFixture
{
protected:
    /** A widget without shapes whose minimums are 0, so only the keys given count. */
    Widget& item (const juce::String& keys)
    {
        const auto yaml = "{min_width: 0, min_height: 0, " + keys + "}";
        // The vector holds pointers, so the reference returned stays valid as more items are
        // added, until owned is cleared.
        owned.push_back (make (yaml.toRawUTF8()));
        // Items have to be visible, because a box layout passes over hidden ones. A destroyed
        // component leaves its parent by itself, so clearing owned also empties the parent.
        parent.addAndMakeVisible (*owned.back());
        return *owned.back();
    }

    BoxLayout box (bool vertical, std::vector<Widget*> widgets, float spacing = 0.0f)
    {
        BoxLayout layout;
        layout.vertical = vertical;
        layout.spacing = spacing;
        for (auto* w : widgets)
            layout.items.push_back (w);
        return layout;
    }

    juce::Component parent;
    std::vector<std::unique_ptr<Widget>> owned;
};

TEST_F (LayoutEngine, SpareSpaceMakesGrowingItemsEqualWithinTheirMaximums)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> keys;
        int width;
        std::vector<int> expected;
    };
    const char* const a50 = "prf_width: 50, prf_height: 20, h_growth: always";
    const char* const a50max100 = "prf_width: 50, prf_height: 20, h_growth: always, max_width: 100";
    const char* const a150 = "prf_width: 150, prf_height: 20, h_growth: always";
    const char* const a20 = "prf_width: 20, prf_height: 5, h_growth: always";
    const char* const a20max30 = "prf_width: 20, prf_height: 5, h_growth: always, max_width: 30";
    const char* const s20 = "prf_width: 20, prf_height: 5, h_growth: sometimes";
    const char* const n20 = "prf_width: 20, prf_height: 5";
    // Growing items aim for the same final width, not the same gain: 50 and 150 in 300 both end at
    // 150. A maximum of 100 on the first leaves 200 for the second. Odd pixels go to the front: 70
    // / 3 is 23 with 1 over. A sometimes item grows only with what always items can't take, so one
    // capped at 30 leaves it 70.
    const Case cases[] = {
        { "equal targets", { a50, a150 }, 300, { 150, 150 } },
        { "first capped", { a50max100, a150 }, 300, { 100, 200 } },
        { "remainder to the first", { a20, a20, a20 }, 70, { 24, 23, 23 } },
        { "sometimes waits for always", { a20, s20 }, 100, { 80, 20 } },
        { "sometimes after capped always", { a20max30, s20 }, 100, { 30, 70 } },
        { "sometimes alone", { n20, s20 }, 100, { 20, 80 } },
    };

    for (const auto& c : cases)
    {
        owned.clear();
        std::vector<Widget*> widgets;
        for (auto* keys : c.keys)
            widgets.push_back (&item (keys));
        auto layout = box (false, widgets);
        layout.performLayout ({ 0, 0, c.width, 20 });

        // With no spacing, each item must start where the widths before it end.
        int x = 0;
        for (size_t i = 0; i < widgets.size(); ++i)
        {
            EXPECT_EQ (widgets[i]->getWidth(), c.expected[i]) << c.name << " item " << i;
            EXPECT_EQ (widgets[i]->getX(), x) << c.name << " item " << i;
            x += c.expected[i];
        }
    }
}

TEST_F (LayoutEngine, SecondGrowthStepTakesOnlyAlwaysGrowingItems)
{
    // The aspect ratio narrows the first item after the first growth; only the always-growing
    // item takes up what that frees.
    auto& fixed = item ("prf_width: 100, prf_height: 50, aspect_ratio: 1");
    auto& always = item ("prf_width: 40, prf_height: 50, h_growth: always");
    auto& sometimes = item ("prf_width: 10, prf_height: 50, h_growth: sometimes");
    auto layout = box (false, { &fixed, &always, &sometimes });
    // The widths add up to 150, so the first growth takes the always item from 40 to 90. At height
    // 50 the ratio of 1 then narrows the first item from 100 to 50, and the 50 freed takes the
    // always item to 140. The sometimes item stays at 10 in both steps.
    layout.performLayout ({ 0, 0, 200, 50 });

    EXPECT_EQ (fixed.getBounds(), rect (0, 0, 50, 50));
    EXPECT_EQ (always.getBounds(), rect (50, 0, 140, 50));
    EXPECT_EQ (sometimes.getBounds(), rect (190, 0, 10, 50));
}

TEST_F (LayoutEngine, ShrinkTakesOverflowInProportion)
{
    auto& a = item ("prf_width: 10, prf_height: 100");
    auto& b = item ("prf_width: 10, prf_height: 50");
    auto layout = box (true, { &a, &b });
    // The overflow of 150 - 120 = 30 is split 100 to 50, so the items lose 20 and 10.
    layout.performLayout ({ 0, 0, 10, 120 });
    EXPECT_EQ (a.getBounds(), rect (0, 0, 10, 80));
    EXPECT_EQ (b.getBounds(), rect (0, 80, 10, 40));

    // Minimums hold: the rest overflows.
    owned.clear();
    auto& c = item ("prf_width: 10, prf_height: 100, min_height: 95");
    auto& d = item ("prf_width: 10, prf_height: 50");
    auto floored = box (true, { &c, &d });
    // The first item's share would bring it to 80, but it stops at 95. What it couldn't give up
    // isn't passed on: the second still loses only 10, and 135 pixels stand in an area of 120.
    floored.performLayout ({ 0, 0, 10, 120 });
    EXPECT_EQ (c.getHeight(), 95);
    EXPECT_EQ (d.getHeight(), 40);
}

TEST_F (LayoutEngine, DistributedGapsAndTheSingleItemFallback)
{
    auto& a = item ("prf_width: 10, prf_height: 10");
    auto& b = item ("prf_width: 10, prf_height: 10");
    auto& c = item ("prf_width: 10, prf_height: 10");
    auto layout = box (false, { &a, &b, &c });
    layout.hAlign = LayoutAlignment::distributed;
    // Free space of 100 - 30 = 70 makes two gaps of 35, so the items start at 0, 45 and 90.
    layout.performLayout ({ 0, 0, 100, 10 });
    EXPECT_EQ (a.getX(), 0);
    EXPECT_EQ (b.getX(), 45);
    EXPECT_EQ (c.getX(), 90);

    b.setVisible (false);
    c.setVisible (false);
    // Moved away first, so that an x of 0 can only come from the layout. With one visible item
    // there is no gap to share out, and it goes to the start.
    a.setTopLeftPosition (33, 0);
    layout.performLayout ({ 0, 0, 100, 10 });
    EXPECT_EQ (a.getX(), 0);

    layout.hAlign = LayoutAlignment::end;
    layout.performLayout ({ 0, 0, 100, 10 });
    EXPECT_EQ (a.getX(), 90);
}

TEST_F (LayoutEngine, SpacingIsTruncatedForFreeSpaceAndRoundedHalfToEvenElsewhere)
{
    struct Case
    {
        float spacing;
        int measured, growingWidth, secondX;
    };
    // 2.5: the free-space step counts 2, measure and placement round to 2.
    // 3.5: the free-space step counts 3, measure and placement round to 4.
    for (const auto& c : { Case { 2.5f, 22, 88, 90 }, Case { 3.5f, 24, 87, 91 } })
    {
        owned.clear();
        auto& a = item ("prf_width: 10, prf_height: 10");
        auto& b = item ("prf_width: 10, prf_height: 10");
        EXPECT_EQ (box (false, { &a, &b }, c.spacing).measure(), rect (0, 0, c.measured, 10)) << c.spacing;

        owned.clear();
        auto& growing = item ("prf_width: 10, prf_height: 10, h_growth: always");
        auto& still = item ("prf_width: 10, prf_height: 10");
        auto layout = box (false, { &growing, &still }, c.spacing);
        // For 3.5 the free space is 100 - 20 - 3 = 77, so the first item grows to 87. The second
        // starts at 87 + 4 = 91 and ends at 101, since the two steps count the spacing
        // differently.
        layout.performLayout ({ 0, 0, 100, 10 });
        EXPECT_EQ (growing.getWidth(), c.growingWidth) << c.spacing;
        EXPECT_EQ (still.getX(), c.secondX) << c.spacing;
    }
}

TEST_F (LayoutEngine, AspectRatioRules)
{
    // Horizontal: a width too large for the height narrows; a height too large lowers.
    auto& wide = item ("prf_width: 100, prf_height: 50, aspect_ratio: 1");
    auto& tall = item ("prf_width: 40, prf_height: 80, aspect_ratio: 1");
    auto row = box (false, { &wide, &tall });
    row.hAlign = LayoutAlignment::start;
    // The area is exactly 100 + 40 wide, so nothing grows or shrinks and only the ratios change
    // sizes. The second item starts at 50, after the narrowed width.
    row.performLayout ({ 0, 0, 140, 80 });
    EXPECT_EQ (wide.getBounds(), rect (0, 0, 50, 50));
    EXPECT_EQ (tall.getBounds(), rect (50, 0, 40, 40));

    // Vertical: a stretched width with a fixed height takes the height from the width.
    owned.clear();
    auto& stretched = item ("prf_width: 50, prf_height: 10, aspect_ratio: 2, h_growth: always, v_growth: never");
    auto column = box (true, { &stretched });
    // The width grows to 120 and the height becomes 120 / 2 = 60, in place of the preferred 10 and
    // although v_growth is never.
    column.performLayout ({ 0, 0, 120, 200 });
    EXPECT_EQ (stretched.getBounds(), rect (0, 0, 120, 60));

    // Growth capped by the cross size times the ratio.
    owned.clear();
    auto& capped = item ("prf_width: 10, prf_height: 20, aspect_ratio: 2, h_growth: always");
    auto& other = item ("prf_width: 10, prf_height: 20, h_growth: always");
    auto capping = box (false, { &capped, &other });
    // Equal targets would be 100 each, but a height of 20 times the ratio 2 caps the first at 40,
    // and the other takes the rest.
    capping.performLayout ({ 0, 0, 200, 20 });
    EXPECT_EQ (capped.getWidth(), 40);
    EXPECT_EQ (other.getWidth(), 160);
}

TEST_F (LayoutEngine, CrossSizesAndAlignment)
{
    auto& stretched = item ("prf_width: 10, prf_height: 10, v_growth: always, max_height: 20");
    auto& capped = item ("prf_width: 10, prf_height: 30, max_height: 10");
    // A bare component has no preferred size or growth keys, so the layout works from the size it
    // has now.
    juce::Component plain;
    plain.setSize (5, 5);
    parent.addAndMakeVisible (plain);

    BoxLayout layout;
    layout.vertical = false;
    layout.items = { &stretched, &capped, &plain };
    layout.vAlign = LayoutAlignment::centre;
    layout.performLayout ({ 0, 0, 100, 40 });
    EXPECT_EQ (stretched.getBounds(), rect (0, 0, 10, 40)); // not limited by its maximum
    // The preferred 30 is cut to the maximum of 10 before centring at (40 - 10) / 2 = 15.
    EXPECT_EQ (capped.getBounds(), rect (10, 15, 10, 10));
    EXPECT_EQ (plain.getBounds(), rect (20, 17, 5, 5)); // centred: keeps its height

    layout.vAlign = LayoutAlignment::automatic;
    layout.performLayout ({ 0, 0, 100, 40 });
    // Automatic alignment stretches a bare component to the full height, where centring left it at
    // 5.
    EXPECT_EQ (plain.getBounds(), rect (20, 0, 5, 40));

    // Padding insets with halves to even, never below zero size.
    Padding padding { 2.5f, 3.5f, 0.5f, 1.5f };
    // The order is left, right, top, bottom. 2.5 becomes 2, 3.5 becomes 4, 0.5 becomes 0 and 1.5
    // becomes 2, so the size is 100 - 6 by 50 - 2.
    EXPECT_EQ (padding.applyTo ({ 10, 10, 100, 50 }), rect (12, 10, 94, 48));
    // The right side leaves a width of 40, so x moves by only 40 instead of the 60 asked for.
    EXPECT_EQ ((Padding { 60, 60, 0, 0 }).applyTo ({ 0, 0, 100, 10 }), rect (40, 0, 0, 10));
}

TEST_F (LayoutEngine, GridRowsColumnsAndExtraWidth)
{
    std::vector<Widget*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back (&item ("prf_width: 20, prf_height: 10"));
    GridLayout grid;
    grid.columns = 2;
    grid.items.assign (cells.begin(), cells.end());
    // Cells fill row by row: index 4 is in row 4 / 2 = 2, column 0, and index 3 in row 1, column
    // 1. Rows keep their height of 10, although the area has room for more.
    grid.performLayout ({ 0, 0, 40, 100 });
    EXPECT_EQ (grid.computeRowHeights().size(), 3u);
    EXPECT_EQ (cells[4]->getBounds(), rect (0, 20, 20, 10));
    EXPECT_EQ (cells[3]->getBounds(), rect (20, 10, 20, 10));

    // Too narrow: columns shrink in proportion, not below their minimums.
    owned.clear();
    GridLayout narrow;
    narrow.columns = 2;
    narrow.items = { &item ("prf_width: 80, prf_height: 10"), &item ("prf_width: 80, prf_height: 10") };
    EXPECT_EQ (narrow.computeColumnWidths (100), (std::vector<int> { 50, 50 }));
    owned.clear();
    narrow.items = { &item ("prf_width: 80, prf_height: 10, min_width: 70"), &item ("prf_width: 80, prf_height: 10") };
    // As in the box, the column held at 70 passes nothing on. The other still shrinks to 50, and
    // the total of 120 exceeds the width given.
    EXPECT_EQ (narrow.computeColumnWidths (100), (std::vector<int> { 70, 50 }));

    // Extra width: always columns first, else sometimes, else every column.
    struct Case
    {
        const char* growth[3];
        std::vector<int> widths;
    };
    // The extra width is 200 - 60 = 140. One always column takes it whole, two sometimes columns
    // take 70 each, and with neither it is split three ways: 46 each with 2 over, which go to the
    // first two columns.
    const Case cases[] = {
        { { "never", "always", "sometimes" }, { 20, 160, 20 } },
        { { "never", "sometimes", "sometimes" }, { 20, 90, 90 } },
        { { "never", "never", "never" }, { 67, 67, 66 } },
    };
    for (const auto& c : cases)
    {
        owned.clear();
        GridLayout wide;
        wide.columns = 3;
        for (auto* growth : c.growth)
            wide.items.push_back (&item (juce::String ("prf_width: 20, prf_height: 10, h_growth: ") + growth));
        wide.performLayout ({ 0, 0, 200, 10 });
        std::vector<int> widths;
        for (auto* component : wide.items)
            widths.push_back (component->getWidth());
        EXPECT_EQ (widths, c.widths) << c.growth[1] << " " << c.growth[2];
    }

    std::vector<int> sizes { 0, 0, 0 };
    // Returns what couldn't be handed out. Here 5 over two marked entries gives 3 and 2, the odd
    // one to the first; with nothing marked the whole 5 comes back and the sizes stay as they are.
    EXPECT_EQ (distributeAmongMarked (sizes, { true, false, true }, 5), 0);
    EXPECT_EQ (sizes, (std::vector<int> { 3, 0, 2 }));
    EXPECT_EQ (distributeAmongMarked (sizes, { false, false, false }, 5), 5);
    EXPECT_EQ (distributeAmongMarked (sizes, { true, true, true }, 0), 0);
    EXPECT_EQ (sizes, (std::vector<int> { 3, 0, 2 }));
}

TEST_F (LayoutEngine, SizeGroups)
{
    auto& narrow = item ("prf_width: 40, prf_height: 10, width_group: labels");
    auto& wide = item ("prf_width: 60, prf_height: 10, width_group: labels");
    auto layout = box (true, { &narrow, &wide });
    layout.hAlign = LayoutAlignment::start;
    // Both members take the width of the widest, 60, instead of their own preferred one.
    layout.performLayout ({ 0, 0, 200, 20 });
    EXPECT_EQ (narrow.getWidth(), 60);
    EXPECT_EQ (wide.getWidth(), 60);
    EXPECT_EQ (groups.getGroupWidth ("labels"), 60);
    EXPECT_EQ (groups.getGroupWidth ("unknown"), 0);

    // Heights follow the intrinsic sizes (shape box + 1) even when a member prefers another.
    auto a = make ("{prf_height: 50, height_group: rows, components: {default: [{template: rectangle, id: r, width: 9, height: 19}]}}");
    auto b = make ("{height_group: rows, components: {default: [{template: rectangle, id: r, width: 9, height: 29}]}}");
    // The members measure 19 + 1 and 29 + 1, and the larger counts. The preferred 50 of the first
    // is ignored.
    EXPECT_EQ (groups.getGroupHeight ("rows"), 30);

    // Cached until a member is invalidated.
    b->findShape ("r")->setProperty ("height", 49.0f);
    EXPECT_EQ (groups.getGroupHeight ("rows"), 30);
    // Setting the shape's property doesn't reach the group by itself; this request drops the
    // cached height, and 49 + 1 is measured next.
    b->requestParentLayout();
    EXPECT_EQ (groups.getGroupHeight ("rows"), 50);

    // A member that goes leaves; an emptied group stays known with size 0.
    b.reset();
    EXPECT_EQ (groups.getGroupHeight ("rows"), 20);
    a.reset();
    EXPECT_EQ (groups.getGroupHeight ("rows"), 0);
    groups.addToHeightGroup ("rows", &narrow);
    // Added twice on purpose: no second entry may stay behind once the widget is destroyed.
    groups.addToHeightGroup ("rows", &narrow);
    EXPECT_TRUE (groups.isInHeightGroup ("rows", &narrow));
    owned.clear();
    // The widget no longer exists at this point, so only its address may be used, not the object.
    EXPECT_FALSE (groups.isInHeightGroup ("rows", &narrow));
}
} // namespace
