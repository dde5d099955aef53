/*
 * Covers the Modulators tab on its own, without the editor around it: building, restored settings,
 * tints, reloads while hidden, and saving, loading, copying and pasting units. The rig builds the
 * tab and counts edits and routings, and many tests come down to those counts: a refresh or a
 * refused load leaves them alone, while an edit raises each by one. File dialogs are scripted: a
 * panel's call leaves a request, and answer finishes it with the chosen file or, for a cancel, an
 * empty one.
 */
#include "VortaneTabSupport.h"

#include "../curves/CurvePanelTestSupport.h"
#include "common/ProductFolders.h"
#include "common/UserSettingsKeys.h"
#include "persistence/VortaneFile.h"
#include "processor/ModulationHub.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/widgets/ButtonWidget.h"

namespace vortanetabtest
{
class VortaneTab : public testing::Test
{
protected:
    ~VortaneTab() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** Puts the tab into a window on the desktop and shows it. */
    void show()
    {
        window.setSize (1130, 611);
        // Added without being made visible, so the tab first shows when its window is already up;
        // that moment starts the refresh and carries out a waiting rebuild.
        window.addChildComponent (*rig.tab);
        window.addToDesktop (0);
        window.setVisible (true);
        rig.tab->setVisible (true);
    }

    juce::PropertiesFile& settings() { return rig.fixture.settings(); }

