// The preset audition in the editor: the manager, the toolbar's audition strip and the
// callbacks between them and the "Presets" tab.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "persistence/PresetDirectory.h"
#include "persistence/PresetLibrary.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/surround/SharedSurroundTabComponent.h"

// The model lives inside presetLibrary, so the returned pointer is borrowed and is null while
// there is no library.
PresetBrowserModel* CorvaneAudioProcessorEditor::getPresetBrowserModel() const noexcept
{
    return presetLibrary != nullptr ? &presetLibrary->getModel() : nullptr;
}

// Null both when the tab was not created and when the component is of another type, so callers
// have to test the result.
PresetBrowserTabComponent* CorvaneAudioProcessorEditor::getPresetBrowserTab() const noexcept
{
    return dynamic_cast<PresetBrowserTabComponent*> (presetBrowserTab.get());
}

// Stops early without a browser tab and then leaves auditionManager as it is; the code that uses
// the manager later therefore tests it for null.
void CorvaneAudioProcessorEditor::createAuditionManager()
{
    // The audition list is the browser's list: without the browser there is nothing to step.
    auto* tab = getPresetBrowserTab();
    if (tab == nullptr)
        return;

    auditionManager = std::make_unique<PresetAuditionManager> (audioProcessor, *presetLibrary, juce::String());
    // Both calls need the manager to be in place: matchEditingPresetWithBrowser dereferences it
    // straight away, and the bound callbacks do nothing without it.
    bindPresetsTab (*tab);
    matchEditingPresetWithBrowser (*tab);
}

void CorvaneAudioProcessorEditor::bindPresetsTab (PresetBrowserTabComponent& tab)
{
    // The tab outlives the manager (the destructor resets the manager first): every callback
    // asks for the manager when it runs.
    tab.onBeforePresetLoad = [this]
    {
        if (auditionManager != nullptr)
            auditionManager->suppressModificationForLoad();
    };
    tab.onPresetLoadFailed = [this]
    {
        if (auditionManager != nullptr)
            auditionManager->presetLoadFailed();
    };
    tab.onPresetLoaded = [this] (const juce::File& file)
    {
        if (auditionManager != nullptr)
            auditionManager->presetLoaded (file);
    };
    tab.onPresetSaved = [this] (const juce::File& file)
    {
        if (auditionManager != nullptr)
            auditionManager->presetSaved (file);
    };
    // Runs with the new name after the tab's loaded preset changes its name; an empty name reaches
    // the manager too but does not move the file reference.
    tab.onLoadedPresetNameChanged = [this, loadedIn = &tab] (const juce::String& name)
    {
        if (auditionManager == nullptr)
            return;

        // A rename moves the loaded preset's file away from under the editing reference, which
        // the state carries to a project or the next start: the reference follows the file.
        const auto loaded = loadedIn->getLoadedPresetFile();
        const auto editing = auditionManager->getEditingPresetFile();
        // The reference moves only if its own file is gone while the loaded one exists. Say the
        // reference is A and the preset is renamed to B: A no longer exists, B does, so the
        // reference becomes B. If A is still on disk, another preset was loaded or nothing moved,
        // and the reference stays.
        if (name.isNotEmpty() && loaded.existsAsFile() && editing != juce::File() && ! editing.existsAsFile())
            auditionManager->setEditingPresetFile (loaded);

        auditionManager->setEditingPresetName (name);
    };
    tab.onFilterChanged = [this] (const std::vector<std::string>& tags, const juce::String& text)
    {
        if (auditionManager == nullptr)
            return;
        // The tab hands over UTF-8 in std::string; fromUTF8 keeps tags with non-ASCII letters
        // intact, which the plain char constructor of juce::String does not promise.
        juce::StringArray filterTags;
        for (const auto& tag : tags)
            filterTags.add (juce::String::fromUTF8 (tag.c_str()));
        auditionManager->setFilter (filterTags, text);
    };
    tab.onAuditionRequested = [this] (const juce::File& file)
    {
        if (auditionManager != nullptr)
            auditionManager->auditionFile (file);
    };
    // Asks the manager at the time of the call and answers with an empty File unless an audition
    // is running, so the tab can tell "nothing auditioned" from a real file.
    tab.getAuditionedPresetFile = [this]
    {
        return auditionManager != nullptr && auditionManager->isAuditioning() ? auditionManager->getCurrentAuditionFile()
                                                                               : juce::File();
    };

    // The three hooks hold the tab's bare address, so they may only run while the tab exists. The
    // methods using them test whether a hook is set, not whether the tab is still there.
    auto* target = &tab;
    presetsTabHooks.selectPresetFile = [target] (const juce::File& file) { target->selectPresetFile (file); };
    presetsTabHooks.clearFilter = [target] { target->clearFilters(); };
    presetsTabHooks.markNoPresetLoaded = [target] { target->clearLoadedPreset(); };
}

