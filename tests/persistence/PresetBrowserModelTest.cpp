/*
 * Pins the tag rules of PresetBrowserModel: spellings are compared in normalised form, a tag added
 * to a second synonym group leaves the first, and changes reach registered listeners. The tests
 * drive the model through its public calls, then compare the returned sets, the explanation texts
 * and the calls that a RecordingListener has collected. Query tests share a fixture of four tagged
 * presets. The notification tests build their own model and clear the recorded calls between
 * steps, so that a later check counts just its own step.
 */
#include "persistence/PresetBrowserModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Set = std::set<std::string>;

/** Records every callback; an optional action runs inside presetTagsChanged. */
struct RecordingListener : PresetBrowserModel::Listener
{
    void presetTagsChanged (const std::string& presetKey) override
    {
        // The key is recorded before the action runs, so a listener that unregisters itself in the
        // action still shows the call that triggered it.
        presets.push_back (presetKey);
        if (onPresetTags)
            onPresetTags();
    }

    void synonymsChanged (const std::string& groupName) override { groups.push_back (groupName); }

    std::vector<std::string> presets, groups;
    std::function<void()> onPresetTags;
};

/** p1: bright warm, p2: bright, p3: shiny pad, p4: pad. */
class PresetBrowserModelQuery : public ::testing::Test
{
protected:
    PresetBrowserModelQuery()
    {
        // The capital differs from the tag of p2, yet one query for "BRIGHT" must find both
        // presets.
        model.addTag ("p1", "Bright");
        model.addTag ("p1", "warm");
        model.addTag ("p2", "bright");
        model.addTag ("p3", "shiny");
        model.addTag ("p3", "pad");
        model.addTag ("p4", "pad");
    }

    PresetBrowserModel model;
};
} // namespace

