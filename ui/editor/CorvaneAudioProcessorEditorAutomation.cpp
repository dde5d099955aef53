// The editor's automation interface: made after the tabs and the toolbar, which its commands reach.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "automation/CommandInterface.h"
#include "persistence/PresetLibrary.h"

void CorvaneAudioProcessorEditor::createCommandInterface()
{
    if (presetLibrary == nullptr)
        return;

    commandInterface = std::make_unique<CommandInterface> (*this, audioProcessor, presetLibrary->getModel(),
                                                           presetLibrary->getDataFolder(), wireRegistry);

    commandInterface->presetLibrary = presetLibrary.get();
    commandInterface->presetBrowserTab = getPresetBrowserTab();
    commandInterface->auditionManager = auditionManager.get();

    // Posts the reload and returns at once; it does nothing once this editor is gone.
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    commandInterface->reloadCallback = [self]
    {
        if (self != nullptr)
            self->postReloadUiResources();
    };
}
