/*
 * Runs preset auditioning from the toolbar strip through the audition manager to the processor. A
 * click on the strip makes the manager load a preset file, and the tests read the outcome from the
 * strip's label and from one parameter whose value differs between the presets. The user's own
 * state is set aside when an audition starts and has to come back when it ends, even if the editor
 * was closed in between.
 */
#include "EditorTestSupport.h"

#include "common/ProductFolders.h"
#include "processor/PresetFileIO.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/widgets/ButtonWidget.h"
#include "processor/ProcessorStateStore.h"

#include <gtest/gtest.h>

namespace toolbarauditiontest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;

constexpr const char* tuneId = "fine_tune_1";

// The value is normalised, from 0 to 1, the same scale that setTune() writes.
float tune (CorvaneAudioProcessor& p) { return p.getParameters().getParameter (tuneId)->getValue(); }
void setTune (CorvaneAudioProcessor& p, float v) { p.getParameters().getParameter (tuneId)->setValueNotifyingHost (v); }

// Waits for a running load to end and then for three poll periods, so the manager has compared the
// state again before a test judges whether it is modified.
void settle (PresetAuditionManager& m)
{
    testsupport::pumpMessagesUntil ([&] { return ! m.isLoadingPreset(); }, 2000);
    testsupport::pumpMessagesFor (3 * PresetAuditionManager::modificationPollMs);
}

struct ToolbarAudition : testing::Test
{
    // The members declared below are built before this body runs, so the fresh home is in place
    // when the preset files are written.
    ToolbarAudition()
    {
        tabs.useBuiltIn (MainTabId::presets);
        // Shift reads as not pressed, whatever the keyboard of the machine running the tests says.
        processor.getStateStore().setShiftKeyReader ([] { return false; });
        processor.setToolbarPlayEnabled (false);

        // A separate processor writes the presets, so the one under test keeps its own tuning.
        CorvaneAudioProcessor source;
        source.getStateStore().setShiftKeyReader ([] { return false; });
        source.setToolbarPlayEnabled (false);
        const auto folder = getDefaultPluginPresetsDirectory();
        folder.createDirectory();

        for (auto [name, value] : { std::pair { "Alpha", 0.1f }, std::pair { "Bravo", 0.2f } })
        {
            setTune (source, value);
            EXPECT_TRUE (savePresetFile (folder.getChildFile (juce::String (name) + ".cvp"), source,
                                         makeDefaultPresetMetadata (name)));
        }
    }

    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
};

TEST_F (ToolbarAudition, TheStripStepsShowsAndClosesTheAudition)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    auto* manager = editor->getAuditionManager();
    ASSERT_NE (manager, nullptr);
    ASSERT_EQ (toolbar->getAuditionManager(), manager);
    ASSERT_NE (toolbar->getAuditionNextButton(), nullptr);

    setTune (processor, 0.7f);
    settle (*manager);
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "* Untitled");
    EXPECT_FALSE (toolbar->getAuditionNextButton()->isDisabled());
    EXPECT_TRUE (toolbar->getAuditionFilterButton()->isDisabled());

    // With no audition running, Next starts at the first preset.
    toolbar->getAuditionNextButton()->onClick();
    EXPECT_TRUE (manager->isAuditioning());
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "Alpha");
    EXPECT_TRUE (toolbar->getAuditionCloseButton()->isVisible());

    // Previous on the first of the two presets wraps round to the last one.
    toolbar->getAuditionPreviousButton()->onClick();
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "Bravo");
    EXPECT_NEAR (tune (processor), 0.2f, 1e-4f);

    // A filter that keeps Bravo lights the filter button; clearing it calls the editor's hook.
    int cleared = 0;
    editor->presetsTabHooks.clearFilter = [&] { ++cleared; };
    manager->setFilter ({}, "bra");
    EXPECT_FALSE (toolbar->getAuditionFilterButton()->isDisabled());
    toolbar->getAuditionFilterButton()->onClick();
    EXPECT_FALSE (manager->hasFilter());
    EXPECT_EQ (cleared, 1);
    EXPECT_TRUE (toolbar->getAuditionFilterButton()->isDisabled());

    juce::File revealed;
    editor->presetsTabHooks.selectPresetFile = [&] (const juce::File& f) { revealed = f; };
    toolbar->getAuditionNameButton()->onClick();
    EXPECT_EQ (revealed.getFileName(), "Bravo.cvp");

    // Closing brings back 0.7, the tuning set before the audition, and not Bravo's 0.2. The star
    // returns with it, as that state was unsaved.
    toolbar->getAuditionCloseButton()->onClick();
    settle (*manager);
    EXPECT_FALSE (manager->isAuditioning());
    EXPECT_FALSE (toolbar->getAuditionCloseButton()->isVisible());
    EXPECT_NEAR (tune (processor), 0.7f, 1e-4f);
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "* Untitled");
}

