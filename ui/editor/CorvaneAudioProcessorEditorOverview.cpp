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

namespace
{
/** The first tab bar below the component, depth first. */
juce::TabbedComponent* findSubTabs (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (child))
            return tabs;
        if (auto* found = findSubTabs (*child))
            return found;
    }
    return nullptr;
}
} // namespace

void CorvaneAudioProcessorEditor::showVortaneForOverviewItem (int index)
{
    auto* tab = getTab ((int) MainTabId::modulators);
    const auto position = findTabIndex ((int) MainTabId::modulators);
    if (tab == nullptr || position < 0)
        return;

    mainTabs->setCurrentTabIndex (position);

    // The units' sub-tabs are titled by their number.
    if (auto* subTabs = findSubTabs (*tab))
    {
        const auto names = subTabs->getTabNames();
        const auto wanted = names.indexOf (juce::String (index + 1));
        if (wanted >= 0)
            subTabs->setCurrentTabIndex (wanted);
    }
}
