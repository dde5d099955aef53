// The editor's hooks into the "Controllers" tab.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/presets/PresetAuditionManager.h"

namespace
{
// A type of its own, so that an editor can tell its callback from another editor's.
struct MarkModifiedOnMappingChange
{
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> editor;
    PresetAuditionManager* manager;

    void operator()() const
    {
        if (editor != nullptr && manager != nullptr)
            manager->markPresetModified();
    }
};
} // namespace

void CorvaneAudioProcessorEditor::connectControllersTab()
{
    auto* tab = dynamic_cast<ControllersTabComponent*> (controllersTab.get());
    if (tab == nullptr)
        return;

    tab->onCurveEdited = [this]
    {
        if (auditionManager != nullptr)
            auditionManager->markPresetModified();
    };

    // Every edit has already stored its curve; this catches anything else before a save. A
    // host may save from its own thread, where the tab's editors must not be read.
    juce::Component::SafePointer<ControllersTabComponent> safeTab (tab);
    stateSaveListenerIds.push_back (audioProcessor.addStateSaveListener ([safeTab]
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        if (auto* t = safeTab.getComponent())
            t->pushAllCurvesToProcessor();
    }));
}

void CorvaneAudioProcessorEditor::connectMidiLearn()
{
    if (auditionManager == nullptr)
        return;

    audioProcessor.getMidiInputs().getMidiLearnManager().onMappingChanged = MarkModifiedOnMappingChange { this, auditionManager.get() };

    // A finished recording is new layer material, as much a change as a turned dial.
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    recordingListenerId = audioProcessor.addLayerRecordingListener ([self] (int, bool recording)
    {
        if (! recording && juce::MessageManager::existsAndIsCurrentThread() && self != nullptr
            && self->auditionManager != nullptr)
            self->auditionManager->markPresetModified();
    });
}

// Another editor of the same processor may have set its own since: that one stays.
void CorvaneAudioProcessorEditor::disconnectMidiLearn()
{
    if (recordingListenerId >= 0)
        audioProcessor.removeLayerRecordingListener (recordingListenerId);
    recordingListenerId = -1;

    auto& callback = audioProcessor.getMidiInputs().getMidiLearnManager().onMappingChanged;
    if (auto* own = callback.target<MarkModifiedOnMappingChange>(); own != nullptr && own->editor == this)
        callback = nullptr;
}
