/*
 * Checks that the editor's preset browser tab, its toolbar and its PresetAuditionManager act as
 * one over a small library on disk. Selecting a row or loading in the tab reaches the manager,
 * which changes the processor; saves, filters and the loaded mark have to agree on both sides. The
 * fixture writes the library before an editor opens, and tests call open first and then settle
 * after loads and saves, since the manager finishes loading and notices changes through the
 * message loop. Later tests cover MIDI learning as a modification and when New Preset asks for
 * confirmation.
 */
#include "EditorTestSupport.h"

#include "persistence/PresetDirectory.h"
#include "processor/PresetFileIO.h"
#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/widgets/ButtonWidget.h"
#include "processor/ProcessorStateStore.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

namespace editorpresetstest
{
using editortest::ProcessorInFreshHome;

// The one parameter that differs between the library's presets, so its value tells which preset
// the processor is playing.
constexpr const char* tuneId = "fine_tune_1";

float tune (CorvaneAudioProcessor& p) { return p.getParameters().getParameter (tuneId)->getValue(); }

// Waits up to two seconds for the load state to end, then runs messages for three poll periods so
// that the manager's check for modifications can happen. Without it, a check right after a load
// could see a state that is still changing.
void settle (PresetAuditionManager& m)
{
    testsupport::pumpMessagesUntil ([&] { return ! m.isLoadingPreset(); }, 2000);
    testsupport::pumpMessagesFor (3 * PresetAuditionManager::modificationPollMs);
}

/** The editor as the program opens it, over a library of Bass, Lead (tagged warm) and Pad. */
struct EditorPresets : testing::Test
{
    EditorPresets()
    {
        processor.getStateStore().setShiftKeyReader ([] { return false; });
        processor.setToolbarPlayEnabled (false);

        // A second processor writes the files, so the processor under test keeps its own parameter
        // values while the library is made.
        CorvaneAudioProcessor source;
        source.getStateStore().setShiftKeyReader ([] { return false; });
        source.setToolbarPlayEnabled (false);
        folder.createDirectory();

        // Bass is saved with 0.1, Lead with 0.3 and Pad with 0.5. The tests below recognise Lead
        // and Pad by these values.
        float value = 0.1f;
        for (auto* name : { "Bass", "Lead", "Pad" })
        {
            source.getParameters().getParameter (tuneId)->setValueNotifyingHost (value);
            auto metadata = makeDefaultPresetMetadata (name);
            // Lead is the only preset with this tag, so filtering by it must leave exactly one
            // entry.
            if (juce::String (name) == "Lead")
                metadata.tags = { "warm" };
            EXPECT_TRUE (savePresetFile (folder.getChildFile (juce::String (name) + ".cvp"), source, metadata));
            value += 0.2f;
        }
        bass = folder.getChildFile ("Bass.cvp");
        lead = folder.getChildFile ("Lead.cvp");
        pad = folder.getChildFile ("Pad.cvp");
    }

    ~EditorPresets() override
    {
        // The editor has to go before the processor it belongs to. The messages pumped afterwards
        // let work that it posted run while the fixture still exists.
        close();
        testsupport::pumpMessagesFor (5);
    }

    void close()
    {
        // An editor closed mid-audition leaves its backup slot to this processor, which goes
        // with the test: later managers of this test program would number their backups on.
        if (editor != nullptr && editor->getAuditionManager() != nullptr)
            editor->getAuditionManager()->cancelAudition();
        editor.reset();
    }

    PresetBrowserTabComponent& open()
    {
        // Replaces any editor the fixture still holds. Tests that reopen call close first, so that
        // the old editor has cancelled its audition and is gone before the new one is built.
        editor = fixture.openEditor();
        auto* tab = editor->getPresetBrowserTab();
        EXPECT_NE (tab, nullptr);
        return *tab;
    }

    int rowOf (PresetBrowserTabComponent& tab, const juce::File& file) const
    {
        // Searches the rows as currently filtered and sorted, so a result is valid only until the
        // list changes. A file that the filter hides gives -1.
        const auto& rows = tab.getFilteredEntries();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].file == file)
                return (int) i;
        return -1;
    }

    // Order matters here: the fixture is set up before the default preset folder is asked for, and
    // the editor, declared last, is destroyed before the processor.
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    juce::File folder = PresetDirectory::getDefaultPresetFolder();
    juce::File bass, lead, pad;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (EditorPresets, ThePresetsTabIsTheBrowserAndTheAuditionWalksItsList)
{
    auto& tab = open();
    ASSERT_GE (editor->findTabIndex ((int) MainTabId::presets), 0);
    EXPECT_EQ (editor->getMainTabs()->getTabContentComponent (editor->findTabIndex ((int) MainTabId::presets)), &tab);
    ASSERT_NE (editor->getPresetBrowserModel(), nullptr);
    EXPECT_TRUE (tab.isInterfaceBuilt());
    EXPECT_EQ (tab.getFilteredEntries().size(), 3u);

    auto* manager = editor->getAuditionManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (editor->getToolbar()->getAuditionManager(), manager);
    EXPECT_EQ (manager->getPresetCount(), 3);

    // One scanner: a preset the tab's scan finds is in the audition list at once.
    ASSERT_TRUE (bass.copyFileTo (folder.getChildFile ("Bass 2.cvp")));
    // The file was copied in behind the program's back, so a scan is needed. Both counts rise to 4
    // after this one call, with no separate refresh of the manager.
    tab.getPresetDirectory().rescan();
    EXPECT_EQ (manager->getPresetCount(), 4);
    EXPECT_EQ (tab.getAllEntries().size(), 4u);
}

