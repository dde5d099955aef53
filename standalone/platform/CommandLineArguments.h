#pragma once

#include <juce_core/juce_core.h>

/** Keeps the process's arguments, without argument 0, for every later parse. Called once by
    main before anything else. */
void storeCommandLineArguments (int argc, const char* const* argv);

/** The arguments stored by main, decoded as UTF-8; empty when none were stored. */
juce::StringArray getCommandLineArguments();
