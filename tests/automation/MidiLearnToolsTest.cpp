/*
 * Calls the MIDI learn handlers directly and compares their replies as JSON text, then looks at
 * the learn manager to see what really changed. A learn is armed for one parameter, the next
 * controller message binds it, and the parameter's value follows through the message loop. The
 * remaining tests start from mappings put in place through the saved-state route, and take them
 * through unlearning, clearing, and saving to and loading from .midimap files. Several handlers
 * answer with success even when there was nothing to do, so the manager's state is checked beside
 * the reply.
 */
#include "automation/MidiLearnTools.h"
#include "automation/ParameterTools.h"
#include "automation/ToolTestSupport.h"
#include "common/platform/ProcessPresence.h"

#include "support/MessagePump.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

namespace midilearntoolstest
{
/** Makes a folder the working folder for one test. */
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }

private:
    // Initialised before the constructor body runs, so it still sees the old folder.
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};

// Adds to the shared tool fixture a temporary folder, a call that carries a file path, and a way
// to set up mappings without going through a learn.
class MidiLearnToolsTest : public tooltestsupport::ToolFixture
{
protected:
    // JSON::toString puts the path in quotes and escapes it, so a path with backslashes still
    // makes a valid request.
    juce::var withFile (Handler handler, const juce::String& path)
    {
        return call (handler, "{\"file\": " + juce::JSON::toString (path) + "}");
    }

    // Builds the tree that a saved state would hold, a root with a "MidiLearn" child and one
    // "Assignment" per pair, and restores it. One parameter may appear with several controllers.
    void bind (std::initializer_list<std::pair<const char*, int>> assignments)
    {
        juce::ValueTree root ("Root"), tree ("MidiLearn");
        for (const auto& [id, cc] : assignments)
            tree.appendChild (juce::ValueTree ("Assignment").setProperty ("paramId", id, nullptr).setProperty ("cc", cc, nullptr), nullptr);
        root.appendChild (tree, nullptr);
        manager().restoreFromState (root);
    }

    MidiLearnManager& manager() { return processor.getMidiInputs().getMidiLearnManager(); }
    // The normalised value from 0 to 1, not the parameter's own units.
    float valueOf (const char* id) { return processor.getParameters().getParameter (id)->getValue(); }

    testsupport::TempFolder files;
};

TEST_F (MidiLearnToolsTest, LearnsFromAnInjectedController)
{
    EXPECT_EQ (json (call (midilearntools::start, R"({"param_id": "master_volume"})")),
               R"({"success": true, "param_id": "master_volume", "message": "MIDI Learn started - send a CC message to assign"})");
    // The message that teaches the controller also sets the parameter, as the value check at the
    // end shows.
    call (parametertools::sendMidiCc, R"({"cc": 7, "value": 100})");

    EXPECT_EQ (json (call (midilearntools::getAssignment, R"({"param_id": "master_volume"})")),
               R"({"success": true, "param_id": "master_volume", "cc": 7, "assigned": true})");
    // The assignment can be read at once, but the value arrives through the message loop, so the
    // loop is run until it does. Controller value 100 of 127 becomes about 0.7874.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return std::abs (valueOf ("master_volume") - 100.0f / 127.0f) < 1.0e-6f; }, 2000));
}

TEST_F (MidiLearnToolsTest, StartAndCancel)
{
    EXPECT_EQ (json (call (midilearntools::start)), R"({"success": false, "error": "Missing param_id"})");

    // Armed twice: only the second waits.
    call (midilearntools::start, R"({"param_id": "master_volume"})");
    // Starting again replaces the pending learn and doesn't queue behind it.
    call (midilearntools::start, R"({"param_id": "level_3"})");
    EXPECT_EQ (manager().getArmedParameterId(), "level_3");

    // An id that cannot be learned gets the same answer and ends the pending learn.
    EXPECT_EQ (json (call (midilearntools::start, R"({"param_id": "no_such_parameter"})")),
               R"({"success": true, "param_id": "no_such_parameter", "message": "MIDI Learn started - send a CC message to assign"})");
    EXPECT_EQ (manager().getArmedParameterId(), "");
    call (parametertools::sendMidiCc, R"({"cc": 20, "value": 5})");
    // With no learn pending, controller 20 binds to nothing, and -1 means no parameter.
    EXPECT_EQ (manager().getParameterIndexForController (20), -1);

    call (midilearntools::start, R"({"param_id": "master_volume"})");
    EXPECT_EQ (json (call (midilearntools::cancel)), R"({"success": true, "message": "MIDI Learn cancelled"})");
    EXPECT_EQ (manager().getArmedParameterId(), "");
    // Nothing is pending any more, yet cancelling again gives the same answer.
    EXPECT_EQ (json (call (midilearntools::cancel)), R"({"success": true, "message": "MIDI Learn cancelled"})");
}

