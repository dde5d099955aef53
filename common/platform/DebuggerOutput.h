#pragma once

#include <juce_core/juce_core.h>

/** Hands a line to the platform's debugger channel, where it has one apart from standard
    error. Any thread. */
void writeToDebuggerOutput (const juce::String& line);
