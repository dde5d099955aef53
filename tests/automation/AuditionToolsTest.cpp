/*
 * Sends the audition commands as JSON text and compares the replies as exact strings, so the order
 * of the keys and the spacing are checked too. The tests that need presets write them first and
 * then open the audition manager. They follow the audition from idle to active and back, and check
 * that its backup file is gone once it ends.
 */
#include "automation/PresetToolsTestSupport.h"

namespace auditiontoolstest
{
struct AuditionTools : presettoolstestsupport::ToolFixture
{
    // A preset load may still be running when a test ends, so messages are pumped for up to 2000
    // ms until it is done, while the fixture still exists. Tests that never open the audition have
    // nothing to wait for.
    ~AuditionTools() override
    {
        if (audition != nullptr)
            testsupport::pumpMessagesUntil ([this] { return ! audition->isLoadingPreset(); }, 2000);
    }

    /** Alpha (tagged warm), Bravo and Charlie, listed in that order. */
    void writeThree()
    {
        alpha = writePreset (folder, "Alpha", metadataOf ("Alpha", {}, { "warm" }));
        bravo = writePreset (folder, "Bravo", metadataOf ("Bravo"));
        charlie = writePreset (folder, "Charlie", metadataOf ("Charlie"));
    }

    // Both flags take the same value because stepping wraps round: with presets listed both
    // directions work, with none neither does. The name goes through the JSON writer so that it is
    // quoted and escaped as in the real reply.
    juce::String stepReply (const char* state, const juce::String& name, bool canMove)
    {
        const auto flag = canMove ? juce::String ("true") : juce::String ("false");
        return "{\"success\": true, \"state\": \"" + juce::String (state) + "\", \"preset_name\": " + juce::JSON::toString (name)
             + ", \"can_next\": " + flag + ", \"can_previous\": " + flag + "}";
    }

    juce::File alpha, bravo, charlie;
};

TEST_F (AuditionTools, EveryToolNeedsTheManager)
{
    // openAudition() is not called here, so all six commands must fail with the same error.
    for (const auto* command : { "audition_navigate_next", "audition_navigate_previous", "audition_cancel",
                                 "audition_get_state", "audition_set_filter", "audition_clear_filter" })
        EXPECT_EQ (callText ("{\"command\": \"" + juce::String (command) + "\"}"), errorText ("Audition manager not available"))
            << command;
}

TEST_F (AuditionTools, AnEmptyFolderLeavesTheAuditionIdle)
{
    auto& manager = openAudition();
    // A step with nothing to go to still reports success; the state stays idle and the name stays
    // that of the preset being edited.
    EXPECT_EQ (callText (R"({"command": "audition_navigate_next"})"), stepReply ("idle", manager.getEditingPresetName(), false));
    EXPECT_EQ (callText (R"({"command": "audition_navigate_previous"})"), stepReply ("idle", manager.getEditingPresetName(), false));
    EXPECT_FALSE (manager.getBackupFile().exists());
    EXPECT_EQ (callText (R"({"command": "audition_cancel"})"), errorText ("No audition in progress"));
}

TEST_F (AuditionTools, StepsWrapFromIdleAndCancelReturnsToTheEditingState)
{
    writeThree();
    auto& manager = openAudition();
    // Read before the first step, because cancelling must bring this name back.
    const auto editing = manager.getEditingPresetName();

    EXPECT_EQ (callText (R"({"command": "audition_navigate_next"})"), stepReply ("active", "Alpha", true));
    EXPECT_EQ (callText (R"({"command": "audition_get_state"})"),
               "{\"success\": true, \"state\": \"active\", \"preset_name\": \"Alpha\", \"preset_path\": "
                   + juce::JSON::toString (alpha.getFullPathName())
                   + ", \"can_next\": true, \"can_previous\": true, \"filter_active\": false, \"total_count\": 3, "
                     "\"temp_file_exists\": true}");
    EXPECT_EQ (callText (R"({"command": "audition_navigate_next"})"), stepReply ("active", "Bravo", true));
    EXPECT_EQ (callText (R"({"command": "audition_navigate_previous"})"), stepReply ("active", "Alpha", true));
    // Alpha is the first of the three, so going back from it wraps to Charlie, the last.
    EXPECT_EQ (callText (R"({"command": "audition_navigate_previous"})"), stepReply ("active", "Charlie", true));

    EXPECT_EQ (callText (R"({"command": "audition_cancel"})"), R"({"success": true, "message": "Audition cancelled"})");
    // The name is the edited preset's again and the path is empty, but both directions stay
    // possible because the three presets are still listed.
    EXPECT_EQ (callText (R"({"command": "audition_get_state"})"),
               "{\"success\": true, \"state\": \"idle\", \"preset_name\": " + juce::JSON::toString (editing)
                   + ", \"preset_path\": \"\", \"can_next\": true, \"can_previous\": true, \"filter_active\": false, "
                     "\"total_count\": 3, \"temp_file_exists\": false}");
    EXPECT_EQ (callText (R"({"command": "audition_cancel"})"), errorText ("No audition in progress"));

    // From idle, previous starts at the last.
    EXPECT_EQ (callText (R"({"command": "audition_navigate_previous"})"), stepReply ("active", "Charlie", true));
}

TEST_F (AuditionTools, FiltersNarrowTheListAndEndAnAuditionTheyHide)
{
    writeThree();
    auto& manager = openAudition();

    // The search finds text inside a name: "rav" matches Bravo alone.
    EXPECT_EQ (callText (R"({"command": "audition_set_filter", "search": "rav"})"),
               R"({"success": true, "filter_active": true, "total_count": 1})");
    // Tags match without regard to case, so "WARM" finds Alpha. The empty search replaces "rav";
    // had that stayed in force, Alpha would not match and the count would be 0.
    EXPECT_EQ (callText (R"({"command": "audition_set_filter", "tags": ["WARM"], "search": ""})"),
               R"({"success": true, "filter_active": true, "total_count": 1})");
    // With no tags and no search text left, the filter counts as off.
    EXPECT_EQ (callText (R"({"command": "audition_set_filter", "tags": []})"),
               R"({"success": true, "filter_active": false, "total_count": 3})");

    call (R"({"command": "audition_navigate_next"})");
    ASSERT_TRUE (manager.isAuditioning());
    // No preset has this tag, so the one being auditioned drops out of the list. That ends the
    // audition just as a cancel would: the state is idle and the backup file is gone.
    EXPECT_EQ (callText (R"({"command": "audition_set_filter", "tags": ["nobody"]})"),
               R"({"success": true, "filter_active": true, "total_count": 0})");
    EXPECT_FALSE (manager.isAuditioning());
    EXPECT_FALSE (manager.getBackupFile().exists());
    EXPECT_EQ (call (R"({"command": "audition_get_state"})")["state"].toString(), "idle");

    EXPECT_EQ (callText (R"({"command": "audition_clear_filter"})"), R"({"success": true, "filter_active": false, "total_count": 3})");
    EXPECT_FALSE (manager.hasFilter());
}

} // namespace auditiontoolstest
