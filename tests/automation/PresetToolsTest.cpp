/*
 * Sends preset commands as JSON texts and checks the replies together with the files, metadata and
 * model state they leave behind. Tests on the fixture talk to an interface in the same process and
 * prepare files and state directly around the calls. Where a reply is compared as a whole text,
 * the order of its keys and the absence of further keys are checked too. The last test starts the
 * program itself and sends one chain of requests, in which later steps depend on the folder,
 * selection and tags set up by earlier ones.
 */
#include "automation/PresetToolsTestSupport.h"

#include "automation/PresetTools.h"
#include "automation/StandaloneSession.h"
#include "common/ProductFolders.h"

namespace presettoolstest
{
// Adds nothing to the fixture but the suite name. GoogleTest builds a new fixture for each test,
// so folder choices, tags and tabs do not carry over from one test to the next.
struct PresetFileTools : presettoolstestsupport::ToolFixture
{
};

juce::String quoted (const juce::String& text)
{
    // Escapes backslashes and quotes and adds the outer quotes, so a path can be spliced into a
    // request or an expected reply. Keys\Soft, for instance, comes out as "Keys\\Soft".
    return juce::JSON::toString (text);
}

/** Runs the test in a folder of its own, so relative paths land there. */
class ScopedWorkingFolder
{
public:
    // The old folder is read in the initialiser list, before the body switches away from it; the
    // other way round the destructor would return to the temporary folder.
    ScopedWorkingFolder() : previous (juce::File::getCurrentWorkingDirectory()) { temp.get().setAsCurrentWorkingDirectory(); }
    // The body runs before the members are destroyed, so the process has already left the
    // temporary folder when temp goes.
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    juce::File get() const { return temp.get(); }

private:
    testsupport::TempFolder temp;
    juce::File previous;
};

TEST_F (PresetFileTools, SavedFileNamesResolveBelowThePresetFolderWithThePresetExtension)
{
    testsupport::TempFolder elsewhere;
    const auto absolute = elsewhere.get().getChildFile ("Abs").getFullPathName();

    // Each row holds the name sent, the file expected below the preset folder and the name
    // expected in the metadata. Both kinds of slash separate folders, a foreign extension is
    // replaced, and an extension that differs only in case stays as typed. "Bass.old" lands on the
    // Bass.cvp of the first row, so that save also has to replace an existing file. "~Home" is a
    // plain file name, not a home folder.
    const struct { juce::String fileName; juce::String expected; juce::String name; } cases[] = {
        { "Bass", "Bass.cvp", "Bass" },
        { "Pads/Bass", "Pads/Bass.cvp", "Bass" },
        { "Keys\\Soft", "Keys/Soft.cvp", "Soft" },
        { "Bass.old", "Bass.cvp", "Bass" },
        { "Lead.CVP", "Lead.CVP", "Lead" },
        { "./Pads/../Choir", "Choir.cvp", "Choir" },
        { "~Home", "~Home.cvp", "~Home" },
    };

    for (const auto& c : cases)
    {
        const auto expected = folder.getChildFile (c.expected);
        const auto reply = callText ("{\"command\": \"preset.file.save\", \"filename\": " + quoted (c.fileName) + "}");
        EXPECT_EQ (reply, "{\"success\": true, \"path\": " + quoted (expected.getFullPathName()) + "}") << c.fileName;
        EXPECT_TRUE (isPresetFile (expected)) << c.fileName;
        // No name is sent, so the metadata takes the file's stem: "Pads/Bass" gives "Bass",
        // without folder or extension.
        EXPECT_EQ (readPresetMetadata (expected).name, c.name) << c.fileName;
    }

    // An absolute name leaves the preset folder aside but still gets the extension, so ".../Abs"
    // is written as ".../Abs.cvp".
    const auto reply = call ("{\"command\": \"preset.file.save\", \"filename\": " + quoted (absolute) + "}");
    EXPECT_EQ (reply["path"].toString(), absolute + ".cvp");
    EXPECT_TRUE (isPresetFile (juce::File (absolute + ".cvp")));

    EXPECT_EQ (callText ("{\"command\": \"preset.file.save\"}"), errorText ("Missing 'filename' parameter"));
    // An empty name gets the same answer as an absent one.
    EXPECT_EQ (callText ("{\"command\": \"preset.file.save\", \"filename\": \"\"}"), errorText ("Missing 'filename' parameter"));

    // A target that cannot be written: a folder stands where the file would go.
    ASSERT_TRUE (folder.getChildFile ("Taken.cvp").getChildFile ("inside").create().wasOk());
    // The request says "Taken" while the error names the full resolved path with its extension,
    // which shows that the name was resolved before the write failed.
    EXPECT_EQ (callText ("{\"command\": \"preset.file.save\", \"filename\": \"Taken\"}"),
               errorText ("Failed to save preset to: " + folder.getChildFile ("Taken.cvp").getFullPathName()));
}

TEST_F (PresetFileTools, SavedMetadataTakesTheNameAuthorAndTagsAsSent)
{
    // Taken before the save, so it is a lower bound for the creation time in the file.
    const auto before = juce::Time::currentTimeMillis();
    call ("{\"command\": \"preset.file.save\", \"filename\": \"Plain\"}");
    const auto plain = readPresetMetadata (folder.getChildFile ("Plain.cvp"));
    // With no author sent, the login name of the system's user stands in.
    EXPECT_EQ (plain.author, juce::SystemStats::getLogonName());
    EXPECT_TRUE (plain.tags.isEmpty());
    EXPECT_TRUE (plain.notes.isEmpty());
    EXPECT_FALSE (plain.liked);
    EXPECT_GE (plain.created, before);
    // Both times must be the same value on a first save; two separate clock readings could differ
    // by a millisecond and fail here.
    EXPECT_EQ (plain.created, plain.modified);

    // The tags go into the file unchanged: case and spaces stay, near duplicates are not merged,
    // and the number 7 becomes the text "7". The tag store's normal forms do not apply to files.
    call ("{\"command\": \"preset.file.save\", \"filename\": \"File\", \"name\": \"Shown\", \"author\": \"Ann\", "
          "\"tags\": [\"Warm\", \" warm \", 7]}");
    const auto named = readPresetMetadata (folder.getChildFile ("File.cvp"));
    EXPECT_EQ (named.name, "Shown");
    EXPECT_EQ (named.author, "Ann");
    EXPECT_EQ (named.tags, juce::StringArray ({ "Warm", " warm ", "7" }));

    // A text where an array belongs is not taken as a single tag; the file ends up with none.
    call ("{\"command\": \"preset.file.save\", \"filename\": \"Texty\", \"tags\": \"warm\"}");
    EXPECT_TRUE (readPresetMetadata (folder.getChildFile ("Texty.cvp")).tags.isEmpty());

    // Either slash ends the folder part, and only the last extension is cut, so "Pad.v1.cvp" keeps
    // its ".v1".
    EXPECT_EQ (presettools::fileStemOf ("a.b/c\\Pad.v1.cvp"), "Pad.v1");
    // The dot belongs to the folder, so it must not be mistaken for the start of an extension.
    EXPECT_EQ (presettools::fileStemOf ("dir.x/Pad"), "Pad");
}

TEST_F (PresetFileTools, TheFolderToolsMoveTheInterfacesOwnPresetFolder)
{
    const auto initial = call ("{\"command\": \"preset.file.get_directory\"}");
    EXPECT_EQ (initial["path"].toString(), getDefaultPluginPresetsDirectory().getFullPathName());
    EXPECT_TRUE ((bool) initial["is_default"]);

    testsupport::TempFolder temp;
    // Two levels that do not exist yet, so the command has to create the parent as well.
    const auto fresh = temp.get().getChildFile ("new/deeper");
    // The path goes out with a slash at its end and comes back without it.
    EXPECT_EQ (callText ("{\"command\": \"preset.file.set_directory\", \"path\": " + quoted (fresh.getFullPathName() + "/") + "}"),
               "{\"success\": true, \"path\": " + quoted (fresh.getFullPathName()) + "}");
    EXPECT_TRUE (fresh.isDirectory());
    EXPECT_EQ (callText ("{\"command\": \"preset.file.get_directory\"}"),
               "{\"success\": true, \"path\": " + quoted (fresh.getFullPathName()) + ", \"is_default\": false}");

    // Onto a file: refused with the text as sent, and the folder stays.
    const auto file = temp.get().getChildFile ("plain.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_EQ (callText ("{\"command\": \"preset.file.set_directory\", \"path\": " + quoted (file.getFullPathName()) + "}"),
               errorText ("Directory does not exist and could not be created: " + file.getFullPathName()));
    // The refused request must leave the earlier choice in force.
    EXPECT_EQ (call ("{\"command\": \"preset.file.get_directory\"}")["path"].toString(), fresh.getFullPathName());
    EXPECT_EQ (callText ("{\"command\": \"preset.file.set_directory\"}"), errorText ("Missing 'path' parameter"));

    {
        // The block ends the changed working folder before the next requests, so only the relative
        // path in here depends on it.
        ScopedWorkingFolder working;
        const auto reply = call ("{\"command\": \"preset.file.set_directory\", \"path\": \"relative/presets\"}");
        EXPECT_EQ (reply["path"].toString(), working.get().getChildFile ("relative/presets").getFullPathName());
        EXPECT_TRUE (working.get().getChildFile ("relative/presets").isDirectory());
    }

    // Choosing the default folder by its path counts as the default again: is_default goes by
    // where the folder is, not by whether one was ever chosen.
    EXPECT_TRUE ((bool) call ("{\"command\": \"preset.file.set_directory\", \"path\": "
                              + quoted (getDefaultPluginPresetsDirectory().getFullPathName()) + "}")["success"]);
    EXPECT_TRUE ((bool) call ("{\"command\": \"preset.file.get_directory\"}")["is_default"]);
}

TEST_F (PresetFileTools, TheListShowsTheSavedPresetsAndAnEmptyListForAMissingFolder)
{
    testsupport::TempFolder temp;
    const auto library = temp.get().getChildFile ("library");
    // Choosing the folder also creates it, which the direct write of the second preset below
    // relies on.
    call ("{\"command\": \"preset.file.set_directory\", \"path\": " + quoted (library.getFullPathName()) + "}");
    call ("{\"command\": \"preset.file.save\", \"filename\": \"Pads/Bass\", \"author\": \"Ann\", \"tags\": [\"warm\", \"Deep\"]}");
    // Written past the command, because a save through it would fill in the file's stem as the
    // name. This leaves a preset whose stored name is empty.
    writePreset (library, "Unnamed", metadataOf ({}));

    const auto bass = library.getChildFile ("Pads/Bass.cvp");
    const auto unnamed = library.getChildFile ("Unnamed.cvp");
    // The list reaches into subfolders, gives full paths and puts Pads/Bass.cvp before
    // Unnamed.cvp. The preset without a stored name shows its file stem, and missing tags appear
    // as an empty array.
    EXPECT_EQ (callText ("{\"command\": \"preset.file.list\"}"),
               "{\"success\": true, \"presets\": [{\"path\": " + quoted (bass.getFullPathName())
                   + ", \"name\": \"Bass\", \"author\": \"Ann\", \"tags\": [\"warm\", \"Deep\"]}, {\"path\": "
                   + quoted (unnamed.getFullPathName()) + ", \"name\": \"Unnamed\", \"author\": \"\", \"tags\": []}], "
                   "\"count\": 2, \"directory\": " + quoted (library.getFullPathName()) + "}");

    // The list names it by its file; a load answers what the file itself says.
    EXPECT_EQ (call ("{\"command\": \"preset.file.load\", \"filename\": \"Unnamed.cvp\"}")["name"].toString(), "");

    // A chosen folder that went away gives way to the default one, which may be missing too.
    ASSERT_TRUE (library.deleteRecursively());
    // With the default folder gone too, the fallback has nothing to scan. The reply is still a
    // success with a count of 0, and it names the default folder.
    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_EQ (callText ("{\"command\": \"preset.file.list\"}"),
               "{\"success\": true, \"presets\": [], \"count\": 0, \"directory\": " + quoted (folder.getFullPathName()) + "}");
}

TEST_F (PresetFileTools, LoadingWithoutATabReachesOnlyTheProcessor)
{
    // The stored name differs from the file name on purpose, so the reply shows which of them a
    // load reports: "Low" from the metadata, not "Bass".
    auto data = metadataOf ("Low", "Bob");
    const auto bass = writePreset (folder, "Bass", data);
    // A folder that carries the preset extension; a check for mere existence would let it through.
    ASSERT_TRUE (folder.getChildFile ("Folder.cvp").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Broken.cvp").replaceWithText ("not a preset"));

    EXPECT_EQ (callText ("{\"command\": \"preset.file.load\", \"filename\": \"Bass.cvp\"}"),
               "{\"success\": true, \"path\": " + quoted (bass.getFullPathName()) + ", \"name\": \"Low\", \"author\": \"Bob\"}");
    EXPECT_TRUE ((bool) call ("{\"command\": \"preset.file.load\", \"filename\": " + quoted (bass.getFullPathName()) + "}")["success"]);

    // Unlike a save, a load adds no extension: "Bass" is not found although Bass.cvp is there. A
    // folder counts as not found as well, while a file that exists but holds no preset gives the
    // other error.
    const struct { const char* fileName; juce::String error; } failures[] = {
        { "Bass", "Preset file not found: " + folder.getChildFile ("Bass").getFullPathName() },
        { "Folder.cvp", "Preset file not found: " + folder.getChildFile ("Folder.cvp").getFullPathName() },
        { "Broken.cvp", "Failed to load preset from: " + folder.getChildFile ("Broken.cvp").getFullPathName() },
    };
    for (const auto& f : failures)
        EXPECT_EQ (callText ("{\"command\": \"preset.file.load\", \"filename\": " + quoted (f.fileName) + "}"), errorText (f.error))
            << f.fileName;
    EXPECT_EQ (callText ("{\"command\": \"preset.file.load\"}"), errorText ("Missing 'filename' parameter"));
}

TEST_F (PresetFileTools, LoadingWithATabRunsTheBrowsersLoadAndFollowsTheFile)
{
    // Both presets are on disk before the tab is opened, so that its single scan lists them.
    writePreset (folder, "Bass", metadataOf ("Bass"));
    const auto lead = writePreset (folder, "Lead", metadataOf ("Lead"));
    auto& t = openTab();

    // Records the hooks in the order they fire. A load should give "before" and then exactly one
    // of "loaded" or "failed".
    std::vector<juce::String> calls;
    t.onBeforePresetLoad = [&] { calls.push_back ("before"); };
    t.onPresetLoaded = [&] (const juce::File& f) { calls.push_back ("loaded " + f.getFileName()); };
    t.onPresetLoadFailed = [&] { calls.push_back ("failed"); };

    ASSERT_TRUE ((bool) call ("{\"command\": \"preset.file.load\", \"filename\": \"Lead.cvp\"}")["success"]);
    EXPECT_EQ (calls, std::vector<juce::String> ({ "before", "loaded Lead.cvp" }));
    EXPECT_EQ (t.getLoadedPresetFile(), lead);
    // Rows count from 0 and Bass comes first, so Lead is row 1.
    EXPECT_EQ (t.getSelectedRowIndices(), std::vector<int> ({ 1 }));
    EXPECT_EQ (processor.getLastPresetDirectory(), folder);

    // A failed load ends what the before-load hook began and marks nothing.
    calls.clear();
    // Spoils the file after the tab has listed it, so the row is still there and only reading the
    // file can fail.
    ASSERT_TRUE (folder.getChildFile ("Bass.cvp").replaceWithText ("broken"));
    EXPECT_FALSE ((bool) call ("{\"command\": \"preset.file.load\", \"filename\": \"Bass.cvp\"}")["success"]);
    EXPECT_EQ (calls, std::vector<juce::String> ({ "before", "failed" }));
    // The preset loaded earlier stays the loaded one, although the failed attempt came later.
    EXPECT_EQ (t.getLoadedPresetFile(), lead);
}

TEST_F (PresetFileTools, StorageToolsReadAndReplaceTheEditorsDataFolder)
{
    testsupport::TempFolder temp;
    // Sets the string straight on the fixture. The interface works on this same string, so the
    // command reports it here, and set_path changes it in the check further down.
    dataFolder = temp.get().getChildFile ("start").getFullPathName().toStdString();
    EXPECT_EQ (call ("{\"command\": \"preset.storage.get_path\"}")["path"].toString(), juce::String (dataFolder));

    EXPECT_EQ (callText ("{\"command\": \"preset.storage.set_path\"}"), errorText ("Missing path"));
    const auto file = temp.get().getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    // A path that exists must be a folder; the refusal quotes the path.
    EXPECT_EQ (callText ("{\"command\": \"preset.storage.set_path\", \"path\": " + quoted (file.getFullPathName()) + "}"),
               errorText ("Storage path is not a folder: " + file.getFullPathName()));

    // A missing folder is taken: loading fails, saving makes it.
    const auto missing = temp.get().getChildFile ("not/yet");
    // One text serves three checks, since set_path, save and load all answer with the folder in
    // use.
    const auto pathReply = "{\"success\": true, \"path\": " + quoted (missing.getFullPathName()) + "}";
    EXPECT_EQ (callText ("{\"command\": \"preset.storage.set_path\", \"path\": " + quoted (missing.getFullPathName()) + "}"), pathReply);
    EXPECT_EQ (dataFolder, missing.getFullPathName().toStdString());
    EXPECT_EQ (callText ("{\"command\": \"preset.storage.load\"}"), errorText ("Failed to load preset browser data"));

    // One tag and one synonym group, so that each of the two stored files has something to bring
    // back.
    model.addTag ("/p/Bass.cvp", "warm");
    model.addTagToSynonymGroup ("Soft", "warm");
    EXPECT_EQ (callText ("{\"command\": \"preset.storage.save\"}"), pathReply);
    EXPECT_TRUE (missing.getChildFile ("tags.yaml").existsAsFile());
    EXPECT_TRUE (missing.getChildFile ("synonyms.yaml").existsAsFile());

    // Empties the model first; otherwise the checks after the load would pass on what is still in
    // memory.
    model.clear();
    EXPECT_EQ (callText ("{\"command\": \"preset.storage.load\"}"), pathReply);
    EXPECT_EQ (model.getPresetTags ("/p/Bass.cvp"), std::set<std::string> ({ "warm" }));
    EXPECT_EQ (model.getSynonymGroupMembers ("Soft"), std::set<std::string> ({ "warm" }));

    // Declared after temp and therefore destroyed before it, so the working folder is restored
    // first. A relative storage path resolves against this folder.
    ScopedWorkingFolder working;
    EXPECT_EQ (call ("{\"command\": \"preset.storage.set_path\", \"path\": \"data\"}")["path"].toString(),
               working.get().getChildFile ("data").getFullPathName());

    // A folder that cannot be made: a file stands where a parent would be.
    dataFolder = file.getChildFile ("sub").getFullPathName().toStdString();
    // The string was set directly because the failure wanted here is the one in saving: "file" is
    // a text file, so "file/sub" cannot be created.
    EXPECT_EQ (callText ("{\"command\": \"preset.storage.save\"}"), errorText ("Failed to save preset browser data"));
}

TEST (PresetToolsSession, TheProgramSavesListsLoadsSelectsAndTagsPresetsOverItsSocket)
{
    standalonesession::StandaloneSession program;
    // Stops at once if the program did not come up, and prints its error and log, since every
    // later step needs the connection.
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();

    // Wraps texts in a JSON array, the form in which the commands take several tags.
    const auto texts = [] (juce::StringArray items)
    {
        juce::Array<juce::var> array;
        for (const auto& item : items)
            array.add (item);
        return juce::var (array);
    };

    // Two presets in the library the browser shows; a store change makes it list them again.
    ASSERT_TRUE (program.request ("preset.file.save", { { "filename", "Alpha" }, { "tags", texts ({ "Warm" }) } })["success"])
        << program.lastError;
    ASSERT_TRUE (program.request ("preset.file.save", { { "filename", "Bravo" }, { "tags", texts ({ "hall" }) } })["success"]);
    // The group itself is not used later. The request is here for the store change, without which
    // the rows selected next might not be listed yet.
    ASSERT_TRUE (program.request ("synonym.create", { { "group_name", "Refresh" } })["success"]);
    // Index 1 is the second row, Bravo, as the details below confirm. Passing true prints the JSON
    // on one line, so it can be compared with "[1]".
    EXPECT_EQ (juce::JSON::toString (program.request ("preset.select", { { "indices", juce::Array<juce::var> { 1 } } })["selected"], true), "[1]");
    EXPECT_EQ (juce::JSON::toString (program.request ("preset.get_selection")["indices"], true), "[1]");
    EXPECT_EQ (program.request ("preset.get_details")["name"].toString(), "Bravo");

    // A fresh folder, relative to the program's working folder.
    const auto fresh = program.workingFolder().getChildFile ("fresh");
    // The path is resolved by the other process, so it lands in the program's working folder and
    // not in the test's.
    EXPECT_EQ (program.request ("preset.file.set_directory", { { "path", "fresh" } })["path"].toString(), fresh.getFullPathName());
    const auto bass = fresh.getChildFile ("Pads/Bass.cvp");
    const auto saved = program.request ("preset.file.save", { { "filename", "Pads/Bass" }, { "tags", texts ({ "warm", "Deep" }) } });
    EXPECT_EQ (saved["path"].toString(), bass.getFullPathName());
    EXPECT_TRUE (bass.existsAsFile());

    const auto list = program.request ("preset.file.list");
    // Only the new folder is listed, so Alpha and Bravo no longer count. A wrong count ends the
    // test here, before the first entry is read.
    ASSERT_EQ (list["count"], juce::var (1)) << juce::JSON::toString (list);
    EXPECT_EQ (list["presets"][0]["name"].toString(), "Bass");
    EXPECT_EQ (juce::JSON::toString (list["presets"][0]["tags"], true), "[\"warm\", \"Deep\"]");

    // This load goes by file name; get_loaded then has to report the same file, although it was
    // never selected by row.
    ASSERT_TRUE (program.request ("preset.file.load", { { "filename", "Pads/Bass.cvp" } })["success"]);
    const auto loaded = program.request ("preset.get_loaded");
    EXPECT_TRUE ((bool) loaded["has_loaded_preset"]);
    EXPECT_EQ (loaded["path"].toString(), bass.getFullPathName());
    EXPECT_EQ (loaded["name"].toString(), "Bass");

    // The store's normal forms and explanations, over the tags the browser read from the files.
    EXPECT_EQ (program.request ("preset.tag.add", { { "preset_id", "x" }, { "tag", " Big  Room " } })["tag"].toString(), "big room");
    // No request created the group "Low" before; adding a tag to it is enough.
    EXPECT_EQ (program.request ("synonym.add_tag", { { "group_name", "Low" }, { "tag", "WARM " } })["tag"].toString(), "warm");
    program.request ("synonym.add_tag", { { "group_name", "Low" }, { "tag", "deep" } });
    // "Warm" is looked up in its normal form and widened to its group, so it matches presets
    // tagged "deep" or "warm". The Bass file carries "warm" and "Deep" and has to be among the
    // results.
    const auto filtered = program.request ("preset.filter", { { "tags", texts ({ "Warm" }) }, { "expand_synonyms", true } });
    EXPECT_TRUE (filtered["presets"].getArray()->contains (bass.getFullPathName())) << juce::JSON::toString (filtered, true);
    EXPECT_EQ (filtered["explanation"].toString(), "Filter: (\"deep\" OR \"warm\")");
    // Without the expansion the explanation quotes the tags as sent, capital included, and joins
    // them with AND.
    EXPECT_EQ (program.request ("preset.filter.explain", { { "tags", texts ({ "Warm", "x" }) } })["explanation"].toString(),
               "Filter: \"Warm\" AND \"x\"");
    // The question in capitals finds the group because the tag is brought to its normal form
    // first.
    EXPECT_EQ (program.request ("synonym.explain", { { "tag", "DEEP" } })["explanation"].toString(),
               "Tag 'deep' is in synonym group: Low");

    // The reply to quit must still arrive, so the program answers before it goes down.
    EXPECT_EQ (program.request ("quit")["message"].toString(), "Quitting");
    // Compares with a filled optional, so an empty result fails just as a nonzero exit code does.
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}

} // namespace presettoolstest
