// The preset audition in the editor: the manager, the toolbar's audition strip and the
// callbacks between them and the "Presets" tab.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "persistence/PresetDirectory.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/surround/SharedSurroundTabComponent.h"

void CorvaneAudioProcessorEditor::createAuditionManager()
{
    auditionPresetDirectory = std::make_unique<PresetDirectory>();
    auditionManager = std::make_unique<PresetAuditionManager> (audioProcessor, *auditionPresetDirectory, juce::String());
}

void CorvaneAudioProcessorEditor::connectAuditionManager()
{
    if (toolbar == nullptr)
        return;

    toolbar->setAuditionManager (auditionManager.get());

    toolbar->onRevealAuditionPreset = [this] { revealAuditionedPreset(); };
    toolbar->onAuditionFilterCleared = [this] { clearPresetFilter(); };
    toolbar->onNewPresetCreated = [this] { showCleanPreset(); };
}

void CorvaneAudioProcessorEditor::revealAuditionedPreset()
{
    if (auditionManager == nullptr || ! presetsTabHooks.selectPresetFile)
        return;

    const auto file = auditionManager->getCurrentAuditionFile();
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        presetsTabHooks.selectPresetFile (file);
}

void CorvaneAudioProcessorEditor::clearPresetFilter()
{
    if (presetsTabHooks.clearFilter)
        presetsTabHooks.clearFilter();
}

void CorvaneAudioProcessorEditor::showCleanPreset()
{
    if (presetsTabHooks.markNoPresetLoaded)
        presetsTabHooks.markNoPresetLoaded();

    if (auditionManager != nullptr)
        auditionManager->clearEditingPresetFile();

    if (mainTabs != nullptr && surroundTab != nullptr)
        if (const auto index = findTabIndex ((int) MainTabId::editor); index >= 0)
        {
            mainTabs->setCurrentTabIndex (index);
            if (auto* tab = getSurroundTab())
                tab->selectSurroundDot (false, 0);
        }
}
