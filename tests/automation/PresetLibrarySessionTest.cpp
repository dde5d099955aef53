// The program's editor with its "Presets" tab shown, driven through the pipe's preset, tag,
// synonym and audition tools: what one side changes, the other reads next.

#include "automation/ToolEditorFixture.h"

#include "persistence/PresetDirectory.h"
#include "processor/PresetFileIO.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/presets/TagComponents.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/Widget.h"
#include "processor/ProcessorStateStore.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace presetlibrarysessiontest
{
using tooleditorfixture::errorOf;
using tooleditorfixture::request;

// Each preset file is written with its own value of this parameter, which makes it a fingerprint
// of what the processor has loaded.
constexpr const char* tuneId = "fine_tune_1";

juce::var array (std::initializer_list<juce::var> values) { return juce::Array<juce::var> (values); }

// Anything that is not an array, a missing field included, gives an empty list.
juce::StringArray textsOf (const juce::var& value)
{
    juce::StringArray texts;
    if (const auto* elements = value.getArray())
        for (const auto& element : *elements)
            texts.add (element.toString());
    return texts;
}

/** Bass, Lead (warm) and Pad (warm) in the preset folder, Bass also in its sub-folder Pads. */
struct PresetLibrarySession : testing::Test
{
    // The order matters: the processor is quietened first, the files are written next, and only
    // then is the editor opened, so its first scan of the folder already finds all four presets.
    PresetLibrarySession()
    {
        quieten (processor);
        folder.createDirectory();

        // A second processor supplies the saved sounds, so the one under test keeps its own
        // parameter values and has no preset loaded at the start.
        CorvaneAudioProcessor source;
        quieten (source);
        // The parameter has to be set before saving, as the file takes its sound from source. The
        // tune argument is in the normalised range 0 to 1.
        const auto write = [&source] (const juce::File& file, const char* name, juce::StringArray tags, float tune)
        {
            source.getParameters().getParameter (tuneId)->setValueNotifyingHost (tune);
            auto metadata = makeDefaultPresetMetadata (name);
            metadata.tags = std::move (tags);
            EXPECT_TRUE (savePresetFile (file, source, metadata));
        };
        write (bass, "Bass", {}, 0.1f);
        write (lead, "Lead", { "warm" }, 0.3f);
        // Written with a capital on purpose: the tests look for this tag as "warm" and expect to
        // find both Lead and Pad.
        write (pad, "Pad", { "Warm" }, 0.5f);
        // Shares its display name with the other Bass but has no tags and another tune value, so a
        // mix-up between path and name shows.
        write (subBass, "Bass", {}, 0.7f);

        editor = fixture.openEditor();
        editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::presets));
        // The editor owns the tab. This pointer is set once, so it must not be used after a test
        // has closed the editor, even if another one is opened.
        tab = editor->getPresetBrowserTab();
    }

    ~PresetLibrarySession() override
    {
        // An editor closed during an audition leaves its backup to the processor's next editor.
        if (auto* manager = editor->getAuditionManager())
            manager->cancelAudition();
        // The editor goes while the processor still exists, and the short pump after it lets
        // messages it left behind run before the fixture is torn down.
        editor.reset();
        testsupport::pumpMessagesFor (5);
    }

    // Makes results independent of the machine: the shift key always reads as not held, whatever
    // the real keyboard does, and the toolbar's play is off.
    static void quieten (CorvaneAudioProcessor& p)
    {
        p.getStateStore().setShiftKeyReader ([] { return false; });
        p.setToolbarPlayEnabled (false);
    }

    // Sends the request as JSON text, as a client would, and waits up to two seconds for the
    // answer. With no answer the result is a void value, whose "success" reads as false.
    juce::var run (const juce::var& r) const
    {
        // Some tools answer a message later, once the click they made has been handled.
        struct Reply
        {
            juce::var value;
            int count = 0;
        };
        // Shared with the callback, because an answer that comes after the wait has ended would
        // otherwise write into a stack frame that is gone.
        auto reply = std::make_shared<Reply>();
        editor->getCommandInterface()->executeCommand (juce::JSON::toString (r, true), [reply] (const juce::var& value)
        {
            reply->value = value;
            ++reply->count;
        });
        testsupport::pumpMessagesUntil ([&reply] { return reply->count > 0; }, 2000);
        // Catches both kinds of mistake: 0 means no answer in time, 2 means that a tool answered
        // twice.
        EXPECT_EQ (reply->count, 1);
        return reply->value;
    }

    // A refusal is recorded with the request and the reply in the message, but the test goes on,
    // so callers may still receive a failed reply.
    juce::var runOk (const juce::var& r) const
    {
        const auto reply = run (r);
        EXPECT_TRUE ((bool) reply["success"]) << juce::JSON::toString (r, true) << " -> " << juce::JSON::toString (reply, true);
        return reply;
    }

    // Asks the tag tool by full path rather than reading the tab's entries, so a test can compare
    // the two views.
    juce::StringArray tagsOf (const juce::File& file) const
    {
        return textsOf (runOk (request ("preset.tag.list", { { "preset_id", file.getFullPathName() } }))["tags"]);
    }

    /** The table's rows, as the tab lists them. */
    juce::StringArray rowPaths() const
    {
        juce::StringArray paths;
        for (const auto& entry : tab->getFilteredEntries())
            paths.add (entry.file.getFullPathName());
        return paths;
    }

    // Row numbers count the filtered list, and -1 means the file is not shown. Rows move when
    // tags, names or filters change, so look the number up again for each request.
    int rowOf (const juce::File& file) const { return rowPaths().indexOf (file.getFullPathName()); }

    // Points into the tab's own list, so it must be fetched again after anything that may refresh
    // that list. It is null when the file is not shown.
    const PresetEntry* rowEntry (const juce::File& file) const
    {
        const auto row = rowOf (file);
        return row >= 0 ? &tab->getFilteredEntries()[(size_t) row] : nullptr;
    }

    // The comparison is exact, so the tag has to be given in its stored form, such as "deep bass"
    // and not "Deep Bass".
    bool hasTagButton (const std::string& tag) const
    {
        for (const auto& button : tab->getTagButtons())
            if (button->getTag() == tag)
                return true;
        return false;
    }

    juce::StringArray detailChips() const
    {
        juce::StringArray tags;
        for (const auto& chip : tab->getDetailChips())
            tags.add (juce::String::fromUTF8 (chip->getTag().c_str()));
        return tags;
    }

    /** The details pane's name line, as drawn. */
    juce::String detailsName() const
    {
        if (auto* widget = editor->getWireRegistry().find ("preset_selected_name"))
            for (const auto& named : widget->getShapes())
                if (auto* text = dynamic_cast<TextShape*> (named.second.get()))
                    return text->getText();
        return "<none>";
    }

    // The folder is asked for through the storage tool, so the tests look where the program says
    // it saves.
    juce::File tagsFile() const { return juce::File (runOk (request ("preset.storage.get_path"))["path"].toString()).getChildFile ("tags.yaml"); }

    float tune() const { return processor.getParameters().getParameter (tuneId)->getValue(); }

    // Has to stay ahead of fixture, so that the socket folder is redirected before the processor
    // is built and remains so until it has been destroyed.
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    // Initialised after fixture, because the default folder is to be looked up once the fresh home
    // is in place. The file members below are built from it and so must follow it.
    juce::File folder = PresetDirectory::getDefaultPresetFolder();
    juce::File bass = folder.getChildFile ("Bass.cvp"), lead = folder.getChildFile ("Lead.cvp"),
               pad = folder.getChildFile ("Pad.cvp"), subBass = folder.getChildFile ("Pads").getChildFile ("Bass.cvp");
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    PresetBrowserTabComponent* tab = nullptr;
};

