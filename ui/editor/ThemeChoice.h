#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets the theme parameter to the theme at index (in the resources' theme order) inside one
    change gesture, as a host takes a change from the plug-in only within one: outside it the
    host would keep, and save, the old theme. False, with nothing written, for a negative
    index. Message thread. */
bool writeThemeChoice (juce::AudioProcessorValueTreeState& parameters, int themeIndex);
