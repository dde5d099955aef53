/*
 * Derives the per-user folder paths as a chain: application data, maker, product, then System or
 * Presets with its subfolders. Each getter extends the one above it, so changing one level moves
 * everything below.
 */
#include "common/ProductFolders.h"

#include "common/platform/UserDataFolder.h"

juce::File getProductDataDirectory()
{
    return getUserApplicationDataFolder()
        .getChildFile (productfolders::makerFolderName)
        .getChildFile (productfolders::productFolderName);
}

juce::File getProductSystemDirectory()
{
    // The same three names are spelled out again in systemFolderRelativePath; a rename has to
    // change both.
    return getProductDataDirectory().getChildFile (productfolders::systemFolderName);
}

juce::File getDefaultPresetsDirectory()
{
    return getProductDataDirectory().getChildFile ("Presets");
}

juce::File getDefaultPluginPresetsDirectory()
{
    return getDefaultPresetsDirectory().getChildFile ("Plugin Presets");
}

juce::File getDefaultLayerPresetsDirectory()
{
    return getDefaultPresetsDirectory().getChildFile ("Layer Presets");
}

juce::File getDefaultVortanePresetsDirectory()
{
    return getDefaultPresetsDirectory().getChildFile ("Vortane Presets");
}

juce::File getDefaultControlCurvePresetsDirectory()
{
    return getDefaultPresetsDirectory().getChildFile ("Control Curve Presets");
}

juce::File getDefaultMidiLearnMappingsDirectory()
{
    return getDefaultPresetsDirectory().getChildFile ("MIDI Learn Mappings");
}

// Hands the folder back so that a getter's result can be wrapped in the call and used at once.
juce::File ensureDirectoryExists (juce::File folder)
{
    folder.createDirectory();
    return folder;
}
