#include "standalone/platform/NativeWindowActions.h"

void bringWindowToFront (juce::Component* component)
{
    if (component == nullptr)
        return;

    if (auto* peer = component->getPeer())
    {
        // X11 has no separate "top" and "foreground": one raise with focus does both.
        peer->setMinimised (false);
        peer->toFront (true);
        peer->grabFocus();
    }
}

void minimiseWithoutActivation (juce::ResizableWindow& window)
{
    // The window is mapped without being raised; minimising it then asks for no focus.
    window.setMinimised (true);
}
