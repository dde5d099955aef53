/*
 * Exercises the overview tab alone on a processor and, further down, inside the real editor shown
 * on the Dashboard. The first fixture builds the tab on request, finds widgets by wire name or
 * qualified id, and drives refresh ticks and reload notices by hand. The second opens the whole
 * editor, follows double-clicks to the tabs they lead to, and pumps the message loop while the
 * toolbar's level meter and MIDI light react. Playheads and the MIDI light get their state from
 * processed blocks, so those tests run blocks before they look at the display.
 */
#include "EditorTestSupport.h"
#include "support/ComponentSearch.h"
#include "support/RunInResourceCopy.h"
#include "../surround/SurroundTestSupport.h"

#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/LevelMeter.h"
#include "ui/editor/OverviewTabComponent.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/vortane/VortaneOverviewCell.h"
#include "ui/vortane/VortaneTabComponent.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/TextShape.h"
#include "processor/ModulationHub.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace overviewtabtest
{
/** A block of silence through the processor with the given MIDI. */
void processBlock (CorvaneAudioProcessor& processor, juce::MidiBuffer midi = {})
{
    // 256 samples matches the block size the tests pass to prepareToPlay(). The MIDI buffer is
    // taken by value because processBlock() wants one it may modify.
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

// Channels count from 1, as in juce::MidiMessage. The event sits at sample 0, so it falls inside a
// block of any length.
juce::MidiBuffer noteOn (int channel)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100), 0);
    return midi;
}

// Compares by identity. A null panner, as from a wire that was not found, gives false, so a
// missing widget fails the expectation.
bool contains (const std::vector<CircularPannerWidget*>& panners, const Widget* panner)
{
    return panner != nullptr && std::find (panners.begin(), panners.end(), panner) != panners.end();
}

// Calls the handler directly, so no hit test or window is involved and the widget need not be
// showing.
void doubleClick (Widget& widget)
{
    widget.mouseDoubleClick (surroundtest::mouseAt (widget, widget.getLocalBounds().getCentre().toFloat()));
}

struct OverviewTab : testing::Test
{
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    // Declared before the controller and the tab, which are both handed this registry: members are
    // destroyed in reverse order, so it outlives them.
    WidgetWireRegistry wires;
    // Outlives the tab, whose delay thumbnails it drives.
    SurroundUIController delays { &wires, SurroundUIController::makeDelayRowsControllerConfig() };
    std::unique_ptr<OverviewTabComponent> tab;

    // Called by each test and not from SetUp(), so that the tests with edited resources can return
    // before a tab is built.
    void open (int width = 1130, int height = 560)
    {
        ASSERT_TRUE (processor.getEditorSide().areResourcesLoaded());
        tab = std::make_unique<OverviewTabComponent> (processor, wires);
        tab->setSize (width, height);
        // What the editor does for a tab without a delay controller to lend.
        tab->setDelayController (nullptr);
    }

    // Needs open() first. The container's id is put in front, so "columns_row" is looked up as
    // "main_overview_container.columns_row".
    Widget* find (const juce::String& id) const
    {
        return findWidgetByQualifiedId (tab->getRootWidget(), "main_overview_container." + id);
    }
};

