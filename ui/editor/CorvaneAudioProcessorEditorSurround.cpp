// The editor's side of the "Editor" tab: its seam, the dot keys, the output indicator and the
// surround controllers' edit and save hooks.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/OverviewTabComponent.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"

std::function<bool()>& CorvaneAudioProcessorEditor::audioOutputQuery()
{
    static std::function<bool()> query;
    return query;
}

SharedSurroundTabComponent* CorvaneAudioProcessorEditor::getSurroundTab() const noexcept
{
    return dynamic_cast<SharedSurroundTabComponent*> (surroundTab.get());
}

void CorvaneAudioProcessorEditor::connectSurroundTab()
{
    auto* tab = getSurroundTab();
    if (tab == nullptr)
        return;

    for (auto* controller : { tab->getMainController(), tab->getDelayRowsController() })
        if (controller != nullptr)
            connectSurroundController (*controller);
}

void CorvaneAudioProcessorEditor::connectSurroundController (SurroundUIController& controller)
{
    controller.onEdited = [this]
    {
        if (auditionManager != nullptr)
            auditionManager->markPresetModified();
    };

    // A speaker or input solo is a preview: the saved state holds the enables from before.
    // A host may save from a thread of its own; the controllers are message-thread objects.
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    auto* target = &controller;
    stateSaveListenerIds.push_back (audioProcessor.addStateSaveListener ([self, target]
    {
        if (self != nullptr && juce::MessageManager::existsAndIsCurrentThread())
            target->flushSpeakerMask();
    }));
}

bool CorvaneAudioProcessorEditor::handleSurroundTabKey (const juce::KeyPress& key)
{
    auto* tab = getSurroundTab();
    if (tab == nullptr || ! tab->isShowing())
        return false;

    return tab->handleDotSelectionKey (key.getKeyCode());
}

void CorvaneAudioProcessorEditor::refreshAudioOutputIndicators()
{
    auto& query = audioOutputQuery();
    if (! query)
        return;

    const bool available = query();
    if (auto* tab = getSurroundTab())
        for (auto* controller : { tab->getMainController(), tab->getDelayRowsController() })
            if (controller != nullptr)
                controller->setAudioDeviceAvailable (available);
    if (auto* dashboard = getOverviewTab())
        if (auto* controller = dashboard->getLayerController())
            controller->setAudioDeviceAvailable (available);
}