TEST_F (ToolbarAudition, ADoubleClickOnTheNameComparesWithTheSavedPreset)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    auto* manager = editor->getAuditionManager();
    const auto alpha = getDefaultPluginPresetsDirectory().getChildFile ("Alpha.cvp");

    // The order matters: edits are ignored before the load changes the parameters, and the manager
    // learns the file afterwards. The name then starts as Alpha without a star, until setTune()
    // below adds one.
    manager->suppressModificationForLoad();
    ASSERT_TRUE (loadPresetFile (alpha, processor));
    manager->presetLoaded (alpha);
    settle (*manager);
    setTune (processor, 0.9f);
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "* Alpha");

    // The first double click brings the saved 0.1, the second goes back to the edited 0.9.
    toolbar->getAuditionNameButton()->onDoubleClick();
    EXPECT_TRUE (manager->isAuditioning());
    EXPECT_NEAR (tune (processor), 0.1f, 1e-4f);

    toolbar->getAuditionNameButton()->onDoubleClick();
    settle (*manager);
    EXPECT_FALSE (manager->isAuditioning());
    EXPECT_NEAR (tune (processor), 0.9f, 1e-4f);
}

TEST_F (ToolbarAudition, NewPresetEndsAnAuditionFirstAndResetsAtOnceWhenNothingIsModified)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    auto* manager = editor->getAuditionManager();
    int created = 0;
    toolbar->onNewPresetCreated = [&] { ++created; };

    // Gives the reset a name to clear; the test expects it to be empty afterwards.
    manager->setEditingPresetName ("Old");
    toolbar->getAuditionNextButton()->onClick();
    ASSERT_TRUE (manager->isAuditioning());

    toolbar->requestNewPreset();
    EXPECT_FALSE (manager->isAuditioning()) << "the user's own state comes back before the question";
    EXPECT_EQ (toolbar->getNewPresetDialog(), nullptr) << "nothing changed: nothing to ask about";
    settle (*manager);

    EXPECT_EQ (created, 1);
    EXPECT_FALSE (manager->isAuditioning());
    EXPECT_FALSE (manager->getBackupFile().exists());
    EXPECT_EQ (manager->getEditingPresetName(), "");
    // The reset's own parameter changes do not count as edits.
    EXPECT_FALSE (manager->isPresetModified());
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "Untitled");
}

TEST_F (ToolbarAudition, AnEditorClosedDuringAnAuditionIsUndoneByTheNextOne)
{
    setTune (processor, 0.7f);
    juce::File backup;
    {
        auto editor = fixture.openEditor();
        editor->getToolbar()->getAuditionNextButton()->onClick();
        ASSERT_TRUE (editor->getAuditionManager()->isAuditioning());
        // Copied out now, because the manager can no longer be asked for the path once the editor
        // is gone.
        backup = editor->getAuditionManager()->getBackupFile();
        settle (*editor->getAuditionManager());
    }

    ASSERT_TRUE (backup.existsAsFile());
    EXPECT_TRUE (processor.getStateStore().hasHeldState());

    // No messages are pumped before the checks, so the restore has run by the time openEditor()
    // returns. The tuning is the user's 0.7 and not Alpha's 0.1.
    auto editor = fixture.openEditor();
    EXPECT_TRUE (editor->getAuditionManager()->wasRestoredFromBackup());
    EXPECT_NEAR (tune (processor), 0.7f, 1e-4f);
    EXPECT_FALSE (processor.getStateStore().hasHeldState());
    EXPECT_FALSE (backup.exists());
    settle (*editor->getAuditionManager());
}

} // namespace toolbarauditiontest