TEST_F (OverviewTab, TheShippedLayoutDeclaresEveryColumnAndReadOnlyThumbnail)
{
    open();
    ASSERT_NE (tab->getRootWidget(), nullptr);
    EXPECT_EQ (tab->getRootWidget()->getBounds(), tab->getLocalBounds());

    // The fifth unit's cell goes to column 8.
    const char* const columns[] = { "ov_col_0", "ov_col_1", "ov_col_2", "ov_col_3", "ov_col_8",
                                    "ov_col_4", "ov_col_5", "ov_col_6", "ov_col_7" };
    for (int unit = 0; unit < OverviewTabComponent::numUnits; ++unit)
    {
        // After unit 4 the numbers lag by one: unit 5 is in ov_col_4 and unit 8 in ov_col_7.
        EXPECT_EQ (OverviewTabComponent::columnNameForUnit (unit), columns[unit]);
        EXPECT_NE (wires.find (columns[unit]), nullptr) << columns[unit];
        ASSERT_NE (tab->getThumbnail (unit), nullptr);
        EXPECT_TRUE (tab->getThumbnail (unit)->isThumbnail());
    }
    // Index 9 is one past the last unit and gives an empty name.
    EXPECT_EQ (OverviewTabComponent::columnNameForUnit (9), juce::String());

    // Every layer thumbnail is a read-only panner of its row; none became a row's main panner.
    auto* layers = tab->getLayerController();
    // Wire names count from 1 and rows from 0. Rows 0 to 3 are shown twice, so row 3 holds
    // ov_dup_surr_4 and ov_surr_4, while row 4 holds ov_dup_surr_5 alone. The size check rules out
    // any further panner in the list.
    for (int row = 0; row < 8; ++row)
    {
        const auto& list = layers->getPannerList (row)->readOnlyPanners;
        EXPECT_EQ (layers->getPannerList (row)->editablePanner, nullptr);
        EXPECT_TRUE (contains (list, wires.find ("ov_dup_surr_" + juce::String (row + 1)))) << row;
        if (row < 4)
            EXPECT_TRUE (contains (list, wires.find ("ov_surr_" + juce::String (row + 1)))) << row;
        EXPECT_EQ (list.size(), row < 4 ? 2u : 1u);
    }

    // The expected colour is resolved from the same token at run time, so a changed theme does not
    // break the test.
    auto resolver = processor.getEditorSide().getResourceManager()->getPropertyResolver();
    EXPECT_EQ (tab->getBackgroundColour(), resolver->resolveColour ("$semantics.background.default"));
}

TEST_F (OverviewTab, EachCellFillsItsColumnAndADoubleClickOpensItsUnit)
{
    open();
    std::vector<int> opened;
    tab->onVortaneDoubleClicked = [&] (int index) { opened.push_back (index); };

    for (int unit = 0; unit < OverviewTabComponent::numUnits; ++unit)
    {
        auto* cell = tab->getCell (unit);
        ASSERT_NE (cell, nullptr);
        auto* column = wires.find (OverviewTabComponent::columnNameForUnit (unit));
        EXPECT_EQ (cell->getParentComponent(), column) << unit;
        EXPECT_EQ (cell->getBounds(), column->getLocalBounds()) << unit;
        EXPECT_EQ (tab->getThumbnail (unit)->getParentComponent(), cell) << unit;

        // The shipped layout shows the units in order from left to right.
        if (unit > 0)
            EXPECT_GT (tab->getLocalArea (cell, cell->getLocalBounds()).getX(),
                       tab->getLocalArea (tab->getCell (unit - 1), tab->getCell (unit - 1)->getLocalBounds()).getX())
                << unit;
    }
    // One listener for each cell placed in a column; the test with a missing column expects 8.
    EXPECT_EQ (tab->getNumFillListeners(), 9u);

    // The column follows the window; the cell follows the column.
    tab->setSize (900, 500);
    auto* column = wires.find ("ov_col_8");
    EXPECT_EQ (tab->getCell (4)->getBounds(), column->getLocalBounds());

    // Cell 4 lives in ov_col_8, so this click tells the two numberings apart: the callback must
    // report unit 4, not column 8.
    auto* cell = tab->getCell (4);
    cell->mouseDoubleClick (surroundtest::mouseAt (*cell, { 10.0f, 10.0f }));
    EXPECT_EQ (opened, std::vector<int> ({ 4 }));

    // A rebuilt routing rewrites the lists.
    processor.getModulationHub().getVortaneDefinitions()[1].addTap (ModulationTap (0.0f, 1.0f, "voice_tune", 0));
    // No messages are pumped before the checks below, so the cell has to rewrite its list within
    // this call.
    processor.getModulationHub().rebuildModulationRouting();
    EXPECT_TRUE (tab->getCell (1)->getTapSlot (0)->isVisible());
    EXPECT_FALSE (tab->getCell (1)->getNoTapsRow()->isVisible());
}

