// The editor's side of the "Dashboard": its hooks, the jumps to the tabs that edit what it
// shows, and its surround controller's hooks.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/OverviewTabComponent.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"

OverviewTabComponent* CorvaneAudioProcessorEditor::getOverviewTab() const noexcept
{
    return dynamic_cast<OverviewTabComponent*> (overviewTab.get());
}

void CorvaneAudioProcessorEditor::connectOverviewTab()
{
    auto* tab = getOverviewTab();
    if (tab == nullptr)
        return;

    tab->onVortaneDoubleClicked = [this] (int index) { showVortaneForOverviewItem (index); };
    tab->onOverviewItemDoubleClicked = [this] (bool isDelay, int index) { showTabForOverviewItem (isDelay, index); };

    // Also without the Editor tab: the layer thumbnails attach in any case.
    auto* surround = getSurroundTab();
    tab->setDelayController (surround != nullptr ? surround->getDelayRowsController() : nullptr);

    if (auto* controller = tab->getLayerController())
        connectSurroundController (*controller);
}

void CorvaneAudioProcessorEditor::showTabForOverviewItem (bool isDelay, int index)
{
    auto* surround = getSurroundTab();
    const auto position = findTabIndex ((int) MainTabId::editor);
    if (surround == nullptr || position < 0)
        return;

    mainTabs->setCurrentTabIndex (position);
    surround->selectSurroundDot (isDelay, index);
}