TEST (NormaliseTag, TableOfCases)
{
    // Six ASCII whitespace characters are trimmed at the ends, and inner runs of them shrink to
    // one space. The characters @ [ ` { stand directly beside A-Z and a-z in ASCII, so a letter
    // range that is one too wide would alter them. The literal before "ber" is split because b and
    // e are hex digits and would otherwise extend the \x9C escape.
    const struct { const char* input; const char* expected; } cases[] = {
        { "  Warm   Pad\t", "warm pad" },
        { " \t\n\v\f\rlead\r\f\v\n\t ", "lead" },
        { "a\t\n b\r\rc", "a b c" },
        { "ABCXYZ @[`{ 09", "abcxyz @[`{ 09" },
        { "\xC3\x84rger \xC3\x9C" "ber", "\xC3\x84rger \xC3\x9C" "ber" }, // UTF-8 capitals kept
        { "", "" },
        { " \t\n\v\f\r ", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseTag (c.input), c.expected) << "input: " << c.input;
}

TEST (PresetBrowserModel, AddAndRemoveKeepIndexAndNotify)
{
    PresetBrowserModel model;
    RecordingListener listener;
    model.addListener (&listener);

    // A tag that normalises to nothing is not stored and creates no index entry, but the listener
    // is still told, which accounts for the first of the three "p" calls checked below.
    model.addTag ("p", "   ");
    EXPECT_TRUE (model.getPresetTags ("p").empty());
    EXPECT_TRUE (model.getAllTags().empty());

    model.addTag ("p", "Warm Pad");
    EXPECT_EQ (model.getAllTags(), Set { "warm pad" });
    model.removeTag ("p", "warm   pad");
    EXPECT_TRUE (model.getPresetTags ("p").empty());
    EXPECT_EQ (model.getPresetTagMap().count ("p"), 1u); // the entry stays, empty
    EXPECT_TRUE (model.getAllTags().empty());
    EXPECT_EQ (listener.presets, (std::vector<std::string> { "p", "p", "p" }));

    listener.presets.clear();
    model.removePreset ("p"); // no tags: silent
    EXPECT_TRUE (listener.presets.empty());
    EXPECT_EQ (model.getPresetTagMap().count ("p"), 0u);

    // Tag a is shared by q and r while b belongs to q alone. Removing q must therefore drop b from
    // the index but keep a, and it reports q once although two tags went.
    model.addTag ("q", "a");
    model.addTag ("r", "a");
    model.addTag ("q", "b");
    listener.presets.clear();
    model.removePreset ("q");
    EXPECT_EQ (listener.presets, std::vector<std::string> { "q" });
    EXPECT_EQ (model.getAllTags(), Set { "a" });
    EXPECT_EQ (model.filterPresets ({ "a" }, false), Set { "r" });
    // The listener is declared after the model and is destroyed first, so it is unregistered while
    // both still exist.
    model.removeListener (&listener);
}

// The second argument of filterPresets turns synonym expansion on. Tags in the query are joined
// with AND, and the members of an expanded group with OR.
TEST_F (PresetBrowserModelQuery, QueriesAreAndAcrossTagsAndOrWithinAGroup)
{
    EXPECT_TRUE (model.filterPresets ({}, false).empty());
    EXPECT_TRUE (model.filterPresets ({}, true).empty());
    EXPECT_EQ (model.filterPresets ({ "BRIGHT" }, false), (Set { "p1", "p2" }));
    EXPECT_EQ (model.filterPresets ({ "bright", " Warm " }, false), Set { "p1" });
    EXPECT_TRUE (model.filterPresets ({ "bright", "pad" }, false).empty());
    EXPECT_TRUE (model.filterPresets ({ "brig" }, false).empty()); // no prefixes
    // A blank tag is not ignored: it matches no preset, and as the tags are joined with AND the
    // whole result is empty.
    EXPECT_TRUE (model.filterPresets ({ "bright", "  " }, false).empty());
    EXPECT_TRUE (model.filterPresets ({ "bright", "  " }, true).empty());

    // With the group in place "Shiny" stands for bright or shiny, which gives p1, p2 and p3.
    // Adding "pad" intersects that with p3 and p4, so p3 alone remains.
    model.addTagToSynonymGroup ("sheen", "bright");
    model.addTagToSynonymGroup ("sheen", "Shiny");
    EXPECT_EQ (model.filterPresets ({ "Shiny" }, true), (Set { "p1", "p2", "p3" }));
    EXPECT_EQ (model.filterPresets ({ "Shiny" }, false), Set { "p3" });
    EXPECT_EQ (model.filterPresets ({ "shiny", "pad" }, true), Set { "p3" });
    EXPECT_EQ (model.getSynonyms().expandTag (" Lead "), Set { "lead" });
    // A blank tag expands to a set holding the empty string, not to an empty set.
    EXPECT_EQ (model.getSynonyms().expandTag (" "), Set { "" });
}

TEST_F (PresetBrowserModelQuery, ExplainTexts)
{
    EXPECT_EQ (model.explainFilter ({}, true), "No filters applied");
    EXPECT_EQ (model.explainFilter ({ "Lead" }, true), "Filter: \"Lead\"");

    // An expanded group lists its normalised members in sorted order inside parentheses. Where no
    // expansion takes place, the text quotes the tag as the caller typed it, hence "Warm" with its
    // capital when synonyms are off. explainTag, in contrast, prints the normalised tag.
    model.addTagToSynonymGroup ("soft", "mellow");
    model.addTagToSynonymGroup ("soft", "warm");
    EXPECT_EQ (model.explainFilter ({ "Warm", "pad" }, true), "Filter: (\"mellow\" OR \"warm\") AND \"pad\"");
    EXPECT_EQ (model.explainFilter ({ "Warm", "pad" }, false), "Filter: \"Warm\" AND \"pad\"");
    EXPECT_EQ (model.explainTag ("WARM"), "Tag 'warm' is in synonym group: soft");
    EXPECT_EQ (model.explainTag (" Pad "), "Tag 'pad' is not in any synonym group");
}

TEST (PresetBrowserModel, GroupMovesAndRemoval)
{
    PresetBrowserModel model;
    RecordingListener listener;
    model.addListener (&listener);

    model.addTagToSynonymGroup ("first", "bright");
    model.addTagToSynonymGroup ("first", "shiny");
    // Adding the tag to another group moves it. The move is reported for the destination alone:
    // the calls are first, first, second, second, with no third call for "first".
    model.addTagToSynonymGroup ("second", "Bright");
    model.addTagToSynonymGroup ("second", "  "); // nothing, still notifies
    EXPECT_EQ (model.getSynonymGroupMembers ("first"), Set { "shiny" });
    EXPECT_EQ (model.getSynonymGroupMembers ("second"), Set { "bright" });
    EXPECT_EQ (model.explainTag ("BRIGHT"), "Tag 'bright' is in synonym group: second");
    EXPECT_EQ (listener.groups, (std::vector<std::string> { "first", "first", "second", "second" }));

    // Removing a group releases its members, so bright does not fall back to its earlier group.
    model.removeSynonymGroup ("second");
    EXPECT_EQ (model.explainTag ("bright"), "Tag 'bright' is not in any synonym group");
    EXPECT_EQ (model.getSynonymGroupNames(), Set { "first" });

    model.createSynonymGroup ("empty");
    EXPECT_EQ (model.getSynonymGroupNames(), (Set { "empty", "first" }));
    EXPECT_TRUE (model.getSynonymGroupMembers ("empty").empty());

    // Removing from a group the tag is not in keeps its membership elsewhere.
    model.removeTagFromSynonymGroup ("empty", "shiny");
    EXPECT_EQ (model.explainTag ("shiny"), "Tag 'shiny' is in synonym group: first");
    // This takes the last member out of "first", and the group stays listed with no members.
    model.removeTagFromSynonymGroup ("first", "Shiny");
    EXPECT_EQ (model.getSynonymGroupNames(), (Set { "empty", "first" }));
    EXPECT_EQ (model.explainTag ("shiny"), "Tag 'shiny' is not in any synonym group");

    model.addTag ("p", "x");
    // clearTags drops preset tags but leaves both synonym groups, whereas clear below drops the
    // groups too and calls no listener.
    model.clearTags();
    EXPECT_TRUE (model.getAllTags().empty());
    EXPECT_EQ (model.getSynonymGroupNames().size(), 2u);
    listener.groups.clear();
    listener.presets.clear();
    model.clear();
    EXPECT_TRUE (model.getSynonymGroupNames().empty());
    EXPECT_TRUE (listener.groups.empty() && listener.presets.empty());
    model.addTag ("p", "x"); // listeners survive clear
    EXPECT_EQ (listener.presets.size(), 1u);
    model.removeListener (&listener);
}

TEST (PresetBrowserModel, ListenersChangedDuringAPass)
{
    PresetBrowserModel model;
    RecordingListener self, other, added, twice;

    self.onPresetTags = [&] { model.removeListener (&self); };
    other.onPresetTags = [&] { model.addListener (&added); other.onPresetTags = nullptr; };

    // A null listener must be tolerated, since the passes below would otherwise call through it.
    model.addListener (nullptr);
    model.addListener (&self);
    model.addListener (&other);
    model.addListener (&twice);
    // Registering twice counts twice: this listener gets two calls in each pass until it is
    // removed.
    model.addListener (&twice);

    // self unregisters while it is being called, which must not make the pass skip other, the next
    // in line.
    model.addTag ("p", "a");
    EXPECT_EQ (self.presets.size(), 1u);
    EXPECT_EQ (other.presets.size(), 1u);
    EXPECT_EQ (twice.presets.size(), 2u);
    EXPECT_TRUE (added.presets.empty()); // joins from the next pass on

    model.addTag ("p", "b");
    EXPECT_EQ (self.presets.size(), 1u);
    EXPECT_EQ (other.presets.size(), 2u);
    EXPECT_EQ (added.presets.size(), 1u);

    // A listener removed by an earlier one in the same pass is not called.
    other.onPresetTags = [&] { model.removeListener (&twice); model.removeListener (&twice); };
    model.addTag ("p", "c");
    EXPECT_EQ (twice.presets.size(), 4u);
    model.removeListener (&other);
    model.removeListener (&added);
}
