#include "standalone/CustomStandaloneFilterWindow.h"

#include <atomic>

namespace juce
{

namespace
{
    std::atomic<bool> closeRequested { false };
}

void CustomStandaloneFilterWindow::resized()
{
    StandaloneFilterWindow::resized();

    // The options menu is not offered: the settings are reached through the editor and the
    // automation pipe.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<TextButton*> (child))
            if (button->getY() < getTitleBarHeight())
                button->setVisible (false);
}

void CustomStandaloneFilterWindow::closeButtonPressed()
{
    bool expected = false;

    if (! closeRequested.compare_exchange_strong (expected, true))
        return;

    // Quitting from inside the window's own event would delete the window under it.
    Timer::callAfterDelay (1, []
    {
        if (auto* app = JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    setVisible (false);
}

bool CustomStandaloneFilterWindow::hasCloseBeenRequested() noexcept { return closeRequested.load(); }
void CustomStandaloneFilterWindow::resetCloseRequestForTests() noexcept { closeRequested.store (false); }

void setPreferredRenderingEngine (Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    const auto engines = peer->getAvailableRenderingEngines();
    const auto index = engines.indexOf ("Direct2D");

    if (index < 0)
        return;

    try
    {
        peer->setCurrentRenderingEngine (index);

        if (peer->getCurrentRenderingEngine() != index)
            peer->setCurrentRenderingEngine (0);
    }
    catch (...)
    {
        peer->setCurrentRenderingEngine (0);
    }
}

} // namespace juce
