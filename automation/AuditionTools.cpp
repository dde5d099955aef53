// The preset audition for pipe clients, driven as the toolbar's audition controls drive it.

#include "automation/PresetTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "ui/presets/PresetAuditionManager.h"

namespace auditiontools
{
    /** Answers the missing-manager error and gives null, or gives the manager. */
    PresetAuditionManager* managerOrFail (CommandInterface& ci, ReplyCallback& reply)
    {
        // The callback comes in by reference and stays with the caller. When null is returned it
        // has already been used, so the caller must return without replying again.
        if (ci.auditionManager == nullptr)
            reply (CommandInterface::makeResponse (false, "Audition manager not available"));
        return ci.auditionManager;
    }

    juce::String stateText (const PresetAuditionManager& manager)
    {
        return manager.isAuditioning() ? "active" : "idle";
    }

    /** After a step: the state whether or not the step moved anything. */
    void replyStep (const PresetAuditionManager& manager, ReplyCallback& reply)
    {
        // Everything is read after the step, so can_next and can_previous tell a client whether
        // another step is open without a second request.
        auto result = presettools::makeSuccessReply();
        result->setProperty ("state", stateText (manager));
        result->setProperty ("preset_name", manager.getDisplayName());
        result->setProperty ("can_next", manager.canGoNext());
        result->setProperty ("can_previous", manager.canGoPrevious());
        reply (juce::var (result.get()));
    }

    // The caller passes filterActive in because the two callers decide it differently: setting
    // asks the manager, clearing states a fixed false. The count comes from the manager in both
    // cases, so this must run after the change.
    void replyFilter (const PresetAuditionManager& manager, bool filterActive, ReplyCallback& reply)
    {
        auto result = presettools::makeSuccessReply();
        result->setProperty ("filter_active", filterActive);
        result->setProperty ("total_count", manager.getPresetCount());
        reply (juce::var (result.get()));
    }
}

void presettools::handleAuditionNext (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    if (auto* manager = auditiontools::managerOrFail (ci, reply))
    {
        // Step first, reply second: replyStep reads the manager as it stands, so the other order
        // would report the preset being left.
        manager->next();
        auditiontools::replyStep (*manager, reply);
    }
}

void presettools::handleAuditionPrevious (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    if (auto* manager = auditiontools::managerOrFail (ci, reply))
    {
        manager->previous();
        auditiontools::replyStep (*manager, reply);
    }
}

void presettools::handleAuditionCancel (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* manager = auditiontools::managerOrFail (ci, reply);
    if (manager == nullptr)
        return;

    // Cancelling while idle gives an error reply and not a silent success, so a script can tell
    // that there was nothing to cancel.
    if (! manager->isAuditioning())
    {
        reply (CommandInterface::makeResponse (false, "No audition in progress"));
        return;
    }

    manager->cancelAudition();
    reply (CommandInterface::makeResponse (true, "Audition cancelled"));
}

// Gathers in one reply what the step and filter commands report separately, and adds the preset
// path and whether the backup file exists.
void presettools::handleAuditionGetState (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* manager = auditiontools::managerOrFail (ci, reply);
    if (manager == nullptr)
        return;

    const auto current = manager->getCurrentAuditionFile();

    auto result = makeSuccessReply();
    result->setProperty ("state", auditiontools::stateText (*manager));
    result->setProperty ("preset_name", manager->getDisplayName());
    // With no current file the property is still sent, as an empty text, so clients need not test
    // for its presence.
    result->setProperty ("preset_path", current != juce::File() ? current.getFullPathName() : juce::String());
    result->setProperty ("can_next", manager->canGoNext());
    result->setProperty ("can_previous", manager->canGoPrevious());
    result->setProperty ("filter_active", manager->hasFilter());
    result->setProperty ("total_count", manager->getPresetCount());
    // Looks at the disk at the moment of the request; a path that names a folder counts as false.
    result->setProperty ("temp_file_exists", manager->getBackupFile().existsAsFile());
    reply (juce::var (result.get()));
}

void presettools::handleAuditionSetFilter (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (auto* manager = auditiontools::managerOrFail (ci, reply))
    {
        // Tags and search text are handed over in one call. hasFilter is then asked afresh, so
        // filter_active tells what the manager holds and not what was requested.
        manager->setFilter (textsOf (request["tags"]), requestvalues::readText (request, "search"));
        auditiontools::replyFilter (*manager, manager->hasFilter(), reply);
    }
}

void presettools::handleAuditionClearFilter (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    if (auto* manager = auditiontools::managerOrFail (ci, reply))
    {
        manager->clearFilter();
        // Said false even when a call from inside a notification changed nothing.
        auditiontools::replyFilter (*manager, false, reply);
    }
}