TEST_F (EditorPresets, SelectingARowAuditionsItAndTheToolbarReachesTheBrowser)
{
    auto& tab = open();
    auto& manager = *editor->getAuditionManager();
    auto* table = tab.getPresetTable();
    ASSERT_NE (table, nullptr);

    table->selectRow (rowOf (tab, lead));
    ASSERT_TRUE (manager.isAuditioning());
    EXPECT_EQ (manager.getCurrentAuditionFile(), lead);
    EXPECT_EQ (tab.getAuditionedPresetFile(), lead);
    // 0.3 is the value stored in Lead, so the audition has really changed the processor and not
    // just the names shown.
    EXPECT_NEAR (tune (processor), 0.3f, 1e-4f);
    settle (manager);

    // The auditioned row asks for nothing more; the toolbar's name click shows it again.
    tab.auditionPresetAtRow (rowOf (tab, lead));
    EXPECT_EQ (manager.getCurrentAuditionFile(), lead);
    table->selectRow (rowOf (tab, bass));
    // Leaves no row selected, and the next line starts the audition through the manager instead of
    // the table. The selection checked below can then come only from revealAuditionedPreset.
    table->deselectAllRows();
    manager.auditionFile (lead);
    editor->revealAuditionedPreset();
    EXPECT_EQ (tab.getSelectedRow(), rowOf (tab, lead));

    // The browser's filter is the audition's; the toolbar's filter button clears both.
    tab.toggleFilterTag ("warm");
    EXPECT_EQ (manager.getFilterTags(), juce::StringArray ("warm"));
    EXPECT_EQ (manager.getPresetCount(), 1);
    // The search is added on top of the tag, so the clear that follows has two kinds of filter to
    // remove, in the tab and in the manager.
    tab.setSearchText ("Le");
    EXPECT_EQ (manager.getSearchText(), "Le");
    editor->clearPresetFilter();
    EXPECT_TRUE (tab.getSelectedTags().empty());
    EXPECT_TRUE (tab.getSearchText().isEmpty());
    EXPECT_FALSE (manager.hasFilter());
    EXPECT_EQ (manager.getPresetCount(), 3);

    manager.cancelAudition();
    settle (manager);
    // An empty file stands for no audition, so the browser has dropped its mark together with the
    // manager.
    EXPECT_EQ (tab.getAuditionedPresetFile(), juce::File());
}

TEST_F (EditorPresets, LoadsSavesAndTheLoadedMarkReachTheManager)
{
    auto& tab = open();
    auto& manager = *editor->getAuditionManager();

    tab.markPresetLoaded (pad);
    EXPECT_EQ (manager.getEditingPresetName(), "Pad");

    // The tab announces a load before it starts and reports the file when it is done. The manager
    // stays in its loading state from the first call until the message loop has run, so that the
    // parameter changes of the load itself do not count as edits.
    tab.onBeforePresetLoad();
    EXPECT_TRUE (manager.isLoadingPreset());
    tab.onPresetLoaded (bass);
    EXPECT_EQ (manager.getEditingPresetFile(), bass);
    settle (manager);
    EXPECT_FALSE (manager.isLoadingPreset());

    // A save during an audition keeps what is heard.
    manager.auditionFile (lead);
    ASSERT_TRUE (manager.isAuditioning());
    // Saving under the auditioned file ends the audition and makes Lead the preset being edited,
    // instead of going back to Bass.
    tab.onPresetSaved (lead);
    EXPECT_FALSE (manager.isAuditioning());
    EXPECT_EQ (manager.getEditingPresetFile(), lead);
    settle (manager);

    // A load from the browser's row: the manager takes it; a failed one ends the suppression.
    tab.loadPresetAtRow (rowOf (tab, pad));
    EXPECT_EQ (manager.getEditingPresetFile(), pad);
    EXPECT_EQ (tab.getLoadedPresetFile(), pad);
    EXPECT_NEAR (tune (processor), 0.5f, 1e-4f);
    settle (manager);
    // Overwrites Bass with text that is no preset, so the load of its row has to fail.
    ASSERT_TRUE (bass.replaceWithText ("broken"));
    tab.loadPresetAtRow (rowOf (tab, bass));
    // The loading state is entered before the file is read, so it is still on after the failure.
    // It must end by itself, and Pad must stay the edited preset.
    EXPECT_TRUE (manager.isLoadingPreset());
    settle (manager);
    EXPECT_FALSE (manager.isLoadingPreset());
    EXPECT_EQ (manager.getEditingPresetFile(), pad);

    // The toolbar's save asks over the editor: Pad is loaded, so the overwrite prompt.
    auto* save = editor->getToolbar()->getSavePresetButton();
    ASSERT_NE (save, nullptr);
    // Runs the button's handler directly. The prompt is created by the tab but placed in the
    // editor, which the two parent checks below tell apart.
    save->onClick();
    ASSERT_NE (tab.getConfirmationDialog(), nullptr);
    EXPECT_TRUE (editor->isParentOf (tab.getConfirmationDialog()));
    EXPECT_FALSE (tab.isParentOf (tab.getConfirmationDialog())) << "over the whole editor, not only the tab";
    EXPECT_EQ (tab.getConfirmationDialog()->getMessageLabel().getText(), "Overwrite \"Pad\"?");

    // New Preset on the toolbar: nothing is marked loaded afterwards.
    editor->showCleanPreset();
    EXPECT_EQ (tab.getLoadedPresetFile(), juce::File());
    EXPECT_EQ (manager.getEditingPresetFile(), juce::File());
}

