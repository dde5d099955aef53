/*
 * Tests how preset tags and synonym groups are kept in two YAML files. The fixture gives each test
 * its own temporary folder and an empty PresetBrowserModel; tests fill the model, save it, and
 * compare exact file text or load it into a second model. They also interrupt and block writes to
 * check that the old data survives, with "tags.yaml.bak" as the fallback for loading. Log output
 * is captured, because some failures must be reported and others must stay silent.
 */
#include "persistence/PresetBrowserData.h"

#include "common/ProductFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Set = std::set<std::string>;

// Counts the calls and ignores which preset or group they name. The counts show how often a load
// notifies, including for elements that change nothing.
struct CountingListener : PresetBrowserModel::Listener
{
    void presetTagsChanged (const std::string&) override { ++presetCalls; }
    void synonymsChanged (const std::string&) override { ++groupCalls; }
    int presetCalls = 0, groupCalls = 0;
};

class PresetBrowserDataTest : public ::testing::Test
{
protected:
    std::string folder() const { return temp.get().getFullPathName().toStdString(); }
    juce::File file (const char* name) const { return temp[name]; }

    // Writes without a byte-order mark and with plain "\n" line ends on each platform, so the
    // loader gets the text just as the test spells it.
    void write (const char* name, const char* text) { file (name).replaceWithText (text, false, false, "\n"); }

    // A missing file reads as an empty string, so comparing with real content also proves that the
    // file exists.
    std::string read (const char* name) const { return file (name).loadFileAsString().toStdString(); }

    // Lists files and folders of the top level only, which makes leftover backup or temporary
    // files show up in a comparison.
    Set folderContents() const
    {
        Set names;
        for (const auto& f : temp.get().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.insert (f.getFileName().toStdString());
        return names;
    }

    /** Runs the action and returns what it logged. */
    template <typename Action>
    static std::string logged (Action&& action)
    {
        // The capture has to start before the action and end after it; finish hands over the text
        // gathered in between.
        testsupport::StderrCapture capture;
        action();
        return capture.finish();
    }

    testsupport::TempFolder temp;
    PresetBrowserModel model;
};
} // namespace

TEST_F (PresetBrowserDataTest, SaveWritesExactFilesAndRoundTrips)
{
    model.addTag ("Pad B", "warm");
    model.addTag ("Pad B", "Bright");
    model.addTag ("A lead", "lead");
    model.addTag ("empty", "x");
    model.removeTag ("empty", "x"); // an empty set is left out
    model.addTagToSynonymGroup ("soft", "warm");
    model.addTagToSynonymGroup ("soft", "mellow");
    model.createSynonymGroup ("nothing"); // an empty group is left out
    // Plain YAML would read "null" and "~" as null and "a: b" as a map, so these have to be quoted
    // in the file. The word true may stay unquoted because the loader takes it as text. Each
    // serves as preset name, tag and group name, so keys and list elements are both covered.
    for (const char* special : { "null", "~", "true", "a: b" })
    {
        model.addTag (special, special);
        model.addTagToSynonymGroup (special, std::string ("g ") + special);
    }

    // Neither "one" nor "two" exists yet, so saving has to create the whole path. The folder "one"
    // then shows up in the listing below.
    const auto nested = temp.get().getChildFile ("one/two").getFullPathName().toStdString();
    ASSERT_TRUE (saveBrowserData (nested, model));
    ASSERT_TRUE (saveBrowserData (folder(), model));
    ASSERT_TRUE (saveBrowserData (folder(), model)); // replaces, leaves no backup

    EXPECT_EQ (folderContents(), (Set { "one", "synonyms.yaml", "tags.yaml" }));
    EXPECT_TRUE (juce::File (nested).getChildFile ("tags.yaml").existsAsFile());
    // Names are sorted by character code, which puts capitals before lower case and "~" last. Tags
    // are stored in lower case, so "Bright" appears as "bright", and the text ends without a
    // newline.
    EXPECT_EQ (read ("tags.yaml"),
               "presets:\n"
               "  A lead:\n    - lead\n"
               "  Pad B:\n    - bright\n    - warm\n"
               "  \"a: b\":\n    - \"a: b\"\n"
               "  \"null\":\n    - \"null\"\n"
               "  true:\n    - true\n"
               "  \"~\":\n    - \"~\"");
    EXPECT_EQ (read ("synonyms.yaml"),
               "groups:\n"
               "  \"a: b\":\n    - \"g a: b\"\n"
               "  \"null\":\n    - g null\n"
               "  soft:\n    - mellow\n    - warm\n"
               "  true:\n    - g true\n"
               "  \"~\":\n    - g ~");

    PresetBrowserModel loaded;
    ASSERT_TRUE (loadBrowserData (folder(), loaded));
    // Goes through the original model's map, so "empty", if still in it, must come back as an
    // empty set although the file never names it.
    for (const auto& key : model.getPresetTagMap())
        EXPECT_EQ (loaded.getPresetTags (key.first), key.second) << key.first;
    EXPECT_EQ (loaded.getAllTags(), model.getAllTags());
    EXPECT_EQ (loaded.getSynonymGroupNames(), (Set { "a: b", "null", "soft", "true", "~" }));
    EXPECT_EQ (loaded.getSynonymGroupMembers ("~"), Set { "g ~" });

    // With nothing left to store, the files hold an empty map instead of a bare key, which YAML
    // would read as null.
    PresetBrowserModel emptyModel;
    emptyModel.addTag ("p", "t");
    emptyModel.removeTag ("p", "t");
    ASSERT_TRUE (saveBrowserData (folder(), emptyModel));
    EXPECT_EQ (read ("tags.yaml"), "presets: {}");
    EXPECT_EQ (read ("synonyms.yaml"), "groups: {}");
}

