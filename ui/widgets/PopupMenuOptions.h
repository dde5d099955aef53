#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The options of every context and drop-down menu: the target set, rows 28 px times the
    font scale. */
juce::PopupMenu::Options makePopupMenuOptions (juce::Component* target);
