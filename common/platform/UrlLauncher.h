#pragma once

#include <juce_core/juce_core.h>

/** Opens a web address in the desktop's browser. The address travels as one argument of the
    desktop's opener, never through a shell, so nothing in it can run as a command. Only
    "http://" and "https://" addresses are opened. True when the opener was started. */
bool openUrlInBrowser (const juce::String& url);
