/*
 * Drives the tag_filter commands against the preset browser of a real editor. Four small presets
 * are written to disk, the editor opens on them, and requests go through its command interface as
 * JSON. The tests then compare the reply with what the browser shows: tag buttons, chips, the
 * toggle, the match count and the filter tags of the audition manager. A chip's removal answers
 * only after further messages, so the fixture waits for replies by pumping the message loop. A
 * last test runs the same commands on an interface that has no browser.
 */
#include "automation/CommandInterface.h"
#include "automation/TagFilterTools.h"
#include "persistence/PresetBrowserModel.h"
#include "persistence/PresetDirectory.h"
#include "persistence/PresetFile.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/presets/TagComponents.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/ToggleWidget.h"

#include "automation/PipeTestSupport.h"
#include "support/MessagePump.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace tagfiltertoolstest
{
// Writes one preset file: header and metadata first, then an empty state. A failed ASSERT_TRUE
// returns from this function only, so the test is marked as failed but its caller carries on.
void writePreset (const juce::File& folder, const juce::String& name, const juce::StringArray& tags)
{
    PresetMetadata metadata;
    metadata.name = name;
    metadata.tags = tags;

    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".cvp");
    // A FileOutputStream starts at the end of an existing file, so the name must be new in the
    // folder or the old content stays in front.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (presetfile::writeHeaderAndMetadata (out, metadata));
    ASSERT_TRUE (presetfile::writeState (out, juce::MemoryBlock()));
}

/** A real editor whose "Presets" tab browses a small library; the other tabs are plain. */
struct TagFilterTools : testing::Test
{
    // The order matters: the tab is chosen and the presets are written before the editor opens, so
    // both are there when it is built. The synonym group can only follow, since the model is
    // reached through the editor.
    TagFilterTools()
    {
        tabs.useBuiltIn (MainTabId::presets);

        const auto folder = PresetDirectory::getDefaultPresetFolder();
        writePreset (folder, "Bass", { "warm", "dark" });
        writePreset (folder, "Lead", { "warm" });
        writePreset (folder, "Pad", { "airy", "1st" });
        writePreset (folder, "Keys", { "air", "breathy" });

        editor = fixture.openEditor();
        // Pad carries airy, and Keys carries air and breathy, so this group ties the two presets
        // together. The tags warm, dark and 1st stay outside it.
        editor->getPresetBrowserModel()->addTagToSynonymGroup ("soft sounds", "airy");
        editor->getPresetBrowserModel()->addTagToSynonymGroup ("soft sounds", "air");
        editor->getPresetBrowserModel()->addTagToSynonymGroup ("soft sounds", "breathy");
        // Lets messages posted by the opening and the grouping run before the first request.
        testsupport::pumpMessagesFor (20);
    }

    /** The one reply, given at once or (for a chip's removal) after the messages it waits for. */
    juce::var reply (const juce::String& requestJson)
    {
        // Shared ownership instead of references to locals: a reply that comes after the wait has
        // ended still writes to live memory.
        auto result = std::make_shared<juce::var>();
        auto replies = std::make_shared<int> (0);
        editor->getCommandInterface()->executeCommand (requestJson, [result, replies] (const juce::var& value)
        {
            *result = value;
            ++*replies;
        });
        // The wait ends as soon as a reply is in. If none comes, the count of 0 fails the next
        // line and a void value is returned.
        testsupport::pumpMessagesUntil ([replies] { return *replies > 0; }, 2000);
        EXPECT_EQ (*replies, 1) << requestJson;
        return *result;
    }

    juce::String send (const juce::String& requestJson) { return juce::JSON::toString (reply (requestJson), true); }

    // Uses the same makeResponse as the tools, so the tests depend on the error text and not on
    // the layout of the JSON.
    static juce::String error (const juce::String& text)
    {
        return juce::JSON::toString (CommandInterface::makeResponse (false, text), true);
    }

    // Compared as text, so the order of selection counts too.
    juce::String selected() { return juce::JSON::toString (reply (R"({"command": "tag_filter.get_selected"})")["selected_tags"], true); }
    int matchCount() { return (int) reply (R"({"command": "tag_filter.get_match_count"})")["count"]; }

    // Reads the chips themselves and not a command's reply, as an independent check of the
    // selection.
    juce::StringArray chipTags() const
    {
        juce::StringArray tags;
        for (const auto& chip : tab().getFilterChips())
            tags.add (juce::String::fromUTF8 (chip->getTag().c_str()));
        return tags;
    }

    // Dereferences without a check, so the editor must have its preset browser tab.
    PresetBrowserTabComponent& tab() const { return *editor->getPresetBrowserTab(); }

