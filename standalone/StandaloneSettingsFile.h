#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The storage of the program's own settings file: "Fellmoor.settings" (XML, per user,
    case-sensitive keys, written 3 s after a change) in the product's System folder. */
juce::PropertiesFile::Options makeStandaloneSettingsOptions();