TEST_F (OverviewTab, AMissingColumnLeavesOnlyItsCellUnplaced)
{
    // The callback edits the layout before it is loaded. When the call returns true, the checks
    // have run in the copy and nothing is left to do here; otherwise the test goes on with the
    // edited layout.
    if (testsupport::ranInCopyWithResources ([] (const juce::File& resources)
        {
            auto file = resources.getChildFile ("main_overview.yaml");
            const auto text = file.loadFileAsString();
            // replace() changes nothing when the text is absent, so this check catches a layout
            // file whose wording has moved on.
            EXPECT_TRUE (text.contains (", wire: ov_col_4}"));
            file.replaceWithText (text.replace (", wire: ov_col_4}", "}"));
        }))
        return;

    open();
    // Unit 5 belongs to ov_col_4, the wire just removed. Its cell still exists, but has no parent.
    EXPECT_EQ (tab->getCell (5)->getParentComponent(), nullptr) << "the cell for the missing column";
    for (int unit : { 0, 4, 6, 8 })
        EXPECT_NE (tab->getCell (unit)->getParentComponent(), nullptr) << unit;
    EXPECT_EQ (tab->getNumFillListeners(), 8u);
}

TEST_F (OverviewTab, TheLayerRowGrowsToSquareThumbnailsPlusCaptionsAndKeepsTheColumnsBottom)
{
    open();
    auto* row = find ("duplicate_thumbnail_row");
    auto* columns = find ("columns_row");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (columns, nullptr);

    // The row's height follows its widest child: if that were 100 pixels wide, the row would be
    // 114 high, a square of 100 plus the caption.
    int maxWidth = 0;
    for (auto* child : row->getChildren())
        maxWidth = std::max (maxWidth, child->getWidth());
    ASSERT_GT (maxWidth, 0);

    // The shipped captions are 14 pixels high.
    EXPECT_EQ (row->getHeight(), maxWidth + 14);
    for (auto* child : row->getChildren())
        EXPECT_EQ (child->getHeight(), maxWidth + 14);
    EXPECT_EQ (columns->getY(), row->getBottom() + 8) << "the container's spacing stays";
    // At the default height of 560 the columns end at 548. What the row gains in height is taken
    // from the columns and does not push them past the bottom.
    EXPECT_EQ (columns->getBottom(), tab->getHeight() - 12) << "above the bottom padding";
}

TEST_F (OverviewTab, DuplicateRowRuleWithoutCaptionsAndForARowTallEnough)
{
    // Captions removed, then a row taller than its thumbnails need.
    if (testsupport::ranInCopyWithResources ([] (const juce::File& resources)
        {
            auto file = resources.getChildFile ("main_overview.yaml");
            const auto text = file.loadFileAsString();
            EXPECT_TRUE (text.contains ("        id: label\n"));
            // Only the id changes, so the element stays in the layout while a lookup for "label"
            // finds nothing.
            file.replaceWithText (text.replace ("        id: label\n", "        id: caption_box\n"));
        }))
        return;

    open();
    auto* row = find ("duplicate_thumbnail_row");
    ASSERT_NE (row, nullptr);
    int maxWidth = 0;
    for (auto* child : row->getChildren())
        maxWidth = std::max (maxWidth, child->getWidth());
    // With a widest child of 100 pixels this gives 116, where the shipped captions give 114.
    EXPECT_EQ (row->getHeight(), maxWidth + 16) << "16 in place of a caption";

    // A row already tall enough is left as the layout made it.
    auto resources = processor.getEditorSide().getResourceManager();
    auto file = resources->getResourcesFolder().getChildFile ("main_overview.yaml");
    const auto text = file.loadFileAsString();
    const auto rowStart = text.indexOf ("id: duplicate_thumbnail_row");
    ASSERT_GT (rowStart, 0);
    // The search starts at the row's id, so it finds the first such height after it and not one
    // belonging to an earlier element.
    const auto heightAt = text.indexOf (rowStart, "prf_height: 60");
    ASSERT_GT (heightAt, rowStart);
    // 14 is the length of "prf_height: 60". YAML takes its structure from indentation, so the
    // added max_height line needs the eight spaces to stay on the same level. The maximum is set
    // along with the preferred height so that 300 can be reached.
    file.replaceWithText (text.replaceSection (heightAt, 14, "prf_height: 300\n        max_height: 300"));
    ASSERT_TRUE (resources->reloadNow());

    // A hidden tab would only mark the rebuild as pending; shown on the desktop, it rebuilds
    // during the notification below.
    tab->addToDesktop (0);
    tab->setVisible (true);
    processor.notifyUiReloadListeners();
    // The rebuild deletes the old widgets, so the earlier row pointer is dead and the row has to
    // be looked up again.
    row = find ("duplicate_thumbnail_row");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getHeight(), 300) << "the row only grows";
    auto* columns = find ("columns_row");
    ASSERT_NE (columns, nullptr);
    EXPECT_EQ (columns->getY(), row->getBottom() + 8);
}