TEST_F (EditorPresets, AtStartTheBrowsersRememberedPresetIsTheOneBeingEdited)
{
    {
        // The first editor exists only to leave a remembered mark on Pad. It is closed again so
        // that the next one has to restore the mark from storage.
        auto& tab = open();
        tab.markPresetLoaded (pad);
        close();
    }

    // A processor without a preset reference of its own: the browser's marker decides.
    processor.setCurrentPreset ({}, {}, false);
    // With the processor's own reference emptied, the new editor has just the browser's mark to go
    // by.
    auto& tab = open();
    auto& manager = *editor->getAuditionManager();
    EXPECT_FALSE (manager.hasEditingStateFromProcessor());
    EXPECT_EQ (tab.getLoadedPresetFile(), pad);
    EXPECT_EQ (manager.getEditingPresetName(), "Pad");
    EXPECT_EQ (manager.getEditingPresetFile(), pad);
    // The restored mark is also written back to the processor, so both now name Pad.
    EXPECT_EQ (processor.getStateStore().getCurrentPreset().file, pad);
    EXPECT_EQ (tab.getSelectedRow(), rowOf (tab, pad));
    EXPECT_FALSE (manager.isAuditioning()) << "the restored selection asks for no audition";
    close();

    // The processor's reference (the host's state) wins over the marker.
    processor.setCurrentPreset ("Lead", lead, true);
    // Pad is still the remembered mark while the processor names Lead, so the two sources disagree
    // and the result shows which one wins. The last argument set above, true, comes back as the
    // modified state.
    auto& again = open();
    EXPECT_TRUE (editor->getAuditionManager()->hasEditingStateFromProcessor());
    EXPECT_EQ (again.getLoadedPresetFile(), lead);
    EXPECT_EQ (editor->getAuditionManager()->getEditingPresetFile(), lead);
    EXPECT_TRUE (editor->getAuditionManager()->isPresetModified());
}