TEST_F (PresetBrowserDataTest, InterruptedSaveLeavesTheOldFileComplete)
{
    model.addTag ("old", "kept");
    ASSERT_TRUE (saveBrowserData (folder(), model));
    const auto before = read ("tags.yaml");

    const auto target = file ("tags.yaml").getFullPathName().toStdString();
    // The callback returning false stands in for an interruption. The write has to report failure,
    // and the new text must not reach the target.
    EXPECT_FALSE (writeFileWithBackup (target, "presets:\n  new:\n    - lost\n", [] { return false; }));
    EXPECT_EQ (read ("tags.yaml"), before);

    PresetBrowserModel next;
    EXPECT_TRUE (loadTags (folder(), next));
    EXPECT_EQ (next.getPresetTags ("old"), Set { "kept" });
    EXPECT_TRUE (next.getPresetTags ("new").empty());

    // A stop between moving the target away and renaming: the backup is read instead.
    ASSERT_TRUE (file ("tags.yaml").moveFileTo (file ("tags.yaml.bak")));
    PresetBrowserModel recovered;
    const auto log = logged ([&] { EXPECT_TRUE (loadTags (folder(), recovered)); });
    EXPECT_EQ (recovered.getPresetTags ("old"), Set { "kept" });
    EXPECT_NE (log.find ("[PresetBrowser]"), std::string::npos);
    EXPECT_NE (log.find ("tags.yaml.bak"), std::string::npos);

    // A target that does not parse also falls back, after logging why.
    write ("tags.yaml", "presets: [unclosed");
    // Relies on the backup from the step above still being there: loading reads it but does not
    // move it back or delete it.
    PresetBrowserModel fromBackup;
    const auto parseLog = logged ([&] { EXPECT_TRUE (loadTags (folder(), fromBackup)); });
    EXPECT_EQ (fromBackup.getPresetTags ("old"), Set { "kept" });
    EXPECT_NE (parseLog.find ("Tags YAML parse failed: "), std::string::npos);
}

TEST_F (PresetBrowserDataTest, LoadingEdgeCases)
{
    CountingListener listener;
    // Added before the listener is attached, so this call is not part of the counts.
    model.addTag ("before", "x");
    model.addListener (&listener);

    // A missing folder: false, the model kept, nothing logged.
    const auto missing = temp.get().getChildFile ("absent").getFullPathName().toStdString();
    EXPECT_EQ (logged ([&] { EXPECT_FALSE (loadBrowserData (missing, model)); }), "");
    EXPECT_EQ (model.getPresetTags ("before"), Set { "x" });

    // No "tags.yaml": cleared, synonyms still loaded, false; one notification per member.
    write ("synonyms.yaml", "groups:\n  shine: [Bright, shiny, '  ']\n  empty: []\n  scalar: x\n  ~: [a]\n");
    EXPECT_EQ (logged ([&] { EXPECT_FALSE (loadBrowserData (folder(), model)); }), "");
    EXPECT_TRUE (model.getPresetTags ("before").empty());
    EXPECT_EQ (model.getSynonymGroupNames(), (Set { "null", "shine" }));
    // The blank element is dropped and the others are stored in lower case. The groups "empty" and
    // "scalar" gain no members and are not listed among the names.
    EXPECT_EQ (model.getSynonymGroupMembers ("shine"), (Set { "bright", "shiny" }));
    // Three elements of "shine", the blank one included, and one of the null key make four calls.
    EXPECT_EQ (listener.groupCalls, 4);

    // An empty map: false for tags without a log line.
    write ("tags.yaml", "{}\n");
    EXPECT_EQ (logged ([&] { EXPECT_FALSE (loadBrowserData (folder(), model)); }), "");

    // Case and spacing fold into one tag; null keys and elements read as "null".
    write ("tags.yaml", "presets:\n  p: [Bright, bright, ' bright ', '   ']\n  ~: [~]\n  q: notalist\n");
    // Starts the count again, so that calls from the earlier loads do not mix with those of the
    // next one.
    listener.presetCalls = 0;
    EXPECT_TRUE (loadBrowserData (folder(), model));
    EXPECT_EQ (model.getPresetTags ("p"), Set { "bright" });
    EXPECT_EQ (model.getPresetTags ("null"), Set { "null" });
    EXPECT_TRUE (model.getPresetTags ("q").empty());
    // The four elements of "p" each notify, even the repeats and the blank one, and the null key
    // adds the fifth. The scalar under "q" gives none.
    EXPECT_EQ (listener.presetCalls, 5);

    // Saving leaves out the group that was an empty sequence.
    ASSERT_TRUE (saveBrowserData (folder(), model));
    EXPECT_EQ (read ("synonyms.yaml").find ("empty"), std::string::npos);

    // A map where a tag belongs: logged, false, the tags read before it stay.
    write ("tags.yaml", "presets:\n  p: [first, {a: 1}, never]\n");
    const auto log = logged ([&] { EXPECT_FALSE (loadBrowserData (folder(), model)); });
    EXPECT_NE (log.find ("[PresetBrowser] ERROR: Tags YAML parse failed: "), std::string::npos) << log;
    // Elements are added as they are read, so "first" is already in the model when the map stops
    // the load, and "never" is not reached.
    EXPECT_EQ (model.getPresetTags ("p"), Set { "first" });

    write ("synonyms.yaml", "groups:\n  g: [[nested]]\n");
    EXPECT_NE (logged ([&] { EXPECT_FALSE (loadSynonyms (folder(), model)); }).find ("Synonyms YAML parse failed: "),
               std::string::npos);
    // The model belongs to the fixture and outlives this local listener, so it must not be left
    // holding a pointer to it.
    model.removeListener (&listener);
}