TEST_F (OverviewTab, DoubleClicksOnTheThumbnailsAskForTheItemTheyShow)
{
    open();
    std::vector<std::pair<bool, int>> asked;
    // Records each request as a pair: whether a delay was meant, and its index counted from 0.
    tab->onOverviewItemDoubleClicked = [&] (bool isDelay, int index) { asked.emplace_back (isDelay, index); };

    // Without the Editor tab's delay controller the delay thumbnails stay unattached.
    auto* delayC = wires.find ("ov_dly_c");
    ASSERT_NE (delayC, nullptr);
    doubleClick (*delayC);
    EXPECT_TRUE (asked.empty());

    tab->setDelayController (&delays);
    // The letters map to rows from 0: a is 0, so c is row 2.
    EXPECT_TRUE (contains (delays.getPannerList (2)->readOnlyPanners, delayC));

    struct Case
    {
        const char* wire;
        bool isDelay;
        int index;
    };
    // The number in a layer wire counts from 1 and the reported index from 0, so ov_dup_surr_6
    // asks for 5. The ov_surr and ov_dup_surr wires share one numbering of layers; the order is
    // mixed so that no case follows from the one before it.
    const Case cases[] = {
        { "ov_dup_surr_6", false, 5 }, { "ov_dly_c", true, 2 }, { "ov_surr_1", false, 0 },
        { "ov_dup_surr_8", false, 7 }, { "ov_dly_a", true, 0 },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so that a size of 1 below means exactly one request for this
        // double-click.
        asked.clear();
        auto* panner = wires.find (c.wire);
        ASSERT_NE (panner, nullptr) << c.wire;
        doubleClick (*panner);
        ASSERT_EQ (asked.size(), 1u) << c.wire;
        EXPECT_EQ (asked[0], std::make_pair (c.isDelay, c.index)) << c.wire;
    }

    // Without the hook a double-click does nothing.
    tab->onOverviewItemDoubleClicked = nullptr;
    // Calling an empty std::function would throw, so the tab has to test the hook before using it.
    doubleClick (*delayC);
}

