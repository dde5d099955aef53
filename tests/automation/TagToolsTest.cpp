/*
 * Sends the preset.tag, preset.filter and synonym commands as JSON and compares the replies with
 * exact expectations. The model of the base fixture stands behind them, so the tests also fill it
 * directly or read tags and groups back from it. A listener stays registered for the whole of each
 * test and records the notifications in order, which shows when a call tells listeners and when it
 * is silent. Calls build on one another, and the recording is cleared before the refused requests
 * are tried.
 */
#include "automation/PresetToolsTestSupport.h"

#include <string>
#include <vector>

namespace tagtoolstest
{
/** Every notification, as "tags <id>" or "synonyms <name>". */
struct RecordingListener : PresetBrowserModel::Listener
{
    // The prefix keeps the two kinds of notification apart within one list, so their order among
    // each other is recorded as well.
    void presetTagsChanged (const std::string& key) override { calls.push_back ("tags " + key); }
    void synonymsChanged (const std::string& name) override { calls.push_back ("synonyms " + name); }
    std::vector<std::string> calls;
};

struct TagTools : presettoolstestsupport::ToolFixture
{
    TagTools() { model.addListener (&listener); }
    // Unregisters while the listener member still exists; the model is inherited and would
    // otherwise be left with a pointer to a destroyed object.
    ~TagTools() override { model.removeListener (&listener); }