// Brings the manager and the tab to the same loaded preset and the same filter. It dereferences
// auditionManager without a test, so it has to run after the manager is created.
void CorvaneAudioProcessorEditor::matchEditingPresetWithBrowser (PresetBrowserTabComponent& tab)
{
    auto& manager = *auditionManager;

    // A recovered backup or the host's state knows the preset being edited; otherwise the
    // browser's remembered one is it.
    if (manager.wasRestoredFromBackup() || manager.hasEditingStateFromProcessor())
    {
        // Here the manager's knowledge wins and flows to the tab; in the other branch the tab's
        // flows to the manager. With no name remembered in the browser, neither side changes.
        tab.setLoadedPresetFile (manager.getEditingPresetFile());
    }
    else if (const auto name = tab.getLoadedPresetName(); name.isNotEmpty())
    {
        manager.setEditingPresetName (name);
        manager.setEditingPresetFile (tab.getLoadedPresetFile());
    }

    // onFilterChanged has only just been bound, so the tags and search text the tab already holds
    // are copied over once by hand.
    juce::StringArray tags;
    for (const auto& tag : tab.getSelectedTags())
        tags.add (juce::String::fromUTF8 (tag.c_str()));
    manager.setFilter (tags, tab.getSearchText());
}

// Wires the toolbar to the manager and the tab. The overlay is set before the toolbar test, so the
// tab gets it even in an editor without a toolbar.
void CorvaneAudioProcessorEditor::connectAuditionManager()
{
    if (auto* tab = getPresetBrowserTab())
        tab->setNotificationOverlay (notificationOverlay.get());

    if (toolbar == nullptr)
        return;

    // The tab is looked up when the user saves, not when the hook is set; without a tab the action
    // does nothing.
    toolbar->onSavePreset = [this]
    {
        if (auto* tab = getPresetBrowserTab())
            tab->savePresetWithPrompt (getTopLevelComponent());
    };

    // This may pass null, namely when createAuditionManager found no browser tab.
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
    // A preset deleted since its audition started fails the existence test, and the tab's
    // selection stays where it was.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        presetsTabHooks.selectPresetFile (file);
}

void CorvaneAudioProcessorEditor::clearPresetFilter()
{
    if (presetsTabHooks.clearFilter)
        presetsTabHooks.clearFilter();
}

// Follows the creation of a new preset: the browser forgets its loaded preset, the manager forgets
// the file being edited, and the editor tab comes to the front. Each step has its own test, so a
// missing part does not hold up the others.
void CorvaneAudioProcessorEditor::showCleanPreset()
{
    if (presetsTabHooks.markNoPresetLoaded)
        presetsTabHooks.markNoPresetLoaded();

    if (auditionManager != nullptr)
        auditionManager->clearEditingPresetFile();

    // findTabIndex gives a negative value when the tab is not among the main tabs; then neither
    // the tab nor the dot selection changes.
    if (mainTabs != nullptr && surroundTab != nullptr)
        if (const auto index = findTabIndex ((int) MainTabId::editor); index >= 0)
        {
            mainTabs->setCurrentTabIndex (index);
            // The first argument says whether the dot is a delay, as in showTabForOverviewItem, so
            // this selects the non-delay dot with index 0.
            if (auto* tab = getSurroundTab())
                tab->selectSurroundDot (false, 0);
        }
}