TEST_F (OverviewTab, PlayheadsFollowTheLastVoiceOnlyWhileBlocksRender)
{
    processor.prepareToPlay (48000.0, 256);
    open();
    // Scope 1 makes this unit global: the expectations below want its own phase in place of a
    // voice display.
    processor.getModulationHub().getVortaneDefinitions()[2].scope = 1;

    processBlock (processor, noteOn (1));
    processBlock (processor);
    // The tick is run by hand, so the test needs neither a timer nor the message loop.
    tab->runRefreshTick();

    auto* unit1 = tab->getThumbnail (0)->getEditor();
    auto* global = tab->getThumbnail (2)->getEditor();
    ASSERT_NE (unit1, nullptr);
    EXPECT_TRUE (unit1->hasVoiceDisplay());
    EXPECT_TRUE (unit1->isVoiceDisplayActive());
    EXPECT_FALSE (global->hasVoiceDisplay()) << "a global unit shows its own phase";
    EXPECT_TRUE (global->isGlobalPhasePlaying());

    const auto angle = unit1->getVoiceDisplay().rotationAngle;
    // 20 blocks of 256 samples are 5120 samples, about 107 ms of audio at 48 kHz. They render
    // faster than real time, but the playhead follows the audio.
    for (int i = 0; i < 20; ++i)
        processBlock (processor);
    tab->runRefreshTick();
    EXPECT_NE (unit1->getVoiceDisplay().rotationAngle, angle) << "the playhead turns";

    // No block for 150 ms: every playhead stops where it was.
    juce::Thread::sleep (170);
    tab->runRefreshTick();
    // The voice display is kept and only turned inactive, which leaves the playhead standing at
    // its last angle.
    EXPECT_TRUE (unit1->hasVoiceDisplay());
    EXPECT_FALSE (unit1->isVoiceDisplayActive());
    EXPECT_FALSE (global->isGlobalPhasePlaying());
    processor.releaseResources();
}

TEST_F (OverviewTab, AReloadWhileHiddenRebuildsWhenTheTabIsNextShown)
{
    open();
    // A SafePointer turns null when its component is deleted, so the test can tell a rebuilt
    // layout from a kept one without touching freed memory.
    juce::Component::SafePointer<juce::Component> firstRoot (tab->getRootWidget());
    ASSERT_NE (firstRoot, nullptr);

    tab->setVisible (false);
    processor.notifyUiReloadListeners();
    EXPECT_TRUE (tab->isRebuildPending());
    EXPECT_EQ (firstRoot.getComponent(), tab->getRootWidget()) << "nothing rebuilt while hidden";

    // Carries out the postponed rebuild by a direct call; the tab's visible flag is still off
    // here.
    tab->resumeRefresh();
    EXPECT_FALSE (tab->isRebuildPending());
    EXPECT_EQ (firstRoot, nullptr) << "the old layout went";
    ASSERT_NE (tab->getRootWidget(), nullptr);
    EXPECT_EQ (tab->getRootWidget()->getBounds(), tab->getLocalBounds());
    // Row 5 has a single thumbnail. A size of 2 would mean the deleted one was left in the list, 0
    // that the new one was not attached.
    EXPECT_EQ (tab->getLayerController()->getPannerList (5)->readOnlyPanners.size(), 1u)
        << "the new thumbnails attached, the deleted ones gone";

    // Shown: a reload rebuilds at once.
    tab->addToDesktop (0);
    // JUCE counts a component as showing only when it has a window as well as its visible flag,
    // hence addToDesktop() before this.
    tab->setVisible (true);
    juce::Component::SafePointer<juce::Component> secondRoot (tab->getRootWidget());
    processor.notifyUiReloadListeners();
    EXPECT_EQ (secondRoot, nullptr);
    EXPECT_FALSE (tab->isRebuildPending());
}