TEST_F (PresetLibrarySession, EditingTagsOrSynonymsStartsNoAudition)
{
    ASSERT_NE (tab, nullptr);
    runOk (request ("preset.file.list"));
    // The baseline for the last check: whatever the edits do, the sound must stay as it was here.
    const auto before = tune();

    // The order counts: the group is created before a tag joins it, and the last edit removes what
    // the first one added. "p1" is an id that belongs to no file, while lead is a listed preset.
    const std::vector<juce::var> edits {
        request ("preset.tag.add", { { "preset_id", "p1" }, { "tag", "deep" } }),
        request ("preset.tag.add", { { "preset_id", lead.getFullPathName() }, { "tag", "solo" } }),
        request ("synonym.create", { { "group_name", "soft" } }),
        request ("synonym.add_tag", { { "group_name", "soft" }, { "tag", "warm" } }),
        request ("preset.tag.remove", { { "preset_id", "p1" }, { "tag", "deep" } }),
    };

    for (const auto& edit : edits)
    {
        // With no row highlighted, the refresh that follows the edit picks one: it picks it
        // without asking for an audition.
        runOk (request ("preset.select", { { "indices", array ({}) } }));
        runOk (edit);
        // Row 0 proves that the refresh took place and picked a row. Without it, the idle state
        // checked next would say nothing about that refresh.
        EXPECT_EQ (textsOf (runOk (request ("preset.get_selection"))["indices"]), juce::StringArray ("0"));
        const auto state = runOk (request ("audition_get_state"));
        EXPECT_EQ (state["state"].toString(), "idle") << juce::JSON::toString (edit, true);
        EXPECT_FALSE ((bool) state["temp_file_exists"]) << juce::JSON::toString (edit, true);
    }
    // The parameter is checked as well as the reported state, so a preset loaded without being
    // reported would show too.
    EXPECT_NEAR (tune(), before, 1e-4f);

    // Asked for, an audition starts.
    EXPECT_EQ (runOk (request ("audition_navigate_next"))["state"].toString(), "active");
}

