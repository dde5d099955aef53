#pragma once

#include <juce_core/juce_core.h>

/** The current form of a parameter id that older versions stored (global pan and width,
    per-layer tune, layer mode and start position, delay note value); every other id comes
    back unchanged. Only prefixes and suffixes are renamed. Pure; any thread. */
juce::String migrateLegacyParameterId (const juce::String& id);