TEST_F (OverviewTab, ListenersFollowTheLayoutAndAllGoWithTheTab)
{
    open();
    auto* layers = tab->getLayerController();
    auto& registry = processor.getEditorSide().getDisplayConsumerRegistry();
    registry.setSurroundConsumerFactory ([] (SurroundUIController& controller)
                                         { return std::make_unique<SurroundControllerDisplayConsumer> (controller); });
    // The constructor ran before the factory was set; a second add registers it now.
    registry.addSurroundController (layers);
    EXPECT_TRUE (registry.hasConsumer (DisplayConsumerRegistry::Kind::surroundController, layers));

    // Built before the first preparation, the tab meets the engine's panner with a layout.
    EXPECT_EQ (layers->getEnginePanner(), nullptr);
    // Preparing creates the scene's panner. The controller takes it up with the layout notice sent
    // below, which the test sends by hand.
    processor.prepareToPlay (48000.0, 256);
    ASSERT_NE (processor.getSurroundScene().getPanner(), nullptr);
    processor.notifyChannelLayoutListeners (sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::surround51));
    // 5.1 surround has six channels: five speakers and the low-frequency channel.
    EXPECT_EQ (layers->getLayout().numChannels, 6);
    EXPECT_EQ (layers->getEnginePanner(), processor.getSurroundScene().getPanner());

    tab->setDelayController (&delays);
    tab.reset();
    // The controller went with the tab, so from here on the pointer serves only as a key for the
    // lookup and must not be dereferenced.
    EXPECT_FALSE (registry.hasConsumer (DisplayConsumerRegistry::Kind::surroundController, layers));
    // The delay controller belongs to the fixture and lives on, so a thumbnail left in its lists
    // would be a dangling pointer.
    EXPECT_TRUE (delays.getPannerList (2)->readOnlyPanners.empty()) << "the borrowed controller lost its thumbnails";

    // Nothing reaches the deleted tab.
    processor.notifyUiReloadListeners();
    // One notification of each kind: a listener still registered would be called through a dead
    // pointer here.
    processor.notifyTintListeners();
    processor.notifyStateRestored();
    processor.notifyRoutingChanged();
    processor.notifyChannelLayoutListeners (sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::stereo));
}

//==============================================================================
/** The real editor, shown on the Dashboard. */
struct Dashboard : testing::Test
{
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;

    // The processor is prepared before the editor opens. A failed ASSERT in SetUp() makes gtest
    // skip the test body, so the tests can use the editor without checking it for null.
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        editor = fixture.openEditor();
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The tab is found by its id, so the tests do not depend on its position in the tab bar.
        editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::dashboard));
        testsupport::pumpMessagesFor (100);
    }

    // The editor refers to the processor, so it is deleted first, while the processor is still
    // prepared.
    void TearDown() override
    {
        editor.reset();
        processor.releaseResources();
    }

    // A scale of 1 makes image pixels and component coordinates the same, which the getPixelAt()
    // checks rely on.
    static juce::Image render (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }
};

TEST_F (Dashboard, OpensWithThumbnailsAttachedAndJumpsToTheItemDoubleClicked)
{
    auto* tab = editor->getOverviewTab();
    ASSERT_NE (tab, nullptr);
    EXPECT_TRUE (tab->isShowing());
    auto* surround = editor->getSurroundTab();
    ASSERT_NE (surround, nullptr);
    // Here the delay controller is borrowed from the surround tab, where the other fixture has to
    // supply its own.
    EXPECT_EQ (tab->getDelayController(), surround->getDelayRowsController());

    const auto image = render (*editor);
    const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("dashboard.png");
    // juce::FileOutputStream appends to an existing file, so the image of an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The inner scope closes the stream, and so flushes it, before the path is printed.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    std::cout << "saved " << file.getFullPathName() << std::endl;

    auto& wires = editor->getWireRegistry();
    for (const auto* wire : { "ov_surr_1", "ov_dup_surr_8", "ov_dly_d" })
    {
        auto* panner = wires.find (wire);
        ASSERT_NE (panner, nullptr) << wire;
        EXPECT_TRUE (panner->isShowing()) << wire;
        EXPECT_GT (panner->getWidth(), 30) << wire;
    }

    doubleClick (*wires.find ("ov_dly_c"));
    EXPECT_EQ (editor->getMainTabs()->getCurrentContentComponent(), surround);
    EXPECT_EQ (surround->getSelectedDelay(), 2);

    // The double-click has switched tabs, so the Dashboard is brought back before the next one.
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::dashboard));
    doubleClick (*wires.find ("ov_dup_surr_6"));
    EXPECT_EQ (editor->getMainTabs()->getCurrentContentComponent(), surround);
    EXPECT_EQ (surround->getSelectedLayer(), 5);

    // The cells in the column table's order, unit 1 listing its default tap.
    const char* const columns[] = { "ov_col_0", "ov_col_1", "ov_col_2", "ov_col_3", "ov_col_8",
                                    "ov_col_4", "ov_col_5", "ov_col_6", "ov_col_7" };
    for (int unit = 0; unit < OverviewTabComponent::numUnits; ++unit)
    {
        auto* cell = tab->getCell (unit);
        auto* box = cell->getLabelBox();
        // The caption's id is built from the box's own qualified id, so the same lookup works for
        // each cell.
        auto* caption = findWidgetByQualifiedId (box, box->getQualifiedId() + ".mod_label");
        ASSERT_NE (caption, nullptr);
        auto* text = dynamic_cast<TextShape*> (caption->findShape ("mod_label"));
        ASSERT_NE (text, nullptr);
        EXPECT_EQ (text->getText(), "Mod " + juce::String (unit + 1));
        EXPECT_EQ (cell->getParentComponent(), wires.find (columns[unit])) << unit;
        // Only unit 0 starts with a tap, so the row saying there are none shows in the others.
        EXPECT_EQ (cell->getNoTapsRow()->isVisible(), unit != 0) << unit;
        EXPECT_GT (tab->getThumbnail (unit)->getWidth(), 40) << unit;
    }
    EXPECT_TRUE (tab->getCell (0)->getTapSlot (0)->isVisible());

    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::dashboard));
    auto* mod5 = tab->getCell (4);
    mod5->mouseDoubleClick (surroundtest::mouseAt (*mod5, { 20.0f, 20.0f }));
    auto* modulators = editor->getVortaneTab();
    ASSERT_NE (modulators, nullptr);
    EXPECT_EQ (editor->getMainTabs()->getCurrentContentComponent(), modulators);
    auto* subTabs = modulators->getSubTabs();
    ASSERT_NE (subTabs, nullptr);
    // Sub-tabs are named from 1, so cell 4 leads to "5". Comparing the name leaves the sub-tab's
    // index free to differ.
    EXPECT_EQ (subTabs->getTabNames()[subTabs->getCurrentTabIndex()], "5");
}