TEST_F (PresetLibrarySession, LoadingFromASubFolderLeavesTheLibrarysFolder)
{
    // The name is resolved against the library's folder, which is how a preset in a sub-folder is
    // reached.
    const auto loaded = runOk (request ("preset.file.load", { { "filename", "Pads/Bass.cvp" } }));
    EXPECT_EQ (loaded["path"].toString(), subBass.getFullPathName());
    EXPECT_EQ (tab->getLoadedPresetFile(), subBass);

    // If loading had moved the library to Pads, the plain "Lead.cvp" that follows would be looked
    // for there, where no such file exists.
    EXPECT_EQ (runOk (request ("preset.file.get_directory"))["path"].toString(), folder.getFullPathName());
    EXPECT_EQ (runOk (request ("preset.file.load", { { "filename", "Lead.cvp" } }))["path"].toString(),
               lead.getFullPathName());
    // The message gives the full path that was tried, with no extension added to the name.
    EXPECT_EQ (errorOf (run (request ("preset.file.load", { { "filename", "Nope" } }))),
               "Preset file not found: " + folder.getChildFile ("Nope").getFullPathName());

    const auto listed = runOk (request ("preset.file.list"));
    // Three presets lie in the folder itself and one in Pads, so the scan covers sub-folders.
    EXPECT_EQ ((int) listed["count"], 4);
    EXPECT_EQ (listed["directory"].toString(), folder.getFullPathName());
    EXPECT_EQ (tab->getAllEntries().size(), 4u);
}

