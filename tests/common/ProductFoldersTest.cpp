/*
 * Checks where the product's folders lie, and that asking for them leaves the disk alone. The
 * getters are compared with paths built under a ScopedUserDataFolder, while ensureDirectoryExists,
 * which does create folders, works inside a TempFolder.
 */
#include "common/ProductFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace productfolderstest
{
TEST (ProductFolders, LieUnderTheUserDataFolderAndCreateNothing)
{
    // Has to exist before the getters run, because their results are compared with paths under it.
    testsupport::ScopedUserDataFolder home;
    const auto product = home.get().getChildFile ("TarnwickPlugins").getChildFile ("Fellmoor");

    EXPECT_EQ (getProductDataDirectory(), product);
    EXPECT_EQ (getProductDataDirectory(), getProductDataDirectory());

    const std::pair<juce::File, const char*> folders[] = {
        { getProductSystemDirectory(), "System" },
        { getDefaultPresetsDirectory(), "Presets" },
        { getDefaultPluginPresetsDirectory(), "Presets/Plugin Presets" },
        { getDefaultLayerPresetsDirectory(), "Presets/Layer Presets" },
        { getDefaultVortanePresetsDirectory(), "Presets/Vortane Presets" },
        { getDefaultControlCurvePresetsDirectory(), "Presets/Control Curve Presets" },
        { getDefaultMidiLearnMappingsDirectory(), "Presets/MIDI Learn Mappings" },
    };

    for (const auto& [folder, relative] : folders)
        EXPECT_EQ (folder, product.getChildFile (relative)) << relative;

    // Comes after the getters have run, so one that created its folder would be noticed.
    EXPECT_FALSE (home.get().getChildFile ("TarnwickPlugins").exists());
}

TEST (ProductFolders, EnsureDirectoryExistsCreatesTheWholeChain)
{
    testsupport::TempFolder temp;
    const auto deep = temp["a/b/c"];

    EXPECT_EQ (ensureDirectoryExists (deep), deep);
    EXPECT_TRUE (deep.isDirectory());

    // The file shows whether a second call empties or recreates a folder that is already there.
    deep.getChildFile ("keep.txt").replaceWithText ("kept");
    EXPECT_EQ (ensureDirectoryExists (deep), deep);
    EXPECT_EQ (deep.getChildFile ("keep.txt").loadFileAsString(), "kept");
}
} // namespace