TEST_F (Dashboard, TheMeterMovesWithTheOutputAndTheLightFlashesOnANoteAndFades)
{
    auto* meter = testsupport::findChild<LevelMeter> (*editor->getToolbar());
    auto* light = testsupport::findChild<MidiActivityIndicator> (*editor->getToolbar());
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (light, nullptr);
    EXPECT_EQ (meter->getBounds().getWidth(), 18) << "a stereo instrument";
    EXPECT_EQ (meter->getBounds().getHeight(), 24);

    // A full-scale block, as block processing publishes it: the kernel's own timer brings it.
    processBlock (processor);
    auto& fields = processor.getDisplayFields();
    // The silent block above published the count: one level for each of the two stereo channels.
    ASSERT_EQ (fields.outputLevelCount.load(), 2);
    ASSERT_TRUE (meter->isShowing());
    ASSERT_TRUE (processor.getEditorSide().getDisplayConsumerRegistry().getKernel().isRunning());
    // Written straight into the display field, because the processed block was silent. No further
    // block runs until the level is set back to 0, so nothing overwrites it.
    fields.outputLevels[0].store (1.0f);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
    {
        fields.levelsChanged.store (true); // the blocks go on
        return meter->getLevel (0) > 0.5f;
    }, 1000));

    const auto lit = render (*meter);
    // At a height of 24 the samples below lie at y 22 for the low colour, y 6 for the middle one
    // (24 - 18) and y 0 for the top. Of the 18 pixels of width, x 3 is in the left channel's bar
    // and x 13 in the right one's.
    const auto h = meter->getHeight();
    EXPECT_EQ (lit.getPixelAt (3, h - 2), meter->getLowColour());
    EXPECT_EQ (lit.getPixelAt (3, h - (int) (h * 0.75f)), meter->getMidColour());
    EXPECT_EQ (lit.getPixelAt (3, 0), meter->getHighColour());
    EXPECT_EQ (lit.getPixelAt (13, h - 2), meter->getBarBackgroundColour()) << "the silent channel";

    // A clipped output peaks at 1.0 block after block: the meter stays up while it falls by itself.
    auto& kernel = processor.getEditorSide().getDisplayConsumerRegistry().getKernel();
    // 100 frames with a fall step on every second one make 50 steps down. Each frame also delivers
    // the peak again, which has to win over them.
    for (int frame = 0; frame < 100; ++frame)
    {
        fields.levelsChanged.store (true);
        kernel.tick();
        if (frame % 2 == 1)
            meter->timerCallback();
    }
    EXPECT_GT (meter->getLevel (0), 0.8f) << "a steady peak is no reason to fall";

    // levelsChanged is not raised this time, so the meter has to come down through its own decay.
    fields.outputLevels[0].store (0.0f);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! meter->isDecaying(); }, 3000)) << "falls by itself";
    EXPECT_LT (meter->getLevel (0), 0.001f);

    // A note through the MIDI input: the light flashes in the accepted colour and fades.
    processBlock (processor, noteOn (1));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return light->getAcceptedLevel() == 1.0f; }, 1000));
    EXPECT_EQ (render (*light).getPixelAt (light->getWidth() / 2, light->getHeight() / 2), light->getAcceptedColour());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! light->isFading(); }, 2000));
    // Once the fade is over, the centre pixel must be exactly the background, with no trace of the
    // flash left.
    EXPECT_EQ (render (*light).getPixelAt (light->getWidth() / 2, light->getHeight() / 2),
               light->getBackgroundColour());

    // A note on a disabled channel: the ignored colour only.
    // What the first note left queued (the on-screen keyboard's answer) plays and fades first.
    processor.getParameters().getParameter ("midi_channel_3")->setValueNotifyingHost (0.0f);
    processBlock (processor);
    // Waits until the pending activity has been taken and then until the light is dark, so that a
    // late flash from the first note cannot pass for the answer to channel 3.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return fields.midiActivity[0].load() == 0; }, 1000));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! light->isFading(); }, 2000));
    processBlock (processor, noteOn (3));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return light->getIgnoredLevel() == 1.0f; }, 1000));
    // The accepted level has to stay at exactly 0, or the colour at the centre would be a mixture.
    EXPECT_EQ (light->getAcceptedLevel(), 0.0f);
    EXPECT_EQ (render (*light).getPixelAt (light->getWidth() / 2, light->getHeight() / 2), light->getIgnoredColour());
}