TEST_F (PresetBrowserDataTest, FailedWritesKeepTheOldFile)
{
    model.addTag ("p", "new");

    // Two obstacles are tried: a folder with content under the backup's name, so the old file
    // cannot be moved there, and one in the place of the target itself. The content matters, since
    // an empty folder could simply be removed.
    for (const char* blocked : { "tags.yaml.bak", "tags.yaml" })
    {
        SCOPED_TRACE (blocked);
        // Starts each round with an empty folder, so that the obstacle of the first round does not
        // affect the second.
        temp.get().deleteRecursively();
        temp.get().createDirectory();
        write ("synonyms.yaml", "groups: {}");

        if (std::string (blocked) == "tags.yaml")
        {
            file ("tags.yaml").createDirectory();
            file ("tags.yaml").getChildFile ("inside").replaceWithText ("old");
        }
        else
        {
            write ("tags.yaml", "presets:\n  p: [old]\n");
            file ("tags.yaml.bak").createDirectory();
            file ("tags.yaml.bak").getChildFile ("inside").replaceWithText ("x");
        }

        const auto log = logged ([&] { EXPECT_FALSE (saveBrowserData (folder(), model)); });
        EXPECT_NE (log.find ("[PresetBrowser] ERROR: "), std::string::npos);

        if (std::string (blocked) == "tags.yaml")
            EXPECT_EQ (file ("tags.yaml").getChildFile ("inside").loadFileAsString(), "old");
        else
            EXPECT_EQ (read ("tags.yaml"), "presets:\n  p: [old]\n");

        EXPECT_EQ (read ("synonyms.yaml"), "groups: {}"); // the second file is still saved
        // No temporary file is left behind; the blocking folder stays where it was.
        Set expected { "synonyms.yaml", "tags.yaml" };
        // For "tags.yaml" this changes nothing, as the name is already in the set. For the backup
        // it makes three expected names.
        expected.insert (blocked);
        EXPECT_EQ (folderContents(), expected);
    }

    // A file where the folder belongs: nothing is written.
    const auto notAFolder = temp.get().getChildFile ("plain");
    notAFolder.replaceWithText ("x");
    // The path runs through a plain file, so the folder "sub" cannot be created and saving has to
    // stop there with a logged error.
    const auto log = logged ([&] { EXPECT_FALSE (saveBrowserData (notAFolder.getChildFile ("sub").getFullPathName().toStdString(), model)); });
    EXPECT_NE (log.find ("Persistence save directory error: "), std::string::npos) << log;
}

TEST (PresetBrowserDataFolder, LiesInTheSystemFolder)
{
    // Has to be in place before the paths are asked for, since they are resolved while it is
    // active.
    testsupport::ScopedUserDataFolder home;
    EXPECT_EQ (getPresetBrowserDataDirectory(),
               getProductDataDirectory().getChildFile ("System/preset-browser").getFullPathName().toStdString());
    // Asking for the path must not create the folder; saving does that when it is needed.
    EXPECT_FALSE (juce::File (getPresetBrowserDataDirectory()).exists());
}
