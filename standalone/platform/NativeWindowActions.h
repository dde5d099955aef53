#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Restores, raises and focuses the component's top-level native window, if it still has one. */
void bringWindowToFront (juce::Component* component);

/** Minimises the window without asking for the input focus. */
void minimiseWithoutActivation (juce::ResizableWindow& window);