TEST_F (MidiLearnToolsTest, AssignmentsUnlearnAndClear)
{
    EXPECT_EQ (json (call (midilearntools::getAssignment)), R"({"success": false, "error": "Missing param_id"})");
    // An unknown id isn't an error here: it is reported as unassigned, and the reply has no "cc"
    // key.
    EXPECT_EQ (json (call (midilearntools::getAssignment, R"({"param_id": "no_such_parameter"})")),
               R"({"success": true, "param_id": "no_such_parameter", "assigned": false})");

    int changes = 0;
    manager().onMappingChanged = [&] { ++changes; };
    // Two controllers, 9 and 3, drive the same parameter, so that unlearning has more than one
    // binding to remove.
    bind ({ { "master_volume", 9 }, { "master_volume", 3 }, { "level_1", 12 } });

    // Both controllers are released although the reply names just 3.
    EXPECT_EQ (json (call (midilearntools::unlearn, R"({"param_id": "master_volume"})")),
               R"({"success": true, "param_id": "master_volume", "cc_removed": 3})");
    EXPECT_EQ (manager().getParameterIndexForController (3), -1);
    EXPECT_EQ (manager().getParameterIndexForController (9), -1);
    // The restore and the unlearn together gave one change notice, although two bindings were
    // dropped.
    EXPECT_EQ (changes, 1);

    const auto noAssignment = R"({"success": false, "error": "Parameter has no MIDI CC assignment"})";
    // The binding is gone, so a second unlearn fails, and with the same text as for an unknown id.
    EXPECT_EQ (json (call (midilearntools::unlearn, R"({"param_id": "master_volume"})")), noAssignment);
    EXPECT_EQ (json (call (midilearntools::unlearn, R"({"param_id": "no_such_parameter"})")), noAssignment);
    EXPECT_EQ (json (call (midilearntools::unlearn)), R"({"success": false, "error": "Missing param_id"})");

    // Clearing leaves a pending learn pending.
    call (midilearntools::start, R"({"param_id": "level_2"})");
    EXPECT_EQ (json (call (midilearntools::clearAll)), R"({"success": true, "message": "All MIDI CC assignments cleared"})");
    EXPECT_EQ (manager().getControllerForParameter ("level_1"), -1);
    EXPECT_EQ (manager().getArmedParameterId(), "level_2");
    EXPECT_EQ (changes, 2);
    EXPECT_TRUE ((bool) call (midilearntools::clearAll)["success"]);
    // Clearing an empty map still succeeds but sends no further change notice.
    EXPECT_EQ (changes, 2);
}

TEST_F (MidiLearnToolsTest, SavedFileBytesAndNames)
{
    const ScopedWorkingFolder working (files.get());

    // Nothing assigned: an empty list, under a name given relative to the working folder.
    auto reply = withFile (midilearntools::saveAll, "empty");
    // The name was sent as "empty"; the extension is added and the reply gives the full path.
    const auto empty = files["empty.midimap"];
    EXPECT_EQ (json (reply), "{\"success\": true, \"file\": " + juce::JSON::toString (empty.getFullPathName()) + ", \"num_mappings\": 0}");
    // The whole text is compared, so key order and spacing are part of what this test holds fixed.
    EXPECT_EQ (empty.loadFileAsString(), R"({"mappings": [], "version": 1})");
    // Saving also records the folder that was used.
    EXPECT_EQ (processor.getLastMidiLearnDirectory(), files.get());

    // Bound as 12 then 7 but expected in the file as 7 then 12, so the file doesn't follow the
    // order of binding.
    bind ({ { "level_1", 12 }, { "master_volume", 7 } });
    // Another extension is replaced and an upper-case one is written in lower case. The first two
    // names lead to the same file, so the second save also shows that an existing file is
    // overwritten.
    const struct
    {
        const char* requested;
        const char* written;
    } names[] = { { "maps.json", "maps.midimap" }, { "maps.MIDIMAP", "maps.midimap" }, { "other.midimap", "other.midimap" } };

    for (const auto& name : names)
    {
        reply = withFile (midilearntools::saveAll, files[name.requested].getFullPathName());
        EXPECT_EQ (reply["file"].toString(), files[name.written].getFullPathName()) << name.requested;
        EXPECT_EQ ((int) reply["num_mappings"], 2);
        EXPECT_EQ (files[name.written].loadFileAsString(),
                   R"({"mappings": [{"param_id": "master_volume", "cc": 7}, {"param_id": "level_1", "cc": 12}], "version": 1})");
    }
    EXPECT_FALSE (files["maps.json"].exists());

    EXPECT_EQ (json (call (midilearntools::saveAll)), R"({"success": false, "error": "Missing file path"})");
    // A file stands where the folder would be.
    EXPECT_EQ (json (withFile (midilearntools::saveAll, files["empty.midimap/x"].getFullPathName())),
               R"({"success": false, "error": "Failed to write file"})");
}

