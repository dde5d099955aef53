/*
 * Checks the small cell that shows one unit's thumbnail, caption and list of modulation taps. The
 * fixture owns the unit and the thumbnail, and make builds a cell around them, gives it the
 * function that names destinations and refreshes the list. Tests then change the unit or the
 * cell's size and read back texts, visibility and bounds. A tap added after make needs another
 * refreshTapList to show.
 */
#include "../editor/EditorTestSupport.h"
#include "support/RunInResourceCopy.h"

#include "params/ModulationDestinationKeys.h"
#include "persistence/VortaneData.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"
#include "ui/vortane/VortaneOverviewCell.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetCreationContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace vortaneoverviewcelltest
{
using Cell = VortaneTabComponent::VortaneOverviewCell;

// Falls back to a marker text for a missing row or shape, so a comparison fails with a readable
// message where a null pointer would end the whole run.
juce::String textOf (const Widget* row)
{
    auto* shape = row != nullptr ? dynamic_cast<TextShape*> (row->findShape ("text")) : nullptr;
    return shape != nullptr ? shape->getText() : juce::String ("<no text>");
}

/** The caption: the text widget inside the caption box. */
juce::String captionOf (const Cell& cell)
{
    // Both the widget and its shape are called mod_label: the widget is looked up by the box's
    // qualified id plus that name, the shape by the name alone. A null at one step passes through
    // the next and ends in the marker text.
    auto* box = cell.getLabelBox();
    auto* caption = box != nullptr ? findWidgetByQualifiedId (box, box->getQualifiedId() + ".mod_label") : nullptr;
    auto* shape = caption != nullptr ? dynamic_cast<TextShape*> (caption->findShape ("mod_label")) : nullptr;
    return shape != nullptr ? shape->getText() : juce::String ("<no caption>");
}

struct OverviewCell : testing::Test
{
    // Comes first because resources is taken from its processor while the members are initialised.
    editortest::ProcessorInFreshHome fixture;
    std::shared_ptr<ResourceManager> resources = fixture.processor.getEditorSide().getResourceManager();
    VortaneData unit;
    std::unique_ptr<VortaneWidget> thumbnail;
    std::unique_ptr<Cell> cell;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // thumbnail being there.
        ASSERT_NE (resources->getPropertyResolver(), nullptr);
        WidgetCreationContext context;
        context.ownId = "overview.vortane_1";
        thumbnail = VortaneWidget::create (&unit, true, *resources->getPropertyResolver(),
                                           *resources->getTemplateRegistry(), context);
    }

    void TearDown() override
    {
        // The cell goes first because it was built on a reference to the thumbnail.
        cell.reset();
        thumbnail.reset();
    }

    Cell& make (int index = 0, std::shared_ptr<ResourceManager> from = {})
    {
        // The new cell is built before the old one is destroyed, and both use the same thumbnail;
        // a test that needs the old cell gone first resets it before calling make.
        cell = std::make_unique<Cell> (*thumbnail, &unit, index, from != nullptr ? from : resources);
        cell->destinationNameFunction = [] (const std::string& key, int mode)
        { return getModulationDestinationDisplayName (key, mode); };
        // As the Dashboard's colour scheme does right after.
        cell->refreshTapList();
        return *cell;
    }
};

TEST_F (OverviewCell, WithoutTapsOnlyTheNoTapsRowShowsAtTheTop)
{
    unit.clearTaps();
    auto& c = make (3);
    c.setSize (200, 300);

    ASSERT_NE (c.getNoTapsRow(), nullptr);
    EXPECT_TRUE (c.getNoTapsRow()->isVisible());
    // Bounds are relative to the row's parent, so y 0 is the top of the list and not of the cell.
    EXPECT_EQ (c.getNoTapsRow()->getBounds(), juce::Rectangle<int> (0, 0, 200, 19));
    EXPECT_EQ (textOf (c.getNoTapsRow()), "No modulation taps...");
    // The eight slots exist without taps too, hidden and with empty bounds.
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_NE (c.getTapSlot (i), nullptr) << i;
        EXPECT_FALSE (c.getTapSlot (i)->isVisible()) << i;
        EXPECT_TRUE (c.getTapSlot (i)->getBounds().isEmpty()) << i;
    }
    // The caption counts from one, so index 3 reads 4.
    EXPECT_EQ (captionOf (c), "Mod 4");
}

