// The editor's hooks into the "Modulators" tab.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/vortane/VortaneTabComponent.h"

// Null when the tab is missing or of another type; the methods below test for it.
VortaneTabComponent* CorvaneAudioProcessorEditor::getVortaneTab() const noexcept
{
    return dynamic_cast<VortaneTabComponent*> (vortaneTab.get());
}

// Without this tab the controllers hook is not set either, as there would be no panels to refresh
// when a curve's source changes.
void CorvaneAudioProcessorEditor::connectVortaneTab()
{
    auto* tab = getVortaneTab();
    if (tab == nullptr)
        return;

    tab->setTintSource (tintState);
    tab->onUnitEdited = [this]
    {
        if (auditionManager != nullptr)
            auditionManager->markPresetModified();
    };

    // A curve's input source names the tap groups' source lists.
    if (auto* controllers = dynamic_cast<ControllersTabComponent*> (controllersTab.get()))
        controllers->onCurveSourcesChanged = [this] { refreshVortanePanels(); };
}

void CorvaneAudioProcessorEditor::refreshVortanePanels()
{
    if (auto* tab = getVortaneTab())
        tab->refreshAllPanels();
}

// Finds the tab by comparing content components, so it does not depend on the order of the main
// tabs. If the tab is not among them, the main tab stays, but the sub tab is still selected.
void CorvaneAudioProcessorEditor::showVortaneForOverviewItem (int index)
{
    auto* tab = getVortaneTab();
    if (mainTabs == nullptr || tab == nullptr)
        return;

    for (int i = 0; i < mainTabs->getNumTabs(); ++i)
    {
        if (mainTabs->getTabContentComponent (i) == tab)
        {
            mainTabs->setCurrentTabIndex (i);
            break;
        }
    }

    // With four sub tabs, 0 to 3 select one; -1 or 4 leaves the current one showing.
    if (auto* subTabs = tab->getSubTabs(); subTabs != nullptr && index >= 0 && index < subTabs->getNumTabs())
        subTabs->setCurrentTabIndex (index);
}