    const juce::String ok { R"({"success": true})" };

    // Members are built in this order and destroyed in reverse: the socket folder and the tab
    // setup come before the processor, and the editor goes before the processor it works on.
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (TagFilterTools, SelectAndDeselectClickOnlyWhenTheStateDiffers)
{
    ASSERT_NE (editor->getPresetBrowserTab(), nullptr);
    // The commands must act on the very tab that the editor shows.
    ASSERT_EQ (editor->getCommandInterface()->presetBrowserTab, editor->getPresetBrowserTab());
    // With no tag selected all four presets match.
    EXPECT_EQ (matchCount(), 4);

    EXPECT_EQ (send (R"({"command": "tag_filter.select"})"), error ("Missing tag parameter"));
    // Buttons are found by the exact spelling, so "Warm" does not find "warm".
    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "Warm"})"), error ("Tag button not found: Warm"));
    EXPECT_EQ (send (R"({"command": "tag_filter.deselect", "tag": "cold"})"), error ("Tag button not found: cold"));

    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "warm"})"), ok);
    EXPECT_EQ (selected(), R"(["warm"])");
    EXPECT_EQ (chipTags(), juce::StringArray ({ "warm" }));
    // Bass and Lead both carry warm; adding dark below leaves only Bass.
    EXPECT_EQ (matchCount(), 2);
    EXPECT_TRUE (tab().findTagButton ("warm")->isSelected());

    // Already selected: no second click, which would take it away again.
    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "warm"})"), ok);
    EXPECT_EQ (selected(), R"(["warm"])");

    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "dark"})"), ok);
    EXPECT_EQ (selected(), R"(["warm", "dark"])");
    EXPECT_EQ (matchCount(), 1) << "presets carrying every selected tag";
    // The click reached the browser's filter listener as a user's would: the audition follows.
    EXPECT_EQ (editor->getAuditionManager()->getFilterTags(), juce::StringArray ({ "warm", "dark" }));

    // A tag that has a button but is not selected is a success without a change.
    EXPECT_EQ (send (R"({"command": "tag_filter.deselect", "tag": "airy"})"), ok);
    EXPECT_EQ (selected(), R"(["warm", "dark"])");
    EXPECT_EQ (send (R"({"command": "tag_filter.deselect", "tag": "warm"})"), ok);
    EXPECT_EQ (send (R"({"command": "tag_filter.deselect", "tag": "warm"})"), ok);
    EXPECT_EQ (selected(), R"(["dark"])");
    EXPECT_EQ (chipTags(), juce::StringArray ({ "dark" }));
    // Only Bass carries dark, so the count stays at 1 although one condition fell away.
    EXPECT_EQ (matchCount(), 1);
}

TEST_F (TagFilterTools, RemovingAChipPressesItsRemoveArea)
{
    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "warm"})"), ok);
    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "dark"})"), ok);

    EXPECT_EQ (send (R"({"command": "tag_filter.remove_chip"})"), error ("Missing tag parameter"));
    EXPECT_EQ (send (R"({"command": "tag_filter.remove_chip", "tag": "airy"})"), error ("Filter chip not found: airy"));

    // The chip is destroyed by the removal its press starts; the reply comes after it.
    const juce::Component::SafePointer<juce::Component> warmChip (tab().getFilterChips()[0].get());
    bool answered = false;
    // The handler is called directly because reply() would pump messages and hide the state
    // between the press and the answer.
    tagfiltertools::handleTagFilterRemoveChip (*editor->getCommandInterface(), juce::JSON::parse (R"({"tag": "warm"})"),
                                               [&] (const juce::var&) { answered = true; });
    EXPECT_FALSE (answered);
    EXPECT_NE (warmChip, nullptr) << "not inside its own press";
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return answered; }, 2000));
    EXPECT_EQ (warmChip, nullptr);
    EXPECT_EQ (selected(), R"(["dark"])");
    EXPECT_EQ (chipTags(), juce::StringArray ({ "dark" }));
    EXPECT_FALSE (tab().findTagButton ("warm")->isSelected());
    EXPECT_EQ (matchCount(), 1);
    EXPECT_EQ (editor->getAuditionManager()->getFilterTags(), juce::StringArray ({ "dark" }));

    // A second removal is an error, unlike a repeated deselect, since there is no chip left to
    // press.
    EXPECT_EQ (send (R"({"command": "tag_filter.remove_chip", "tag": "warm"})"), error ("Filter chip not found: warm"));
    EXPECT_EQ (send (R"({"command": "tag_filter.remove_chip", "tag": "dark"})"), ok);
    EXPECT_EQ (selected(), "[]");
    EXPECT_EQ (matchCount(), 4);
}