TEST_F (MidiLearnToolsTest, SaveClearLoadRestoresWithoutMovingParameters)
{
    bind ({ { "master_volume", 7 }, { "filter_cutoff_4", 74 } });
    // Given without an extension, which the save adds; the load below therefore names the file
    // with it.
    const auto path = files["round"].getFullPathName();
    ASSERT_EQ ((int) withFile (midilearntools::saveAll, path)["num_mappings"], 2);

    // The map is emptied so that the mappings found later must come from the file, and a learn is
    // armed to show that loading leaves it pending.
    call (midilearntools::clearAll);
    call (midilearntools::start, R"({"param_id": "level_5"})");
    const auto volume = valueOf ("master_volume");

    const auto reply = withFile (midilearntools::loadAll, path + ".midimap");
    EXPECT_EQ (json (reply), "{\"success\": true, \"file\": " + juce::JSON::toString (path + ".midimap") + ", \"num_mappings\": 2}");
    EXPECT_EQ (manager().getControllerForParameter ("master_volume"), 7);
    EXPECT_EQ (manager().getControllerForParameter ("filter_cutoff_4"), 74);
    EXPECT_EQ (manager().getArmedParameterId(), "level_5");

    // Parameter changes from controllers arrive through the message loop, so it runs for a while
    // first. Comparing at once could miss a late move.
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (valueOf ("master_volume"), volume);
}

TEST_F (MidiLearnToolsTest, LoadFailuresLeaveTheMap)
{
    bind ({ { "master_volume", 7 } });
    const ScopedWorkingFolder working (files.get());

    // Valid JSON, but a list and not an object, so it gets the same error as text that isn't JSON
    // at all.
    files["array.midimap"].replaceWithText ("[1, 2]");
    files["text.midimap"].replaceWithText ("not json");
    files["folder.midimap"].createDirectory();

    EXPECT_EQ (json (call (midilearntools::loadAll)), R"({"success": false, "error": "Missing file path"})");
    for (const auto* name : { "array.midimap", "text.midimap" })
        EXPECT_EQ (json (withFile (midilearntools::loadAll, name)), R"({"success": false, "error": "Invalid JSON format"})") << name;
    // A missing file and a folder get the same answer, and the message repeats the name as sent,
    // without resolving it.
    for (const auto* name : { "absent.midimap", "folder.midimap", "./absent" })
        EXPECT_EQ (json (withFile (midilearntools::loadAll, name)), juce::String (R"({"success": false, "error": "File not found: )") + name + "\"}");

    // The mapping from before the failed loads still stands.
    EXPECT_EQ (manager().getControllerForParameter ("master_volume"), 7);
}

TEST_F (MidiLearnToolsTest, LoadCountsEveryObjectEntry)
{
    const auto file = files["mixed.midimap"];
    // Four entries, three of them objects: an unknown parameter, a known one without a controller,
    // and a complete one. The bare 3 isn't counted.
    file.replaceWithText (R"({"mappings": [{"param_id": "no_such_parameter", "cc": 5}, 3, {"param_id": "level_2"}, )"
                          R"({"param_id": "level_2", "cc": 40}], "version": 1})");
    bind ({ { "master_volume", 7 } });

    // The count is of objects read, not of mappings made: the reply says 3 while one binding,
    // level_2 on 40, results.
    EXPECT_EQ ((int) withFile (midilearntools::loadAll, file.getFullPathName())["num_mappings"], 3);
    EXPECT_EQ (manager().getControllerForParameter ("level_2"), 40);
    // Loading replaces the map and doesn't add to it, so the earlier binding is gone.
    EXPECT_EQ (manager().getControllerForParameter ("master_volume"), -1);
    EXPECT_EQ (manager().getParameterIndexForController (5), -1);

    // An object without a "mappings" list is still a valid file. It loads as zero mappings and so
    // empties the map.
    file.replaceWithText (R"({"version": 1})");
    EXPECT_EQ ((int) withFile (midilearntools::loadAll, file.getFullPathName())["num_mappings"], 0);
    EXPECT_EQ (manager().getControllerForParameter ("level_2"), -1);
}

TEST_F (MidiLearnToolsTest, InstanceSignature)
{
    // 1.0 is the top of the normalised range, and the voice count is expected to read 16 with the
    // parameter there.
    processor.getParameters().getParameter ("polyphony")->setValueNotifyingHost (1.0f);

    const auto reply = call (midilearntools::getInstanceSignature);
    EXPECT_EQ (reply.getDynamicObject()->getProperties().getName (0).toString(), "success");
    const auto& signature = reply["signature"];

    // Properties keep the order in which they were added, so joining the names checks both the set
    // of keys and their order.
    juce::StringArray keys;
    for (const auto& property : signature.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "plugin_name,plugin_version,build_type,process_id,sample_rate,block_size,num_voices,num_layers,pipe_name");

    EXPECT_EQ (signature["plugin_name"].toString(), "Fellmoor");
    EXPECT_EQ (signature["plugin_version"].toString(), "1.0.9");
    EXPECT_EQ (signature["build_type"].toString(), "Release");
    // The conversion to int on the next line would also accept text, so the type is checked first.
    EXPECT_TRUE (signature["process_id"].isInt());
    EXPECT_EQ ((int) signature["process_id"], getCurrentProcessId());
    EXPECT_EQ ((int) signature["num_voices"], 16);
    EXPECT_EQ ((int) signature["num_layers"], 8);
    EXPECT_EQ (signature["pipe_name"].toString(), ci->getPipeName());
}
} // namespace midilearntoolstest
