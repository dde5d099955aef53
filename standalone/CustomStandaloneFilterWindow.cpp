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

CustomStandaloneFilterWindow::EditorKeys::EditorKeys (CustomStandaloneFilterWindow& w) : window (w)
{
    window.addKeyListener (this);
}

CustomStandaloneFilterWindow::EditorKeys::~EditorKeys() { window.removeKeyListener (this); }

KeyListener* CustomStandaloneFilterWindow::EditorKeys::target() const
{
    // With the focus inside the editor the keys have passed it already; with it on anything
    // else (a panel over the editor) they are that one's.
    auto* focused = Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != &window)
        return nullptr;

    auto* processor = window.getAudioProcessor();
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
    if (editor == nullptr || ! window.isParentOf (editor) || ! editor->isShowing())
        return nullptr;
    return dynamic_cast<KeyListener*> (editor);
}

bool CustomStandaloneFilterWindow::EditorKeys::keyPressed (const KeyPress& key, Component*)
{
    auto* editor = target();
    return editor != nullptr && editor->keyPressed (key, dynamic_cast<Component*> (editor));
}

bool CustomStandaloneFilterWindow::EditorKeys::keyStateChanged (bool isKeyDown, Component*)
{
    auto* editor = target();
    return editor != nullptr && editor->keyStateChanged (isKeyDown, dynamic_cast<Component*> (editor));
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
