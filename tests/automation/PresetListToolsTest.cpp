/*
 * Checks the tools that select, describe, rename and delete rows of the preset list, mostly by
 * comparing the whole reply text. A typical test writes its presets first, opens the tab so that
 * they are listed, and then sends JSON commands through call() or callText(). Commands share the
 * tab's state: a selection made by one is what the details and delete commands after it work on.
 * Renames and deletions are also checked on disk, since a reply alone does not show what happened
 * to the files. The multi-row description is tested without a tab, by passing rows straight to
 * describeSelection().
 */
#include "automation/PresetToolsTestSupport.h"

#include "automation/PresetTools.h"
#include "ui/editor/ConfirmationDialog.h"

namespace presetlisttoolstest
{
struct PresetListTools : presettoolstestsupport::ToolFixture
{
    /** Ten presets "P0" .. "P9", listed in that order. */
    void writeTen()
    {
        // Single digits keep alphabetical and numeric order the same, so row n is preset "Pn",
        // which the tests rely on.
        for (int i = 0; i < 10; ++i)
            writePreset (folder, "P" + juce::String (i), metadataOf ("P" + juce::String (i)));
    }

    // The rows come back in ascending order, whatever order the request gave them in.
    std::vector<int> selection() { return tab->getSelectedRowIndices(); }
};

// Builds a list entry in memory; no file is made. Both times get the same value, and 0 stands for
// an unknown time, shown as "-".
PresetFileEntry entryOf (const juce::String& fileName, const juce::String& name, const juce::String& author,
                         const juce::String& notes, juce::StringArray tags, juce::int64 created = 0)
{
    PresetFileEntry e;
    e.file = juce::File ("/presets/" + fileName + ".cvp");
    e.metadata.name = name;
    e.metadata.author = author;
    e.metadata.notes = notes;
    e.metadata.tags = std::move (tags);
    e.metadata.created = created;
    e.metadata.modified = created;
    return e;
}

TEST_F (PresetListTools, EveryToolNeedsTheBrowserTab)
{
    // The tab is deliberately left unopened. One request carries the arguments of all these
    // commands, so a missing tab is the only thing left to complain about.
    for (const auto* command : { "preset.select", "preset.get_selection", "preset.get_details", "preset.get_loaded",
                                 "preset.rename", "preset.delete_selected" })
        EXPECT_EQ (callText ("{\"command\": \"" + juce::String (command) + "\", \"indices\": [0], \"new_name\": \"x\"}"),
                   errorText ("PresetBrowserTabComponent not available"))
            << command;
}

TEST_F (PresetListTools, SelectingRowsKeepsTheRequestOrderAndIgnoresRowsBeyondTheList)
{
    writeTen();
    openTab();

    // The reply repeats the request as it was read, 99 included, while the table holds rows 0 to 9
    // and selects just the two that exist. That is why the second reply has [2, 5] and a count of
    // 2.
    EXPECT_EQ (callText ("{\"command\": \"preset.select\", \"indices\": [5, 2, 99]}"),
               "{\"success\": true, \"selected\": [5, 2, 99]}");
    EXPECT_EQ (callText ("{\"command\": \"preset.get_selection\"}"), "{\"success\": true, \"indices\": [2, 5], \"count\": 2}");

    // Each element is read as an integer; the earlier selection is replaced.
    EXPECT_EQ (callText ("{\"command\": \"preset.select\", \"indices\": [\"7\", 1.9]}"),
               "{\"success\": true, \"selected\": [7, 1]}");
    // The text "7" is read as 7 and 1.9 is cut to 1. The reply keeps the request's order, the
    // table reports its rows sorted.
    EXPECT_EQ (selection(), std::vector<int> ({ 1, 7 }));

    // The details pane follows as it would for a user's selection.
    call ("{\"command\": \"preset.select\", \"indices\": [3]}");
    EXPECT_EQ (call ("{\"command\": \"preset.get_details\"}")["name"].toString(), "P3");

    // An empty array is a valid request that clears the selection, unlike a missing or wrongly
    // typed one.
    EXPECT_EQ (callText ("{\"command\": \"preset.select\", \"indices\": []}"), "{\"success\": true, \"selected\": []}");
    EXPECT_TRUE (selection().empty());

    // Sets a known selection first, to show that the refused requests below leave it untouched.
    call ("{\"command\": \"preset.select\", \"indices\": [4]}");
    for (const auto* bad : { "{\"command\": \"preset.select\"}", "{\"command\": \"preset.select\", \"indices\": 4}",
                             "{\"command\": \"preset.select\", \"indices\": \"4\"}" })
        EXPECT_EQ (callText (bad), errorText ("Missing or invalid 'indices' array")) << bad;
    EXPECT_EQ (selection(), std::vector<int> ({ 4 }));
}

TEST (PresetListDetails, TheDetailsDescribeNoneOneOrSeveralRows)
{
    // Months count from 0 here, so this is 7 January.
    const auto created = juce::Time (2026, 0, 7, 12, 0).toMilliseconds();
    const std::vector<PresetFileEntry> rows = {
        entryOf ("Bass", "Low Bass", "Ann", "deep", { "warm", "dark", "big" }, created),
        entryOf ("Lead", "", "Ann", "bright", { "dark", "warm" }),
        entryOf ("Pad", "Pad", "Bob", "deep", { "warm" }),
    };

    // With several rows, name and times always become the multiple text, judged by the count
    // alone: { 8, 9 } gives "<m>" though neither row exists. Author and notes are kept where the
    // existing rows agree and are empty otherwise, so rows 0 and 1 keep "Ann" but lose their
    // notes. Tags are those shared by all existing rows, sorted: "warm, dark, big" and "dark,
    // warm" give "dark, warm". A single row keeps its tags in stored order.
    const struct { std::vector<int> selected; const char* reply; } cases[] = {
        { {}, R"({"success": true, "selection_count": 0, "name": "", "author": "", "notes": "", "created": "", "modified": "", "tags": []})" },
        { { 0 }, R"({"success": true, "selection_count": 1, "name": "Low Bass", "author": "Ann", "notes": "deep", "created": "7 Jan 2026", "modified": "7 Jan 2026", "tags": ["warm", "dark", "big"]})" },
        // No metadata name: the file's; no times: "-".
        { { 1 }, R"({"success": true, "selection_count": 1, "name": "Lead", "author": "Ann", "notes": "bright", "created": "-", "modified": "-", "tags": ["dark", "warm"]})" },
        { { 7 }, R"({"success": true, "selection_count": 1})" },
        { { 0, 1 }, R"({"success": true, "selection_count": 2, "name": "<m>", "author": "Ann", "notes": "", "created": "<m>", "modified": "<m>", "tags": ["dark", "warm"]})" },
        { { 0, 2 }, R"({"success": true, "selection_count": 2, "name": "<m>", "author": "", "notes": "deep", "created": "<m>", "modified": "<m>", "tags": ["warm"]})" },
        // Rows beyond the list are counted and otherwise skipped.
        { { 1, 8, 9 }, R"({"success": true, "selection_count": 3, "name": "<m>", "author": "Ann", "notes": "bright", "created": "<m>", "modified": "<m>", "tags": ["dark", "warm"]})" },
        { { 8, 9 }, R"({"success": true, "selection_count": 2, "name": "<m>", "author": "", "notes": "", "created": "<m>", "modified": "<m>", "tags": []})" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::JSON::toString (presettools::describeSelection (c.selected, rows, "<m>"), true), c.reply)
            << c.reply;
}

TEST_F (PresetListTools, SeveralSelectedRowsShowTheLocalisedMultipleText)
{
    writeTen();
    openTab();
    call ("{\"command\": \"preset.select\", \"indices\": [0, 1]}");
    const auto details = call ("{\"command\": \"preset.get_details\"}");
    EXPECT_EQ (details["selection_count"], juce::var (2));
    // The wording depends on the language, so it is not fixed here. The text must be non-empty,
    // the same in both fields, and not start with "$".
    EXPECT_TRUE (details["name"].toString().isNotEmpty());
    EXPECT_EQ (details["created"], details["name"]);
    EXPECT_FALSE (details["name"].toString().startsWith ("$"));
}

TEST_F (PresetListTools, TheLoadedPresetIsReportedWhereItIsListed)
{
    writePreset (folder, "Bass", metadataOf ("Bass"));
    // The shown name differs from the file name, so the replies below reveal which of the two is
    // reported.
    const auto lead = writePreset (folder, "Lead", metadataOf ("Lead Shown"));
    auto& t = openTab();

    EXPECT_EQ (callText ("{\"command\": \"preset.get_loaded\"}"),
               "{\"success\": true, \"has_loaded_preset\": false, \"path\": \"\", \"name\": \"\", \"selected_index\": -1}");

    call ("{\"command\": \"preset.file.load\", \"filename\": \"Lead.cvp\"}");
    // Quoted and escaped by the JSON writer, so that the path matches the reply's text whatever
    // characters the temp folder has.
    const auto leadPath = juce::JSON::toString (lead.getFullPathName());
    EXPECT_EQ (callText ("{\"command\": \"preset.get_loaded\"}"),
               "{\"success\": true, \"has_loaded_preset\": true, \"path\": " + leadPath
                   + ", \"name\": \"Lead Shown\", \"selected_index\": 1}");

    // The index is where it is listed, not the selection.
    call ("{\"command\": \"preset.select\", \"indices\": [0]}");
    EXPECT_EQ (call ("{\"command\": \"preset.get_loaded\"}")["selected_index"], juce::var (1));

    // The search hides Lead from the list. It stays loaded and keeps its path and name; only its
    // index becomes -1.
    t.setSearchText ("Bass");
    EXPECT_EQ (callText ("{\"command\": \"preset.get_loaded\"}"),
               "{\"success\": true, \"has_loaded_preset\": true, \"path\": " + leadPath
                   + ", \"name\": \"Lead Shown\", \"selected_index\": -1}");
    t.setSearchText ({});

    // The file is removed behind the browser's back. The path is still reported, but the preset no
    // longer counts as loaded and has no name.
    ASSERT_TRUE (lead.deleteFile());
    EXPECT_EQ (callText ("{\"command\": \"preset.get_loaded\"}"),
               "{\"success\": true, \"has_loaded_preset\": false, \"path\": " + leadPath
                   + ", \"name\": \"\", \"selected_index\": -1}");
}

TEST_F (PresetListTools, RenameAnswersWhatTheBrowserDid)
{
    const auto bass = writePreset (folder, "Bass", metadataOf ("Bass"));
    const auto lead = writePreset (folder, "Lead", metadataOf ("Lead"));
    openTab();

    // No index: row 0.
    EXPECT_EQ (callText ("{\"command\": \"preset.rename\", \"new_name\": \"Alpha\"}"),
               "{\"success\": true, \"index\": 0, \"new_name\": \"Alpha\"}");
    // Row 0 is Bass, the first in alphabetical order. The rename must move the file and also
    // rewrite the name stored inside it.
    const auto alpha = folder.getChildFile ("Alpha.cvp");
    EXPECT_TRUE (isPresetFile (alpha));
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (readPresetMetadata (alpha).name, "Alpha");

    // A name another file has: nothing moves, and the reply says so.
    EXPECT_EQ (callText ("{\"command\": \"preset.rename\", \"index\": 0, \"new_name\": \"Lead\"}"),
               errorText ("Could not rename preset to: Lead"));
    EXPECT_TRUE (isPresetFile (alpha));
    EXPECT_EQ (readPresetMetadata (lead).name, "Lead");

    // Two presets are listed, so index 2 is the first one out of range. Names with a separator
    // could lead out of the folder. "CON" is a reserved device name on Windows, which also drops a
    // trailing dot, so such names are refused on every platform.
    const struct { const char* request; const char* error; } refused[] = {
        { R"({"command": "preset.rename", "index": 0})", "Missing 'new_name' parameter" },
        { R"({"command": "preset.rename", "index": 0, "new_name": ""})", "Missing 'new_name' parameter" },
        { R"({"command": "preset.rename", "index": 2, "new_name": "X"})", "Invalid index" },
        { R"({"command": "preset.rename", "index": -1, "new_name": "X"})", "Invalid index" },
        { R"({"command": "preset.rename", "index": 0, "new_name": "../Out"})", "Invalid 'new_name' parameter" },
        { R"({"command": "preset.rename", "index": 0, "new_name": "a/b"})", "Invalid 'new_name' parameter" },
        { R"({"command": "preset.rename", "index": 0, "new_name": "CON"})", "Invalid 'new_name' parameter" },
        { R"({"command": "preset.rename", "index": 0, "new_name": "x."})", "Invalid 'new_name' parameter" },
    };
    for (const auto& r : refused)
        EXPECT_EQ (callText (r.request), errorText (r.error)) << r.request;

    // Directories are counted too, so a refused name such as "a/b" may not leave a new folder
    // behind either.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
    EXPECT_TRUE (isPresetFile (alpha));
}

TEST_F (PresetListTools, DeleteOnlyOpensTheConfirmation)
{
    writeTen();
    auto& t = openTab();

    // With nothing selected the command must fail without opening a dialog, which the null check
    // below confirms.
    call ("{\"command\": \"preset.select\", \"indices\": []}");
    EXPECT_EQ (callText ("{\"command\": \"preset.delete_selected\"}"), errorText ("No presets selected"));
    EXPECT_EQ (t.getConfirmationDialog(), nullptr);

    call ("{\"command\": \"preset.select\", \"indices\": [3]}");
    EXPECT_EQ (callText ("{\"command\": \"preset.delete_selected\"}"),
               "{\"success\": true, \"count\": 1, \"message\": \"Delete dialog shown for 1 presets\"}");
    EXPECT_NE (t.getConfirmationDialog(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("P3.cvp").existsAsFile());

    // Asked again while the first dialog has not been answered; the count follows the new
    // selection.
    call ("{\"command\": \"preset.select\", \"indices\": [3, 4]}");
    EXPECT_EQ (call ("{\"command\": \"preset.delete_selected\"}")["message"].toString(), "Delete dialog shown for 2 presets");
    // Nobody has confirmed, so all ten files must still be there.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.cvp").size(), 10);
}

TEST_F (PresetListTools, ThePipesFilterCountsEachPresetOnceThroughRenameAndDelete)
{
    const auto bass = writePreset (folder, "Bass", metadataOf ("Bass", {}, { "dark" }));
    const auto lead = writePreset (folder, "Lead", metadataOf ("Lead", {}, { "dark" }));
    auto& t = openTab();

    // Returns the paths the filter finds. The separate count must agree with the list, and
    // comparing whole lists afterwards exposes a preset that appears twice.
    const auto dark = [this]
    {
        const auto reply = call (R"({"command": "preset.filter", "tags": ["dark"]})");
        juce::StringArray paths;
        for (const auto& p : *reply["presets"].getArray())
            paths.add (p.toString());
        EXPECT_EQ ((int) reply["count"], paths.size());
        return paths;
    };
    EXPECT_EQ (dark(), juce::StringArray (bass.getFullPathName(), lead.getFullPathName()));
    // The tags belong to the full path, so the bare name has none of its own. An extra entry under
    // "Bass" would make the filter count that preset twice.
    EXPECT_EQ (call (R"({"command": "preset.tag.list", "preset_id": "Bass"})")["tags"].size(), 0);

    // Row 1 is Lead. Its new name still sorts after Bass, so the expected order of the paths does
    // not change.
    call (R"({"command": "preset.rename", "index": 1, "new_name": "Solo"})");
    const auto solo = folder.getChildFile ("Solo.cvp");
    ASSERT_TRUE (isPresetFile (solo));
    EXPECT_EQ (dark(), juce::StringArray (bass.getFullPathName(), solo.getFullPathName()));

    call (R"({"command": "preset.select", "indices": [0]})");
    call (R"({"command": "preset.delete_selected"})");
    ASSERT_NE (t.getConfirmationDialog(), nullptr);
    // Calls the button's handler directly in place of a click. The deletion is done by the time it
    // returns, so the file can be checked without running the message loop.
    t.getConfirmationDialog()->getConfirmButton().onClick();
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (dark(), juce::StringArray (solo.getFullPathName()));
}

} // namespace presetlisttoolstest