    TabRig rig;
    // Declared after the rig and so destroyed before it. The window doesn't own the tab added to
    // it; the rig deletes that.
    juce::Component window;
};

TEST_F (VortaneTab, NineSubTabsBuiltRestoredAndRefreshedWithoutAnEdit)
{
    auto& tab = rig.make();
    ASSERT_NE (tab.getSubTabs(), nullptr);
    EXPECT_EQ (tab.getSubTabs()->getTabNames(), juce::StringArray ({ "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    for (int u = 0; u < VortaneTabComponent::numUnits; ++u)
    {
        ASSERT_NE (tab.getWidget (u), nullptr);
        EXPECT_EQ (&tab.getPanel (u)->getData(), &rig.unit (u));
        EXPECT_FALSE (tab.getWidget (u)->isThumbnail());
    }
    // Units run from 0 to 8, and an index past the end gives null.
    EXPECT_EQ (tab.getWidget (9), nullptr);
    EXPECT_EQ (rig.edits, 0) << "building writes nothing";
    EXPECT_EQ (rig.routings, 0);

    // A restored state, a theme and a refresh of every panel leave the preset unmodified.
    rig.unit (4).scope = 1;
    // The scope was written straight to the unit, so the toggle has to learn of it from this
    // notification, and setting the toggle must not report an edit.
    rig.processor.notifyStateRestored();
    EXPECT_TRUE (rig.wired<ToggleWidget> (4, "vort_edit_scope_toggle")->getToggleState());
    tab.applyTheme();
    tab.refreshAllPanels();
    tab.refreshUnit (3);
    // Indexes outside 0 to 8 are ignored.
    tab.refreshUnit (-1);
    tab.refreshUnit (9);
    EXPECT_EQ (rig.edits, 0);
    EXPECT_EQ (rig.routings, 0);

    // Every edit: one routing, one mark.
    tab.getWidget (2)->setBeats (4.0f);
    EXPECT_EQ (rig.unit (2).beats, 4.0f);
    EXPECT_EQ (rig.edits, 1);
    EXPECT_EQ (rig.routings, 1);
    // This edit goes through the panel's control, the one before through the widget; both ways
    // lead to one edit and one routing.
    rig.wired<ToggleWidget> (2, "vort_edit_scope_toggle")->setToggleState (true);
    EXPECT_EQ (rig.unit (2).scope, 1);
    EXPECT_EQ (rig.edits, 2);
    EXPECT_EQ (rig.routings, 2);
}

TEST_F (VortaneTab, TheSubTabComesBackFromTheSettingsInEitherNumbering)
{
    struct Case
    {
        int stored;
        int version; // 0: no version key
        int shown;
    };
    // Without a version key the stored number counts from one: 5 opens index 4, and 0 stays at 0
    // instead of going negative. With version 1 it counts from zero: 5 opens index 5, and 12 is
    // held to the last index, 8.
    const Case cases[] = { { 5, 0, 4 }, { 1, 0, 0 }, { 0, 0, 0 }, { 5, 1, 5 }, { 12, 1, 8 } };

    for (const auto& c : cases)
    {
        settings().setValue (settingskeys::selectedVortaneSubTab.toString(), c.stored);
        if (c.version > 0)
            settings().setValue (settingskeys::selectedVortaneSubTabVersion.toString(), c.version);
        else
            settings().removeValue (settingskeys::selectedVortaneSubTabVersion.toString());

        rig.make();
        EXPECT_EQ (rig.tab->getSubTabs()->getCurrentTabIndex(), c.shown) << c.stored;
        // Opening the tab marks the settings as using the numbering from zero, so the next start
        // doesn't subtract one again.
        EXPECT_EQ (settings().getIntValue (settingskeys::selectedVortaneSubTabVersion.toString()), 1);

        // Index 6 must be stored as 6, counted from zero. The tab is gone before the next case
        // writes its own value.
        rig.tab->getSubTabs()->setCurrentTabIndex (6);
        rig.tab.reset();
        EXPECT_EQ (settings().getIntValue (settingskeys::selectedVortaneSubTab.toString()), 6);
    }
}

TEST_F (VortaneTab, ATintRecoloursEveryWidgetWithoutRebuildingIt)
{
    auto& tab = rig.make();
    // Only the addresses are kept; finding them unchanged after the tint shows that the editors
    // were recoloured in place.
    std::vector<const void*> editors;
    for (int u = 0; u < 9; ++u)
        editors.push_back (tab.getWidget (u)->getEditor());
    const auto before = tab.getWidget (0)->getEditor()->getColourScheme().boundaryOuter;

    rig.processor.applyTintPreset (juce::Colour (0xffff2000));
    rig.processor.setTintEnabled (true);

    for (int u = 0; u < 9; ++u)
        EXPECT_EQ (tab.getWidget (u)->getEditor(), editors[(size_t) u]) << u;
    const auto& tint = rig.processor.getEditorSide().getTintState();
    // The tint is applied to the tab's scheme on the way to the widgets, so the expected colours
    // start from that scheme and the processor's tint state.
    const auto expected = tintVortaneColourScheme (tab.getColourScheme(), juce::Colour (tint.colour), tint.amount);
    EXPECT_NE (tab.getWidget (0)->getEditor()->getColourScheme().boundaryOuter, before);
    EXPECT_EQ (tab.getWidget (8)->getEditor()->getColourScheme().boundaryOuter, expected.boundaryOuter);
    EXPECT_EQ (rig.edits, 0);
}

TEST_F (VortaneTab, AReloadWhileHiddenWaitsUntilTheTabShows)
{
    auto& tab = rig.make();
    const auto* groupBefore = tab.getPanel (0)->getTapGroup (0);

    rig.processor.notifyUiReloadListeners();
    EXPECT_TRUE (tab.isLayoutStale());
    EXPECT_EQ (tab.getPanel (0)->getTapGroup (0), groupBefore) << "nothing is rebuilt while hidden";

    show();
    EXPECT_FALSE (tab.isLayoutStale());
    EXPECT_TRUE (tab.isRefreshRunning());
    // The old address says nothing at this point, since a new group may be placed where the old
    // one was.
    EXPECT_NE (tab.getPanel (0)->getTapGroup (0), nullptr);
    EXPECT_EQ (rig.edits, 0);

    tab.setVisible (false);
    EXPECT_FALSE (tab.isRefreshRunning());
}

TEST_F (VortaneTab, AGlobalUnitShowsNoVoiceAndPlaysOnlyJustAfterANote)
{
    auto& tab = rig.make();
    auto& widget = *tab.getWidget (1);
    rig.unit (1).scope = 1;
    // The tick is run by hand, so the test doesn't wait for a timer.
    tab.runRefreshTick();
    EXPECT_FALSE (widget.getEditor()->hasVoiceDisplay());

    // A note from 400 ms ago is already too old to keep a global unit moving.
    rig.processor.getModulationHub().getLastStartedNote().noteOnMillis.store (juce::Time::getMillisecondCounter() - 400);
    tab.runRefreshTick();
    EXPECT_FALSE (widget.isAnimating());
}

//==============================================================================
class VortaneFiles : public VortaneTab
{
protected:
    VortaneFiles() { rig.make(); }

    Panel& panel (int u = 2) { return rig.panel (u); }

    // Takes the place of the system's file dialogs and clipboard: requests collects what was
    // asked, and a dialog stays open until the test calls answer.
    curvepaneltest::ScriptedPlatform platform;
    testsupport::TempFolder folder;
};

TEST (VortaneFileName, UnitNumberThenLocalTime)
{
    // Index 2 is written as 3 in the name. JUCE counts months from 0, so month 4 is May and
    // appears as 05.
    EXPECT_EQ (defaultVortaneFileName (2, juce::Time (2024, 4, 17, 14, 30, 5)), "Fellmoor_C3_20240517_143005.cvc");
}

TEST_F (VortaneFiles, SavesUnderTheChosenNameWithItsExtension)
{
    rig.processor.setLastVortaneDirectory (folder.get());
    // Written directly to the unit, past the widgets, so it counts as no edit; the check at the
    // end relies on that.
    rig.unit (2).beats = 7.0f;

    panel().saveToFile();
    ASSERT_EQ (platform.requests.size(), 1u);
    // A save request carries the suggested file name too, so the folder is its parent.
    EXPECT_EQ (platform.requests[0].startFolder.getParentDirectory(), folder.get());
    EXPECT_TRUE (platform.requests[0].startFolder.getFileName().startsWith ("Fellmoor_C3_"));
    EXPECT_TRUE (platform.requests[0].startFolder.getFileName().endsWith (".cvc"));
    EXPECT_EQ (platform.requests[0].title, "Save Vortane");
    EXPECT_EQ (platform.requests[0].patterns, "*.cvc");

    platform.answer (folder.get().getChildFile ("mine"));
    const auto mine = folder.get().getChildFile ("mine.cvc");
    VortaneData read;
    ASSERT_TRUE (readVortaneFile (mine, read).ok);
    EXPECT_EQ (read.beats, 7.0f);

    // "mine.txt" becomes "mine.cvc", which exists: asked first, replaced on confirming.
    rig.unit (2).beats = 9.0f;
    panel().saveToFile();
    platform.answer (folder.get().getChildFile ("mine.txt"));
    ASSERT_NE (panel().getReplaceDialog(), nullptr);
    EXPECT_TRUE (readVortaneFile (mine, read).ok);
    EXPECT_EQ (read.beats, 7.0f) << "nothing written before the answer";
    panel().getReplaceDialog()->onConfirm();
    ASSERT_TRUE (readVortaneFile (mine, read).ok);
    EXPECT_EQ (read.beats, 9.0f);
    EXPECT_FALSE (folder.get().getChildFile ("mine.txt").exists());

    // The extension compares without case.
    panel().saveToFile();
    platform.answer (folder.get().getChildFile ("upper.CVC"));
    EXPECT_TRUE (folder.get().getChildFile ("upper.CVC").existsAsFile());
    EXPECT_EQ (rig.edits, 0) << "a save changes nothing in the unit";
}

TEST_F (VortaneFiles, DialogsOpenInTheLastFolderOrTheDefaultAndACancelChangesNothing)
{
    const auto other = folder.get().getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (writeVortaneFile (other.getChildFile ("a.cvc"), rig.unit (0), true).ok);

    // Loading from this folder also makes it the last one used, and the next two dialogs have to
    // start in it.
    panel().loadFromFile();
    platform.answer (other.getChildFile ("a.cvc"));
    panel().saveToFile();
    EXPECT_EQ (platform.requests.back().startFolder.getParentDirectory(), other);
    // An empty File is the answer of a cancelled dialog.
    platform.answer (juce::File());
    panel().loadFromFile();
    EXPECT_EQ (platform.requests.back().startFolder, other);
    EXPECT_EQ (platform.requests.back().title, "Load Vortane");
    platform.answer (juce::File());

    // With the last folder gone the dialog falls back to the default one, which is deleted as well
    // to show that it gets created.
    ASSERT_TRUE (other.deleteRecursively());
    const auto defaults = getDefaultVortanePresetsDirectory();
    ASSERT_TRUE (defaults.deleteRecursively());
    panel().loadFromFile();
    EXPECT_EQ (platform.requests.back().startFolder, defaults);
    EXPECT_TRUE (defaults.isDirectory()) << "the default folder is made";
    platform.answer (juce::File());
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (VortaneFiles, ALoadedOrPastedUnitReplacesTheWholeUnitAndRebuildsOnce)
{
    auto& source = rig.unit (0);
    // These values go straight into the unit, so both counts are still 0 when the load begins.
    source.beats = 3.0f;
    source.sync = true;
    source.timeSeconds = 12.5f;
    source.scope = 1;
    source.scale = 1.25f;
    source.staticMode = true;
    ASSERT_TRUE (writeVortaneFile (folder.get().getChildFile ("unit.cvc"), source, true).ok);

    panel (2).loadFromFile();
    platform.answer (folder.get().getChildFile ("unit.cvc"));
    EXPECT_TRUE (rig.unit (2).toValueTree().isEquivalentTo (source.toValueTree()));
    // Several fields changed, yet the unit is replaced as a whole and reported once.
    EXPECT_EQ (rig.edits, 1);
    EXPECT_EQ (rig.routings, 1);
    EXPECT_TRUE (rig.wired<ToggleWidget> (2, "vort_edit_scope_toggle")->getToggleState()) << "the panel shows it";
    EXPECT_EQ (rig.processor.getLastVortaneDirectory(), folder.get());

    // The copy travels as XML text, and pasting it raises both counts from 1 to 2, just as the
    // load raised them from 0 to 1.
    panel (0).copyToClipboard();
    EXPECT_TRUE (platform.clipboard.startsWith ("<?xml"));
    panel (5).pasteFromClipboard();
    EXPECT_TRUE (rig.unit (5).toValueTree().isEquivalentTo (source.toValueTree()));
    EXPECT_EQ (rig.edits, 2);
    EXPECT_EQ (rig.routings, 2);
    EXPECT_NEAR (rig.wired<DialWidget> (5, "vort_edit_scale_dial")->getValue(), 1.25f, 1.0e-6f);
    rig.tab->runRefreshTick();
    EXPECT_TRUE (rig.tab->getWidget (5)->isStaticMode()) << "the static mirror follows with the next tick";
}

TEST_F (VortaneFiles, ForeignFilesAndClipboardTextsChangeNothing)
{
    // The state to compare with at the end, after all the refused files and texts.
    const auto before = rig.unit (2).toValueTree();
    const auto text = folder.get().getChildFile ("text.cvc");
    ASSERT_TRUE (text.replaceWithText ("not a unit"));

    panel().loadFromFile();
    platform.answer (text);
    EXPECT_EQ (rig.edits, 0);
    panel().loadFromFile();
    platform.answer (folder.get()); // a folder
    panel().loadFromFile();
    platform.answer (folder.get().getChildFile ("missing.cvc"));

    // In turn: empty, no XML, XML with another root, XML cut off, and the right root behind a
    // DOCTYPE, which is refused too.
    for (const auto* clip : { "", "plain text", "<CurveEditor/>", "<VortaneData", "<!DOCTYPE x><VortaneData/>" })
    {
        platform.clipboard = clip;
        panel().pasteFromClipboard();
        EXPECT_EQ (rig.edits, 0) << clip;
    }

    EXPECT_TRUE (rig.unit (2).toValueTree().isEquivalentTo (before));
    EXPECT_EQ (rig.edits, 0);
    EXPECT_EQ (rig.routings, 0);
}

TEST_F (VortaneFiles, ClosingTheTabWithADialogOpenWritesNothing)
{
    rig.processor.setLastVortaneDirectory (folder.get());
    panel().saveToFile();
    // The dialog is still open when its panel dies, so the late answer must not reach the panel or
    // write a file.
    rig.tab.reset();
    platform.answer (folder.get().getChildFile ("late.cvc"));
    EXPECT_FALSE (folder.get().getChildFile ("late.cvc").exists());
}
} // namespace vortanetabtest
