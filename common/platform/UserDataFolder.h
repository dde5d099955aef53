#pragma once

#include <juce_core/juce_core.h>

/** The current user's per-user application-data folder (the roaming folder on Windows,
    $XDG_CONFIG_HOME or ~/.config on Linux). Not created; read afresh on every call. */
juce::File getUserApplicationDataFolder();