TEST_F (Dashboard, AModulatorsPlayheadMovesWithinAFewTicksOfANote)
{
    auto* tab = editor->getOverviewTab();
    ASSERT_NE (tab, nullptr);
    auto* unit1 = tab->getThumbnail (0)->getEditor();
    ASSERT_NE (unit1, nullptr);

    // Blocks as a device would run them, each followed by one refresh tick: counting ticks, not
    // milliseconds, keeps the check independent of the machine's load.
    processBlock (processor, noteOn (1));
    // -1 stands for "no angle seen yet", which works because a shown angle is expected to be 0 or
    // more.
    float firstAngle = -1.0f;
    int ticksUntilMoved = -1;
    // At most five blocks, 1280 samples or about 27 ms of audio, are allowed for the playhead to
    // show and move.
    for (int tick = 0; tick < 5 && ticksUntilMoved < 0; ++tick)
    {
        processBlock (processor);
        tab->runRefreshTick();
        if (! unit1->isVoiceDisplayActive())
            continue;
        // The first active tick only stores its angle and later ones are compared with it. If tick
        // 0 stores 0.1 and tick 1 reads 0.2, ticksUntilMoved becomes 1 and the loop ends.
        if (firstAngle < 0.0f)
            firstAngle = unit1->getVoiceDisplay().rotationAngle;
        else if (unit1->getVoiceDisplay().rotationAngle != firstAngle)
            ticksUntilMoved = tick;
    }
    // Tick 0 can at best store an angle, so 1 is the earliest possible result. The initial -1
    // remains, and fails here, if the playhead did not show or did not move.
    EXPECT_GE (ticksUntilMoved, 1) << "the playhead shows at the first tick and moves at a following one";
}
} // namespace overviewtabtest