// The loaded preset given another name is still the one being edited: the state (a project's,
// or the program's at its next start) names the renamed file, and the next editor has it
// loaded, so Save offers to overwrite it rather than asking for a new name.
TEST_F (PresetLibrarySession, ARenamedLoadedPresetIsStillLoadedAfterARestore)
{
    runOk (request ("preset.file.load", { { "filename", "Lead.cvp" } }));
    // The index is a table row, so it is looked up while the file still has its old name.
    runOk (request ("preset.rename", { { "index", rowOf (lead) }, { "new_name", "Solo" } }));
    const auto solo = folder.getChildFile ("Solo.cvp");
    ASSERT_TRUE (solo.existsAsFile());
    ASSERT_EQ (tab->getLoadedPresetFile(), solo);

    // The stored state must follow the rename before it is captured below; otherwise the second
    // processor would be given the path of a file that is gone.
    EXPECT_EQ (processor.getStateStore().getCurrentPreset().file, solo);
    EXPECT_EQ (processor.getStateStore().getCurrentPreset().name, "Solo");

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    editor.reset();

    // A second processor fed with the saved state plays the part of a reopened project, sharing
    // nothing with the first but that state and the files on disk.
    CorvaneAudioProcessor next;
    quieten (next);
    next.setStateInformation (state.getData(), (int) state.getSize());
    // Gives any work the restore has posted to the message loop time to run before an editor is
    // built on the result.
    testsupport::pumpMessagesFor (50);
    std::unique_ptr<CorvaneAudioProcessorEditor> nextEditor (dynamic_cast<CorvaneAudioProcessorEditor*> (next.createEditor()));
    ASSERT_NE (nextEditor, nullptr);
    auto* nextTab = nextEditor->getPresetBrowserTab();
    ASSERT_NE (nextTab, nullptr);
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (nextTab->getLoadedPresetFile(), solo);
    EXPECT_EQ (nextTab->getCurrentPresetFile(), solo);
    nextEditor.reset();
    // The fixture's destructor uses editor without a null check, so a test that closes it has to
    // open another.
    editor = fixture.openEditor();
}

TEST_F (PresetLibrarySession, ATagAddedThroughThePipeShowsInTheShownTabAndIsKept)
{
    // The tag is trimmed, inner runs of spaces shrink to one and capitals are lowered, so "  Deep
    // Bass " becomes "deep bass".
    const auto added = runOk (request ("preset.tag.add", { { "preset_id", bass.getFullPathName() }, { "tag", "  Deep   Bass " } }));
    EXPECT_EQ (added["tag"].toString(), "deep bass");

    // The pipe reads it back.
    EXPECT_EQ (tagsOf (bass), juce::StringArray ("deep bass"));
    // Filter tags are normalised in the same way, so a client may spell them as it likes.
    EXPECT_EQ (textsOf (runOk (request ("preset.filter", { { "tags", array ({ "DEEP BASS" }) } }))["presets"]),
               juce::StringArray (bass.getFullPathName()));

    // The tab shows it at once: the tag row, the table and the details of the selected row.
    EXPECT_TRUE (hasTagButton ("deep bass"));
    // Stops the test here if the row is missing, as the next line dereferences the pointer.
    ASSERT_NE (rowEntry (bass), nullptr);
    EXPECT_TRUE (rowEntry (bass)->metadata.tags.contains ("deep bass"));
    runOk (request ("preset.select", { { "indices", array ({ rowOf (bass) }) } }));
    EXPECT_EQ (detailChips(), juce::StringArray ("deep bass"));
    EXPECT_EQ (textsOf (runOk (request ("preset.get_details"))["tags"]), juce::StringArray ("deep bass"));

    runOk (request ("tag_filter.select", { { "tag", "deep bass" } }));
    EXPECT_EQ ((int) runOk (request ("tag_filter.get_match_count"))["count"], 1);
    EXPECT_EQ (rowPaths(), juce::StringArray (bass.getFullPathName()));
    // Lifts the filter again, so that the rescans below work on the whole list and not just on
    // Bass.
    runOk (request ("tag_filter.remove_chip", { { "tag", "deep bass" } }));

    // Rescans of the folder keep it; the data file holds it once saved.
    runOk (request ("preset.file.list"));
    tab->refreshPresetList();
    EXPECT_EQ (tagsOf (bass), juce::StringArray ("deep bass"));
    runOk (request ("preset.storage.save"));
    const auto file = YAML::LoadFile (tagsFile().getFullPathName().toStdString());
    // The file maps each preset's key to a list of tags under "presets". The shape is asserted
    // before the first element is read from it.
    ASSERT_TRUE (file["presets"][bass.getFullPathName().toStdString()].IsSequence());
    EXPECT_EQ (file["presets"][bass.getFullPathName().toStdString()][0].as<std::string>(), "deep bass");

    // A client's own id is kept as well.
    runOk (request ("preset.tag.add", { { "preset_id", "p1" }, { "tag", "Deep" } }));
    // "p1" matches no file in the folder, so this shows that a refresh does not discard tags for
    // ids it cannot find.
    tab->refreshPresetList();
    EXPECT_EQ (textsOf (runOk (request ("preset.tag.list", { { "preset_id", "p1" } }))["tags"]), juce::StringArray ("deep"));
}