TEST_F (TagFilterTools, SynonymExpansionIsToggledOnlyWhenItDiffers)
{
    auto* toggle = tab().getIncludeSimilarToggle();
    ASSERT_NE (toggle, nullptr);
    int toggles = 0;
    // The browser's own reaction is kept and called from the counting wrapper; without it the
    // browser would not hear of the toggle. The wrapper refers to locals, so the toggle must not
    // fire once the test body has ended.
    const auto browserReaction = toggle->onToggle;
    toggle->onToggle = [&] (bool on) { ++toggles; browserReaction (on); };

    EXPECT_EQ (send (R"({"command": "tag_filter.select", "tag": "airy"})"), ok);
    // Without expansion only Pad matches airy.
    EXPECT_EQ (matchCount(), 1);

    EXPECT_EQ (send (R"({"command": "tag_filter.set_expand_synonyms", "expand": true})"), ok);
    // The text "yes" converts to true, which is the state already reached, so the toggle count
    // stays at 1.
    EXPECT_EQ (send (R"({"command": "tag_filter.set_expand_synonyms", "expand": "yes"})"), ok);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (tab().isExpandingSynonyms());
    // Pad matches through airy and Keys through air and breathy, and Keys is counted once.
    EXPECT_EQ (matchCount(), 2) << "airy, air and breathy stand for one another";

    // A missing expand reads as false and therefore switches the expansion off.
    EXPECT_EQ (send (R"({"command": "tag_filter.set_expand_synonyms"})"), ok);
    EXPECT_EQ (toggles, 2);
    EXPECT_FALSE (tab().isExpandingSynonyms());
    EXPECT_EQ (matchCount(), 1);

    // With the interface torn down there is no toggle to press. The pointer taken above must not
    // be used from here on.
    tab().tearDownUI();
    EXPECT_EQ (send (R"({"command": "tag_filter.set_expand_synonyms", "expand": true})"),
               error ("Include-similar toggle not available"));
}

TEST_F (TagFilterTools, AvailableTagsComeInByteOrderAndMetadataNamesTheGroup)
{
    // Each tag is listed once, although warm is on two presets. In byte order digits come before
    // letters, and air before the longer airy.
    EXPECT_EQ (juce::JSON::toString (reply (R"({"command": "tag_filter.get_available"})"), true),
               R"({"success": true, "available_tags": ["1st", "air", "airy", "breathy", "dark", "warm"]})");

    EXPECT_EQ (send (R"({"command": "tag_filter.get_tag_metadata"})"), error ("Missing tag parameter"));
    EXPECT_EQ (send (R"({"command": "tag_filter.get_tag_metadata", "tag": "breathy"})"),
               R"({"success": true, "in_synonym_group": true, "synonym_group_name": "soft sounds"})");
    // A tag outside any group is an ordinary answer and not an error.
    EXPECT_EQ (send (R"({"command": "tag_filter.get_tag_metadata", "tag": "dark"})"),
               R"({"success": true, "in_synonym_group": false, "synonym_group_name": ""})");
    // The group's members are compared exactly; the synonym set of the normal form is not.
    EXPECT_EQ (send (R"({"command": "tag_filter.get_tag_metadata", "tag": "AIR"})"),
               R"({"success": true, "in_synonym_group": true, "synonym_group_name": ""})");
}

// An interface built by hand has no browser tab, and all eight commands must answer with the same
// error.
TEST (TagFilterToolsWithoutBrowser, EveryToolSaysTheBrowserIsMissing)
{
    // What the interface is built on is declared before it and therefore destroyed after it.
    pipetestsupport::ScopedSocketFolder sockets;
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    juce::Component component;
    PresetBrowserModel model;
    std::string folder;
    WidgetWireRegistry wires;
    CommandInterface ci (component, processor, model, folder, wires);

    for (const auto* command : { "select", "deselect", "get_selected", "get_available", "set_expand_synonyms",
                                 "remove_chip", "get_match_count", "get_tag_metadata" })
    {
        juce::var result;
        // A tag is always sent, so a missing parameter cannot be the cause of the error. No
        // messages are pumped, so the reply must come during the call.
        ci.executeCommand (juce::String (R"({"command": "tag_filter.)") + command + R"(", "tag": "warm"})",
                           [&] (const juce::var& value) { result = value; });
        EXPECT_EQ (juce::JSON::toString (result, true),
                   juce::JSON::toString (CommandInterface::makeResponse (false, "Preset browser tab not available"), true))
            << command;
    }
}
} // namespace tagfiltertoolstest
