/*
 * Checks that a preset library merges two sources of tags: those read from the preset files and
 * those changed in its model. Each test starts from two preset files on disk, builds a library
 * over a separate data folder, edits tags through the model, then rescans, saves or loads and
 * compares tag sets. Entries in memory are keyed by file, while the saved tags file also carries
 * entries under the preset names.
 */
#include "persistence/PresetLibrary.h"

#include "persistence/PresetBrowserData.h"

#include "BarePresetFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace presetlibrarytest
{
using testsupport::ScopedUserDataFolder;
using testsupport::TempFolder;
using Tags = std::set<std::string>;

using barepresetfile::writePreset;

// Counts notifications, so a test can tell one combined change from a series of small ones.
struct Counting : PresetBrowserModel::Listener
{
    int tags = 0, synonyms = 0;
    void presetTagsChanged (const std::string&) override { ++tags; }
    void synonymsChanged (const std::string&) override { ++synonyms; }
};

struct PresetLibraryFiles : testing::Test
{
    PresetLibraryFiles()
    {
        writePreset (bass, "Bass", { "Dark" });
        writePreset (lead, "Lead", { "warm", "solo" });
    }

    std::string key (const juce::File& f) const { return PresetLibrary::keyOf (f); }

    // Members initialise in declaration order, so the scoped home is in place before folder asks
    // for the default preset folder. The constructor body then writes the files before any library
    // scans them.
    ScopedUserDataFolder home;
    TempFolder data;
    juce::File folder = PresetDirectory::getDefaultPresetFolder();
    juce::File bass = folder.getChildFile ("Bass.cvp"), lead = folder.getChildFile ("Lead.cvp");
};

TEST_F (PresetLibraryFiles, ScansKeepTheStoresOwnTagsAndFollowWhatTheFilesChanged)
{
    PresetLibrary library (data.get().getFullPathName().toStdString());
    auto& model = library.getModel();
    // The file says "Dark" and the model answers "dark": tags are compared in lower case.
    EXPECT_EQ (model.getPresetTags (key (bass)), Tags ({ "dark" }));
    EXPECT_EQ (model.getPresetTags (key (lead)), Tags ({ "solo", "warm" }));
    EXPECT_TRUE (model.getPresetTags ("Bass").empty()) << "one entry per preset";

    // The store's own changes survive any number of scans.
    model.addTag (key (bass), "deep");
    model.removeTag (key (lead), "solo");
    model.addTag ("p1", "x");
    library.getDirectory().rescan();
    library.getDirectory().rescan();
    EXPECT_EQ (model.getPresetTags (key (bass)), Tags ({ "dark", "deep" }));
    EXPECT_EQ (model.getPresetTags (key (lead)), Tags ({ "warm" }));
    EXPECT_EQ (model.getPresetTags ("p1"), Tags ({ "x" }));

    // What a file gained or lost since the last scan follows; a file gone takes its entry along.
    writePreset (bass, "Bass", { "bright" });
    ASSERT_TRUE (lead.deleteFile());
    library.getDirectory().rescan();
    // "dark" came from the file and leaves with it, "bright" arrives the same way, and "deep"
    // stays because it was added in the store.
    EXPECT_EQ (model.getPresetTags (key (bass)), Tags ({ "bright", "deep" }));
    // Lead was the last preset tagged "warm", so an empty result shows that its entry went with
    // the file.
    EXPECT_EQ (model.filterPresets ({ "warm" }, false), Tags());
    EXPECT_EQ (model.getPresetTags ("p1"), Tags ({ "x" }));
}

TEST_F (PresetLibraryFiles, TheTagsFileNamesAPresetTwiceAndIsReadAsOneEntry)
{
    const auto dataFolder = data.get().getFullPathName().toStdString();
    {
        PresetLibrary library (dataFolder);
        library.getModel().addTag (key (bass), "deep");
        library.getModel().addTag ("p1", "x");
        library.getModel().addTagToSynonymGroup ("low", "dark");
        ASSERT_TRUE (library.saveBrowserFiles());
    }

    // A bare model reads the file as it stands, without the library folding a preset's two names
    // into one entry.
    PresetBrowserModel written;
    ASSERT_TRUE (loadBrowserData (dataFolder, written));
    EXPECT_EQ (written.getPresetTags (key (bass)), Tags ({ "dark", "deep" }));
    EXPECT_EQ (written.getPresetTags ("Bass"), Tags ({ "dark", "deep" }));
    EXPECT_EQ (written.getPresetTags ("Lead"), written.getPresetTags (key (lead)));
    EXPECT_EQ (written.getPresetTags ("p1"), Tags ({ "x" }));

    PresetLibrary library (dataFolder);
    Counting counting;
    library.getModel().addListener (&counting);
    ASSERT_TRUE (library.loadBrowserFiles());
    EXPECT_EQ (counting.tags, 1) << "one notification for the whole load";
    EXPECT_EQ (counting.synonyms, 1);
    auto& model = library.getModel();
    EXPECT_EQ (model.getPresetTags (key (bass)), Tags ({ "dark", "deep" }));
    EXPECT_TRUE (model.getPresetTags ("Bass").empty());
    EXPECT_EQ (model.getPresetTags ("p1"), Tags ({ "x" }));
    EXPECT_EQ (model.getSynonymGroupMembers ("low"), Tags ({ "dark" }));
    // counting is destroyed before library, so it has to be unregistered while it still exists.
    library.getModel().removeListener (&counting);

    // Without the folder nothing changes.
    PresetLibrary elsewhere (data.get().getChildFile ("missing").getFullPathName().toStdString());
    elsewhere.getModel().addTag ("p2", "y");
    EXPECT_FALSE (elsewhere.loadBrowserFiles());
    EXPECT_EQ (elsewhere.getModel().getPresetTags ("p2"), Tags ({ "y" }));
}

} // namespace presetlibrarytest