TEST_F (PresetLibrarySession, APresetSavedThroughThePipeIsInTheTabsTableAtOnce)
{
    // The name is given without an extension and the tag with a capital; the file gets ".cvp" and
    // the tag reads back as "bright".
    const auto saved = runOk (request ("preset.file.save", { { "filename", "Keys" }, { "tags", array ({ "Bright" }) } }));
    const auto keys = folder.getChildFile ("Keys.cvp");
    EXPECT_EQ (saved["path"].toString(), keys.getFullPathName());

    EXPECT_GE (rowOf (keys), 0);
    // The four presets of the fixture plus Keys.
    EXPECT_EQ (tab->getAllEntries().size(), 5u);
    EXPECT_TRUE (hasTagButton ("bright"));
    EXPECT_EQ (tagsOf (keys), juce::StringArray ("bright"));
    // The audition manager reports its own count, so it is checked apart from the table: a new
    // preset must be reachable there as well.
    EXPECT_EQ (editor->getAuditionManager()->getPresetCount(), 5);
}

TEST_F (PresetLibrarySession, TheDetailsPaneDescribesTheHighlightedRows)
{
    runOk (request ("preset.select", { { "indices", array ({ rowOf (bass) }) } }));
    EXPECT_EQ (detailsName(), "Bass");

    // Bass leaves the list: whatever the table highlights now, the pane describes it.
    runOk (request ("tag_filter.select", { { "tag", "warm" } }));
    // Both presets called Bass lack the tag, so only these two rows remain, in alphabetical order.
    EXPECT_EQ (rowPaths(), juce::StringArray (lead.getFullPathName(), pad.getFullPathName()));
    const auto details = runOk (request ("preset.get_details"));
    const auto selection = textsOf (runOk (request ("preset.get_selection"))["indices"]);
    // Either outcome is accepted, an empty selection or a newly picked row. What is tested is that
    // the drawn name agrees with what the details tool reports.
    EXPECT_EQ (detailsName(), selection.isEmpty() ? "No preset selected" : details["name"].toString());

    // A selection that stays listed follows its preset to its new row.
    runOk (request ("preset.select", { { "indices", array ({ rowOf (pad) }) } }));
    runOk (request ("tag_filter.remove_chip", { { "tag", "warm" } }));
    EXPECT_TRUE (tab->getSelectedTags().empty());
    EXPECT_EQ (textsOf (runOk (request ("preset.get_selection"))["indices"]), juce::StringArray (juce::String (rowOf (pad))));
    EXPECT_EQ (detailsName(), "Pad");
    EXPECT_EQ (runOk (request ("audition_get_state"))["preset_path"].toString(), pad.getFullPathName());
}

