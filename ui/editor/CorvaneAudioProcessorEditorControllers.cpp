// The editor's hooks into the "Controllers" tab.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/presets/PresetAuditionManager.h"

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
