// The editor's hooks into the "Controllers" tab.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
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
    if (auditionManager != nullptr)
        audioProcessor.getMidiLearnManager().onMappingChanged = MarkModifiedOnMappingChange { this, auditionManager.get() };
}

// Another editor of the same processor may have set its own since: that one stays.
void CorvaneAudioProcessorEditor::disconnectMidiLearn()
{
    auto& callback = audioProcessor.getMidiLearnManager().onMappingChanged;
    if (auto* own = callback.target<MarkModifiedOnMappingChange>(); own != nullptr && own->editor == this)
        callback = nullptr;
}
