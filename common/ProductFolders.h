#pragma once

#include <juce_core/juce_core.h>

// Per-user product folders. None of these creates anything; they are computed afresh on
// every call, so a changed environment (tests, a new user) is seen at once. Any thread.

juce::File getProductDataDirectory();
juce::File getProductSystemDirectory();
juce::File getDefaultPresetsDirectory();
juce::File getDefaultPluginPresetsDirectory();
juce::File getDefaultLayerPresetsDirectory();
juce::File getDefaultVortanePresetsDirectory();
juce::File getDefaultControlCurvePresetsDirectory();
juce::File getDefaultMidiLearnMappingsDirectory();

/** Creates the folder and its missing parents; returns it. The outcome is not checked here:
    callers that care look at the folder afterwards. */
juce::File ensureDirectoryExists (juce::File folder);

namespace productfolders
{
    inline constexpr const char* makerFolderName = "TarnwickPlugins";
    inline constexpr const char* productFolderName = "Fellmoor";
    inline constexpr const char* systemFolderName = "System";
    /** The System folder relative to the application-data folder, as properties files take it. */
    inline constexpr const char* systemFolderRelativePath = "TarnwickPlugins/Fellmoor/System";
}