TEST_F (OverviewCell, TapsAreNumberedRowsNamedByTheirDestinations)
{
    // The three taps cover three ways a row gets its name: the placeholder key, an empty key, and
    // a real key looked up in the catalogue with the tap's mode.
    unit.addTap (ModulationTap (0.0f, 1.0f, "__select_destination__", 1));
    unit.addTap (ModulationTap (1.0f, 0.5f, "", 0));
    const auto voiceLevel = modulationDestinationKeyFromId ("voice_level", 1);
    unit.addTap (ModulationTap (2.0f, 0.5f, voiceLevel, 1));
    auto& c = make();
    c.setSize (200, 300);

    EXPECT_FALSE (c.getNoTapsRow()->isVisible());
    EXPECT_TRUE (c.getNoTapsRow()->getBounds().isEmpty());
    const juce::String expected[] = { "1: <select destination>", "2: Unassigned Tap",
                                      "3: " + getModulationDestinationDisplayName (voiceLevel, 1) };
    // Rows are 19 high and stack without gaps, so they start at 0, 19 and 38.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (c.getTapSlot (i)->isVisible()) << i;
        EXPECT_EQ (c.getTapSlot (i)->getBounds(), juce::Rectangle<int> (0, 19 * i, 200, 19)) << i;
        EXPECT_EQ (textOf (c.getTapSlot (i)), expected[i]) << i;
    }
    // The expected text comes from the catalogue itself, so an empty name there would match as
    // well; this check rules that out.
    EXPECT_NE (expected[2], "3: ") << "the catalogue names the voice level";
    EXPECT_FALSE (c.getTapSlot (3)->isVisible());

    // Without a name function every row is unassigned; a new tap shows once refreshed.
    c.destinationNameFunction = nullptr;
    unit.addTap (ModulationTap (3.0f, 0.5f, "voice_tune", 0));
    c.refreshTapList();
    EXPECT_EQ (textOf (c.getTapSlot (2)), "3: Unassigned Tap");
    EXPECT_EQ (c.getTapSlot (3)->getBounds(), juce::Rectangle<int> (0, 57, 200, 19));
}

TEST_F (OverviewCell, LayoutPlacesThumbnailCaptionAndPanelFromTheCellsSize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> thumbnail, caption, panel;
    };
    // At width 200 the square thumbnail has side 200 - 14 = 186 and starts at (200 - 186) / 2 = 7.
    // The caption follows at 19 + 186 + 6 = 211, the panel at 211 + 18 + 9 = 238 with the
    // remaining 300 - 238 = 62 as its height. The 50 by 40 cell is too low for a thumbnail, so the
    // side is 0 and x is the middle, 25. The panel would start at 52, past the cell's end, and
    // gets height 0.
    const Case cases[] = {
        { 200, 300, { 7, 19, 186, 186 }, { 0, 211, 200, 18 }, { 0, 238, 200, 62 } },
        { 50, 40, { 25, 19, 0, 0 }, { 0, 25, 50, 18 }, { 0, 52, 50, 0 } },
    };

    auto& c = make();
    for (const auto& k : cases)
    {
        c.setSize (k.w, k.h);
        EXPECT_EQ (thumbnail->getBounds(), k.thumbnail) << k.w;
        EXPECT_EQ (c.getLabelBox()->getBounds(), k.caption) << k.w;
        EXPECT_EQ (c.getModListPanel()->getBounds(), k.panel) << k.w;
    }
    EXPECT_EQ (thumbnail->getParentComponent(), &c);
    // JUCE paints children in index order, so the last one lies on top.
    EXPECT_EQ (c.getIndexOfChildComponent (thumbnail.get()), c.getNumChildComponents() - 1) << "in front";
}

TEST_F (OverviewCell, ADoubleClickAnywhereReachesTheCell)
{
    auto& c = make (4);
    c.setSize (200, 300);
    // getComponentAt finds nothing in an invisible component, and a new component starts
    // invisible.
    c.setVisible (true);
    int clicks = 0;
    c.onDoubleClick = [&] { ++clicks; };

    // The thumbnail and the widgets let the click through.
    EXPECT_EQ (c.getComponentAt (100, 100), &c);
    // The list panel starts at y 238 for this size, so this point lies inside it.
    EXPECT_EQ (c.getComponentAt (100, 245), &c);
    // The handler is called directly and skips hit testing, which is why the two lookups above are
    // needed as well.
    c.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 100.0f }, {},
                                          1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                                          { 100.0f, 100.0f }, juce::Time::getCurrentTime(), 2, false));
    EXPECT_EQ (clicks, 1);
}

TEST_F (OverviewCell, ResourcesWithoutTheListsPanelLayNothingOut)
{
    // Where the helper returns true the test ends here; the checks below run only when it returns
    // false.
    if (testsupport::ranInCopyWithResources ([] (const juce::File& folder)
        {
            auto file = folder.getChildFile ("main_overview.yaml");
            const auto text = file.loadFileAsString();
            // A replace without a match changes nothing and reports nothing, so the text is looked
            // for first.
            EXPECT_TRUE (text.contains ("  wire: ov_cell_mod_list_panel\n"));
            file.replaceWithText (text.replace ("  wire: ov_cell_mod_list_panel\n", ""));
        }))
        return;

    // Odd bounds act as a marker: a layout at 200 by 300 would move the thumbnail to 7, 19, 186,
    // 186.
    thumbnail->setBounds (1, 2, 3, 4);
    auto& c = make();
    c.setSize (200, 300);
    EXPECT_EQ (c.getModListPanel(), nullptr);
    EXPECT_EQ (thumbnail->getBounds(), juce::Rectangle<int> (1, 2, 3, 4)) << "not even the thumbnail";
    ASSERT_NE (c.getNoTapsRow(), nullptr) << "the rows are there";
    c.refreshTapList();

    // Without a resolver nothing is built at all.
    cell.reset();
    auto& bare = make (0, std::make_shared<ResourceManager> (juce::File()));
    EXPECT_EQ (bare.getLabelBox(), nullptr);
    EXPECT_EQ (bare.getModList(), nullptr);
    // Zero children means that the thumbnail isn't taken in either.
    EXPECT_EQ (bare.getNumChildComponents(), 0);
}
} // namespace vortaneoverviewcelltest