    RecordingListener listener;
};

TEST_F (TagTools, TagsAreStoredAndAnsweredInTheirNormalFormAndEveryCallIsTold)
{
    // The normal form is trimmed, in lower case and with each run of white space made one blank.
    // The \t is left to the JSON parser by the raw string, so the tool receives a real tab
    // character.
    EXPECT_EQ (callText (R"({"command": "preset.tag.add", "preset_id": "/p/Bass.cvp", "tag": "  Warm \t  PAD "})"),
               R"({"success": true, "preset_id": "/p/Bass.cvp", "tag": "warm pad"})");
    EXPECT_EQ (model.getPresetTags ("/p/Bass.cvp"), std::set<std::string> ({ "warm pad" }));

    // Blank only: nothing stored, still told.
    EXPECT_EQ (callText (R"({"command": "preset.tag.add", "preset_id": "/p/Bass.cvp", "tag": "   "})"),
               R"({"success": true, "preset_id": "/p/Bass.cvp", "tag": ""})");
    // This reply is not compared, but the call counts in the notifications below.
    call (R"({"command": "preset.tag.add", "preset_id": "/p/Bass.cvp", "tag": "dark"})");

    // Tags come sorted and not in the order added: dark precedes warm pad. The count of 2 confirms
    // that the blank tag left nothing.
    EXPECT_EQ (callText (R"({"command": "preset.tag.list", "preset_id": "/p/Bass.cvp"})"),
               R"({"success": true, "preset_id": "/p/Bass.cvp", "tags": ["dark", "warm pad"], "count": 2})");
    // An unknown preset gives an empty list and not an error.
    EXPECT_EQ (callText (R"({"command": "preset.tag.list", "preset_id": "nobody"})"),
               R"({"success": true, "preset_id": "nobody", "tags": [], "count": 0})");

    // Removal uses the normal form too, so DARK takes dark away.
    EXPECT_EQ (callText (R"({"command": "preset.tag.remove", "preset_id": "/p/Bass.cvp", "tag": "DARK"})"),
               R"({"success": true, "preset_id": "/p/Bass.cvp", "tag": "dark"})");
    // Removing a tag that the preset lacks succeeds and is still told.
    EXPECT_EQ (callText (R"({"command": "preset.tag.remove", "preset_id": "/p/Bass.cvp", "tag": "never"})"),
               R"({"success": true, "preset_id": "/p/Bass.cvp", "tag": "never"})");
    EXPECT_EQ (model.getPresetTags ("/p/Bass.cvp"), std::set<std::string> ({ "warm pad" }));
    EXPECT_EQ (model.getAllTags(), std::set<std::string> ({ "warm pad" }));

    // Three adds, the blank one included, and two removals make five; listing tells no one.
    EXPECT_EQ (listener.calls, std::vector<std::string> (5, "tags /p/Bass.cvp"));

    // Errors change nothing and tell no one.
    listener.calls.clear();
    // An empty preset_id and a null tag count as missing, whereas the blank tag above was
    // accepted.
    const struct { const char* request; const char* error; } refused[] = {
        { R"({"command": "preset.tag.add", "tag": "x"})", "Missing preset_id" },
        { R"({"command": "preset.tag.add", "preset_id": "", "tag": "x"})", "Missing preset_id" },
        { R"({"command": "preset.tag.add", "preset_id": "p"})", "Missing tag" },
        { R"({"command": "preset.tag.remove", "preset_id": "p", "tag": null})", "Missing tag" },
        { R"({"command": "preset.tag.list"})", "Missing preset_id" },
    };
    for (const auto& r : refused)
        EXPECT_EQ (callText (r.request), errorText (r.error)) << r.request;
    EXPECT_TRUE (listener.calls.empty());
}

TEST_F (TagTools, FiltersAndTheirExplanationsComeFromTheModel)
{
    // Bass carries warm and dark, lead carries warm and pad carries soft. Since warm and soft are
    // synonyms, expansion can reach pad from warm, and bass from soft.
    model.addTag ("bass", "warm");
    model.addTag ("bass", "dark");
    model.addTag ("lead", "warm");
    model.addTag ("pad", "soft");
    model.addTagToSynonymGroup ("Gentle", "warm");
    model.addTagToSynonymGroup ("Gentle", "soft");

    // Tags are joined by AND, and an expanded tag becomes an OR over its group. So soft and dark
    // with expansion finds bass, which has warm in place of soft. No tags at all give no presets,
    // not every preset. The explanation keeps the sent spelling "WARM" although the match ignores
    // case. The delimiter j is needed because some texts contain a bracket followed by a quote,
    // which would end a plain raw string.
    const struct { const char* request; const char* reply; } cases[] = {
        { R"j({"command": "preset.filter", "tags": []})j",
          R"j({"success": true, "presets": [], "count": 0, "explanation": "No filters applied"})j" },
        { R"j({"command": "preset.filter", "tags": ["WARM"]})j",
          R"j({"success": true, "presets": ["bass", "lead"], "count": 2, "explanation": "Filter: \"WARM\""})j" },
        { R"j({"command": "preset.filter", "tags": ["warm", "dark"]})j",
          R"j({"success": true, "presets": ["bass"], "count": 1, "explanation": "Filter: \"warm\" AND \"dark\""})j" },
        { R"j({"command": "preset.filter", "tags": ["warm"], "expand_synonyms": true})j",
          R"j({"success": true, "presets": ["bass", "lead", "pad"], "count": 3, "explanation": "Filter: (\"soft\" OR \"warm\")"})j" },
        { R"j({"command": "preset.filter", "tags": ["soft", "dark"], "expand_synonyms": true})j",
          R"j({"success": true, "presets": ["bass"], "count": 1, "explanation": "Filter: (\"soft\" OR \"warm\") AND \"dark\""})j" },
        { R"j({"command": "preset.filter.explain", "tags": ["soft", "none"], "expand_synonyms": true})j",
          R"j({"success": true, "explanation": "Filter: (\"soft\" OR \"warm\") AND \"none\""})j" },
        { R"j({"command": "preset.filter.explain", "tags": []})j", R"j({"success": true, "explanation": "No filters applied"})j" },
        { R"j({"command": "preset.filter"})j", R"j({"success": false, "error": "Missing or invalid tags array"})j" },
        { R"j({"command": "preset.filter.explain", "tags": "warm"})j", R"j({"success": false, "error": "Missing or invalid tags array"})j" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (callText (c.request), c.reply) << c.request;
}

TEST_F (TagTools, SynonymGroupsMoveEmptyAndKeepTheirCase)
{
    // Adding to a group that does not exist makes it.
    EXPECT_EQ (callText (R"({"command": "synonym.add_tag", "group_name": "Soft", "tag": " Warm "})"),
               R"({"success": true, "group_name": "Soft", "tag": "warm"})");
    EXPECT_EQ (callText (R"({"command": "synonym.explain", "tag": "WARM"})"),
               R"({"success": true, "tag": "warm", "explanation": "Tag 'warm' is in synonym group: Soft"})");

    // A tag is in one group: adding it elsewhere moves it.
    call (R"({"command": "synonym.add_tag", "group_name": "soft", "tag": "warm"})");
    // Group names keep their letter case, unlike tags, so "Soft" and "soft" are two groups.
    EXPECT_EQ (call (R"({"command": "synonym.explain", "tag": "warm"})")["explanation"].toString(),
               "Tag 'warm' is in synonym group: soft");
    // Soft stays listed although its only tag has moved away: losing the last member does not
    // delete a group.
    EXPECT_EQ (callText (R"({"command": "synonym.list"})"), R"({"success": true, "groups": ["Soft", "soft"], "count": 2})");

    // Removing it from a group it is not in changes nothing.
    EXPECT_EQ (callText (R"({"command": "synonym.remove_tag", "group_name": "Soft", "tag": "warm"})"),
               R"({"success": true, "group_name": "Soft", "tag": "warm"})");
    EXPECT_EQ (model.getSynonymGroupMembers ("soft"), std::set<std::string> ({ "warm" }));

    // Creating an existing group empties it.
    EXPECT_EQ (callText (R"({"command": "synonym.create", "group_name": "soft"})"), R"({"success": true, "group_name": "soft"})");
    EXPECT_EQ (call (R"({"command": "synonym.explain", "tag": "warm"})")["explanation"].toString(),
               "Tag 'warm' is not in any synonym group");

    call (R"({"command": "synonym.add_tag", "group_name": "soft", "tag": "mellow"})");
    // The tag is normalised before the removal, so MELLOW finds mellow.
    EXPECT_EQ (callText (R"({"command": "synonym.remove_tag", "group_name": "soft", "tag": "MELLOW"})"),
               R"({"success": true, "group_name": "soft", "tag": "mellow"})");
    EXPECT_TRUE (model.getSynonymGroupMembers ("soft").empty());

    // Removing an unknown group succeeds and is told like a real removal.
    EXPECT_EQ (callText (R"({"command": "synonym.remove", "group_name": "never"})"), R"({"success": true, "group_name": "never"})");
    call (R"({"command": "synonym.remove", "group_name": "Soft"})");
    EXPECT_EQ (callText (R"({"command": "synonym.list"})"), R"({"success": true, "groups": ["soft"], "count": 1})");

    // One entry for each changing command, in order: two adds, a removal without effect, the
    // create, an add and a removal of mellow, then two group removals. Moving warm from Soft to
    // soft told only of the new group. The explain and list calls leave no trace.
    EXPECT_EQ (listener.calls, std::vector<std::string> ({ "synonyms Soft", "synonyms soft", "synonyms Soft", "synonyms soft",
                                                           "synonyms soft", "synonyms soft", "synonyms never",
                                                           "synonyms Soft" }));

    listener.calls.clear();
    // An empty group_name counts as missing, and none of these requests reaches a listener.
    const struct { const char* request; const char* error; } refused[] = {
        { R"({"command": "synonym.create"})", "Missing group_name" },
        { R"({"command": "synonym.remove", "group_name": ""})", "Missing group_name" },
        { R"({"command": "synonym.add_tag", "tag": "x"})", "Missing group_name" },
        { R"({"command": "synonym.add_tag", "group_name": "g"})", "Missing tag" },
        { R"({"command": "synonym.remove_tag", "group_name": "g"})", "Missing tag" },
        { R"({"command": "synonym.explain"})", "Missing tag" },
    };
    for (const auto& r : refused)
        EXPECT_EQ (callText (r.request), errorText (r.error)) << r.request;
    EXPECT_TRUE (listener.calls.empty());
}

} // namespace tagtoolstest
