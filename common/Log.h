#pragma once

#include <juce_core/juce_core.h>

/** One-line developer error report: "[context] ERROR: message", or "ERROR: message" without
    a context. Written once to standard error (flushed) and to the debugger channel.
    Any thread; never throws. */
void logError (const juce::String& message, const juce::String& context = {});

/** The exact line logError writes, without its newline. */
juce::String formatErrorLine (const juce::String& message, const juce::String& context);