// A learned, unlearned or cleared controller changes what a save holds.
TEST_F (EditorPresets, LearningUnlearningAndClearingAControllerMarkThePresetModified)
{
    open();
    auto* manager = editor->getAuditionManager();
    ASSERT_NE (manager, nullptr);
    settle (*manager);
    auto& learn = processor.getMidiInputs().getMidiLearnManager();

    const auto learnVolume = [&]
    {
        // A failed assertion here leaves the lambda, not the test, so the checks after each call
        // still have to confirm the mapping's effect.
        ASSERT_GE (learn.armParameter ("master_volume"), 0);
        learn.handleControllerChange (7, 0.5f);
        // Handles the controller message at once instead of waiting for it to be delivered. The
        // pump below then waits until controller 7 is mapped.
        learn.handlePendingUpdate();
        testsupport::pumpMessagesUntil ([&] { return learn.getParameterIndexForController (7) >= 0; }, 2000);
    };
    const auto saved = [&] (PresetAuditionManager& m)
    {
        // Takes the current state as saved and reports whether the manager now sees it as
        // unmodified. Each change is measured from such a clean start.
        m.presetSaved (folder.getChildFile ("Saved.cvp"));
        return ! m.isPresetModified();
    };

    // The cases build on each other and must keep this order. The learn step is done before the
    // loop, so its action is empty; unlearn removes that mapping; clear all has to learn it again,
    // and saves once more so that only the clearing can set the modified state.
    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        { "learn", [] {} },
        { "unlearn", [&] { learn.clearAssignment ("master_volume"); } },
        { "clear all", [&] { learnVolume(); ASSERT_TRUE (saved (*manager)); learn.clearAllAssignments(); } },
    };

    ASSERT_TRUE (saved (*manager));
    learnVolume();
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        // Saving in the learn case would wipe out the very change it is meant to observe.
        if (juce::String (c.change) != "learn")
            ASSERT_TRUE (saved (*manager));
        c.make();
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return manager->isPresetModified(); }, 2000));
    }

    // A second editor's callback outlives the first editor.
    auto second = fixture.openEditor();
    auto* secondManager = second->getAuditionManager();
    ASSERT_NE (secondManager, nullptr);
    settle (*secondManager);
    // Closes the first editor while the second is open. Its teardown must not take away the
    // mapping callback that the second one has installed, or the learn below would go unnoticed.
    close();
    ASSERT_TRUE (saved (*secondManager));
    learnVolume();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return secondManager->isPresetModified(); }, 2000));
    second.reset();
    EXPECT_FALSE ((bool) learn.onMappingChanged) << "the editor that set it cleared it";
}
// New Preset asks only when something changed since the start, a load or a save.
TEST_F (EditorPresets, NewPresetAsksOnlyAfterAChange)
{
    open();
    // The test sends mouse events through the native window's peer, which the editor has only once
    // it is on the desktop. It must also be showing before the first press.
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->isShowing(); }, 2000));
    auto* manager = editor->getAuditionManager();
    auto* toolbar = editor->getToolbar();
    ASSERT_TRUE (manager != nullptr && toolbar != nullptr && toolbar->getNewPresetButton() != nullptr);
    settle (*manager);

    auto* button = toolbar->getNewPresetButton();
    // Clicks New Preset with simulated mouse events and returns whether the confirmation opened.
    // If it did, the dialog is cancelled, so the change stays in place. If it did not, the click
    // has already carried out New Preset.
    const auto pressNew = [&]
    {
        // The peer expects positions relative to the editor, so the button's centre is converted
        // from the button's own coordinates.
        const auto p = editor->getLocalArea (button, button->getLocalBounds()).getCentre().toFloat();
        const auto t = juce::Time::currentTimeMillis();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        auto* peer = editor->getPeer();
        peer->handleMouseEvent (source, p, {}, juce::MouseInputSource::defaultPressure, 0.0f, t);
        peer->handleMouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, t + 1);
        peer->handleMouseEvent (source, p, {}, juce::MouseInputSource::defaultPressure, 0.0f, t + 5);
        // Moves the pointer 300 pixels below the button so that it does not rest there between
        // presses. The time stamps are computed from one start time, so their spacing does not
        // depend on how fast the test runs.
        peer->handleMouseEvent (source, p + juce::Point<float> (0.0f, 300.0f), {}, juce::MouseInputSource::defaultPressure, 0.0f, t + 600);
        const auto asked = toolbar->isNewPresetConfirmationOpen();
        if (asked)
        {
            auto* dialog = toolbar->getNewPresetDialog();
            dialog->dismiss();
            dialog->onCancel();
        }
        settle (*manager);
        return asked;
    };

    EXPECT_FALSE (pressNew()) << "nothing changed since the start";
    // The first press carried out New Preset, which itself sets parameters. This second press
    // shows that those changes are not taken for the user's.
    EXPECT_FALSE (pressNew()) << "nothing changed since the last New Preset";

    auto& learn = processor.getMidiInputs().getMidiLearnManager();
    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        { "a parameter", [&] { processor.getParameters().getParameter (tuneId)->setValueNotifyingHost (0.9f); } },
        { "a learn mapping", [&]
          {
              learn.armParameter ("master_volume");
              learn.handleControllerChange (7, 0.5f);
              // Here the queued controller change is delivered by the message loop, without the
              // direct call that the learning test uses.
              testsupport::pumpMessagesUntil ([&] { return learn.getParameterIndexForController (7) >= 0; }, 2000);
          } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        // Sets a clean state before each case, because the previous case cancelled its dialog and
        // left its change in place.
        manager->presetSaved (folder.getChildFile ("Saved.cvp"));
        settle (*manager);
        ASSERT_FALSE (pressNew()) << "nothing changed since the save";
        // The change comes after the unprompted press above, which would otherwise have started a
        // new preset and discarded it.
        c.make();
        settle (*manager);
        EXPECT_TRUE (pressNew());
    }
    // Takes the native window down while the editor is still whole, before the fixture destroys
    // it.
    editor->removeFromDesktop();
}
} // namespace editorpresetstest
