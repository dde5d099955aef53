#pragma once

/** Keeps the process from stopping for a debugger: a JUCE assertion's debugger break raises
    SIGTRAP, which is ignored from here on. Nothing undoes it. */
void enableAutomationErrorMode();