TEST_F (PresetLibrarySession, TheTagsFileNamesEachPresetByPathAndByName)
{
    runOk (request ("preset.tag.add", { { "preset_id", bass.getFullPathName() }, { "tag", "deep" } }));
    runOk (request ("preset.tag.add", { { "preset_id", "p1" }, { "tag", "x" } }));
    runOk (request ("preset.storage.save"));

    const auto saved = YAML::LoadFile (tagsFile().getFullPathName().toStdString())["presets"];
    // Collects the tags stored under one key, which may be a full path, a bare name or a client's
    // own id. A value that is not a list counts as no tags.
    const auto tagsUnder = [&saved] (const juce::String& key)
    {
        juce::StringArray tags;
        if (const auto node = saved[key.toStdString()]; node.IsSequence())
            for (const auto& tag : node)
                tags.add (tag.as<std::string>());
        return tags;
    };
    EXPECT_EQ (tagsUnder (bass.getFullPathName()), juce::StringArray ("deep"));
    EXPECT_EQ (tagsUnder (lead.getFullPathName()), juce::StringArray ("warm"));
    EXPECT_EQ (tagsUnder ("Lead"), juce::StringArray ("warm"));
    EXPECT_EQ (tagsUnder ("Pad"), juce::StringArray ("warm"));
    // Two presets share this name; the untagged one must not blank the entry of the tagged one.
    EXPECT_EQ (tagsUnder ("Bass"), juce::StringArray ("deep")) << "Pads/Bass carries no tag";
    EXPECT_EQ (tagsUnder ("p1"), juce::StringArray ("x"));

    // Read back: the full path first, the name only for a preset without one. One entry each.
    YAML::Emitter out;
    out << YAML::BeginMap << YAML::Key << "presets" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << lead.getFullPathName().toStdString() << YAML::Value << YAML::BeginSeq << "solo" << YAML::EndSeq;
    out << YAML::Key << "Lead" << YAML::Value << YAML::BeginSeq << "other" << YAML::EndSeq;
    out << YAML::Key << "Pad" << YAML::Value << YAML::BeginSeq << "airy" << YAML::EndSeq;
    out << YAML::EndMap << YAML::EndMap;
    ASSERT_TRUE (tagsFile().replaceWithText (out.c_str()));
    runOk (request ("preset.storage.load"));

    // "solo" comes from the path entry, while "other" is ignored because that entry exists. "warm"
    // is not in the written file but is still there; the preset files themselves carry it.
    EXPECT_EQ (tagsOf (lead), juce::StringArray ("solo", "warm"));
    EXPECT_EQ (tagsOf (pad), juce::StringArray ("airy", "warm"));
    // The name entry has been handed over to Pad's full path, so no second entry stays behind
    // under the bare name. The filter below would otherwise list Pad twice.
    EXPECT_EQ (textsOf (runOk (request ("preset.tag.list", { { "preset_id", "Pad" } }))["tags"]).size(), 0);
    EXPECT_EQ (textsOf (runOk (request ("preset.filter", { { "tags", array ({ "airy" }) } }))["presets"]),
               juce::StringArray (pad.getFullPathName()));
    EXPECT_TRUE (rowEntry (pad)->metadata.tags.contains ("airy"));

    // A rename carries the tags to the new path, and the file then names the new one.
    runOk (request ("preset.rename", { { "index", rowOf (lead) }, { "new_name", "Solo" } }));
    const auto solo = folder.getChildFile ("Solo.cvp");
    ASSERT_TRUE (solo.existsAsFile());
    EXPECT_EQ (tagsOf (solo), juce::StringArray ("solo", "warm"));
    EXPECT_EQ (tagsOf (lead).size(), 0);
    runOk (request ("preset.storage.save"));
    const auto renamed = YAML::LoadFile (tagsFile().getFullPathName().toStdString())["presets"];
    EXPECT_TRUE (renamed[solo.getFullPathName().toStdString()].IsSequence());
    EXPECT_TRUE (renamed["Solo"].IsSequence());
    // Asked with IsDefined because looking up a missing key in a const node gives an invalid node,
    // on which IsSequence would throw.
    EXPECT_FALSE (renamed[lead.getFullPathName().toStdString()].IsDefined());
}

} // namespace presetlibrarysessiontest
