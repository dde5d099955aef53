/*
 * Lets the user try presets in the running processor and return to their own work. beginAudition()
 * keeps that work twice, as a block in memory and as a backup file with a JSON sidecar; the
 * audition then ends by cancelling, which restores it, or by committing, loading or saving, which
 * discard it. At construction a backup left behind by an ended manager or program may be restored.
 * Parameter changes mark the preset modified except while loadingPreset is set, and isNotifying
 * turns navigation calls made from inside a listener into no-ops.
 */
#include "ui/presets/PresetAuditionManager.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "common/platform/ProcessPresence.h"
#include "common/platform/UserDataFolder.h"
#include "persistence/JsonText.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SuspendProcessingScope.h"
#include "processor/ProcessorStateStore.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace
{
const juce::String backupPrefix ("audition-backup-");
const juce::String logContext ("PresetAudition");

/** Plug-in instances share a process, so each live manager holds a slot of its own. A manager
    that ends during an audition leaves its slot to its processor: that processor still holds
    the user's state, and only its next manager may take the backup back. The slot is free
    again once that processor has ended; its backup is then nobody's to restore (the host was
    given the held state), so it is set aside, not left for another instance to take. */
void setBackupAside (const juce::File& candidate, const juce::String& why);

// A number is in live while a manager uses it and in leftToProcessor after a manager ended during
// an audition. acquire() and release() move it between the two, so it is in at most one of them.
struct InstanceSlots
{
    struct LeftSlot
    {
        // Compared as an address and not dereferenced; the weak pointer beside it tells whether
        // the processor still exists.
        const void* processor = nullptr;
        std::weak_ptr<const OwnerLifetime> lifetime;
        juce::File backup;

        bool processorEnded() const
        {
            const auto l = lifetime.lock();
            return l == nullptr || ! l->isAlive();
        }
    };

    std::set<int> live;
    std::map<int, LeftSlot> leftToProcessor;

    ~InstanceSlots()
    {
        // The host is unloading the plug-in, or the program ends: an instance whose editor
        // closed during an audition gave the user's state to its host, which has it now.
        // Its backup would otherwise stay for a later program to find.
        for (const auto& [slot, left] : leftToProcessor)
        {
            // A processor that is still alive here keeps its backup on disk.
            if (! left.processorEnded())
                continue;
            left.backup.withFileExtension (".json").deleteFile();
            left.backup.withFileExtension (".tmp").deleteFile();
            left.backup.deleteFile();
        }
    }

    void forgetEndedProcessors()
    {
        for (auto it = leftToProcessor.begin(); it != leftToProcessor.end();)
        {
            if (! it->second.processorEnded())
            {
                ++it;
                continue;
            }

            if (it->second.backup.existsAsFile())
                setBackupAside (it->second.backup, "The instance that held an audition backup has ended");
            // erase() returns the next entry, so the loop must not advance again after it.
            it = leftToProcessor.erase (it);
        }
    }

    int acquire (const CorvaneAudioProcessor& processor)
    {
        // Comes before the address comparison: a new processor may be created where an ended one
        // was and would otherwise inherit its slot.
        forgetEndedProcessors();

        for (auto it = leftToProcessor.begin(); it != leftToProcessor.end(); ++it)
        {
            // The address alone is not enough. When the processor no longer holds the state from
            // the audition, the old slot stays reserved and the new manager gets another number.
            if (it->second.processor == &processor && processor.getStateStore().hasHeldState())
            {
                const int slot = it->first;
                leftToProcessor.erase (it);
                live.insert (slot);
                return slot;
            }
        }

        // Takes the lowest free number: with 0 and 2 live and 1 left to a processor, the result is
        // 3.
        int slot = 0;
        while (live.count (slot) > 0 || leftToProcessor.count (slot) > 0)
            ++slot;

        live.insert (slot);
        return slot;
    }

    void release (int slot, const CorvaneAudioProcessor& processor, bool auditioning, const juce::File& backup)
    {
        // Slots of processors that ended meanwhile are free from now on, not only at the next start.
        forgetEndedProcessors();
        live.erase (slot);
        // The slot stays taken when the manager ends during an audition, as its backup still holds
        // the user's work. Otherwise the number is free at once.
        if (auditioning)
            leftToProcessor[slot] = { &processor, processor.getLifetime(), backup };
    }

    bool isHeld (int slot)
    {
        forgetEndedProcessors();
        return live.count (slot) > 0 || leftToProcessor.count (slot) > 0;
    }
};

// One table for all managers of this module, built at first use. It has no lock, so managers have
// to be created and destroyed on the same thread.
InstanceSlots& instanceSlots()
{
    static InstanceSlots slots;
    return slots;
}

struct BackupName
{
    int slot = -1;            // -1: not a name this program writes
    juce::int64 processId = 0; // 0: no usable id
};

/** "audition-backup-<pid>" or "audition-backup-i<n>-<pid>": the id is what follows the last
    '-', read as a leading decimal integer. */
BackupName parseBackupName (const juce::File& file)
{
    BackupName result;
    const auto name = file.getFileNameWithoutExtension();
    // "audition-backup-4321" gives slot 0 and id 4321, and "audition-backup-i2-4321" gives slot 2
    // and the same id. "audition-backup-4321-orphan" has no digits after its last dash, so its id
    // stays 0 and recovery passes it over.
    const auto dash = name.lastIndexOfChar ('-');
    const auto idText = dash >= 0 ? name.substring (dash + 1) : name;

    const auto trimmed = idText.trimStart();
    auto digits = trimmed;
    bool negative = false;
    if (digits.startsWithChar ('+') || digits.startsWithChar ('-'))
    {
        negative = digits.startsWithChar ('-');
        digits = digits.substring (1);
    }
    digits = digits.initialSectionContainingOnly ("0123456789");

    // Longer than any process id: not one.
    if (digits.isNotEmpty() && digits.length() <= 10)
    {
        const auto value = digits.getLargeIntValue();
        result.processId = negative ? -value : value;
    }

    if (name.startsWith (backupPrefix))
    {
        // The last dash is the prefix's own, so there is no slot part between prefix and id.
        if (dash == backupPrefix.length() - 1)
        {
            result.slot = 0;
        }
        else
        {
            const auto middle = name.substring (backupPrefix.length(), dash);
            const auto number = middle.substring (1);

            if (middle.startsWithChar ('i') && number.isNotEmpty() && number.length() <= 6
                && number.containsOnly ("0123456789"))
                result.slot = number.getIntValue();
        }
    }

    return result;
}

// An empty result switches the backups off: recovery finds nothing to search, and beginAudition()
// refuses to start. A path that is given but not absolute ends that way too, instead of falling
// back to the default folder.
juce::File systemFolderFor (const juce::String& path)
{
    if (path.isNotEmpty())
    {
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);

        logError ("System folder \"" + path + "\" is not absolute; audition backups are off", logContext);
        return {};
    }

    // Never a folder relative to wherever the program was started.
    if (getUserApplicationDataFolder().getFullPathName().isEmpty())
    {
        logError ("No per-user application-data folder; audition backups are off", logContext);
        return {};
    }

    return getProductSystemDirectory();
}

/** Inside a host: instances of many projects share the process and the backup names. */
bool isPlugInProcessor (const juce::AudioProcessor& processor)
{
    return processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
        && processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined;
}

bool backupCameFromPlugIn (const juce::File& backup)
{
    const auto parsed = juce::JSON::parse (backup.withFileExtension (".json").loadFileAsString());
    auto* object = parsed.getDynamicObject();
    // A missing or unreadable sidecar counts as not coming from a plug-in.
    return object != nullptr && object->getProperty ("wrapperType").toString() == "plugin";
}

/** Renames a backup and its sidecar to "<name>-orphan": kept, and never a candidate again. */
void setBackupAside (const juce::File& candidate, const juce::String& why)
{
    const auto base = candidate.getFileNameWithoutExtension() + "-orphan";
    const auto sidecar = candidate.withFileExtension (".json");
    // An earlier set-aside backup of the same name is kept; the new one gets a name that is still
    // free.
    const auto target = candidate.getSiblingFile (base + ".cvp").getNonexistentSibling (false);

    if (candidate.moveFileTo (target))
    {
        // The sidecar follows only after the backup has moved, and under the same base name, so
        // the pair stays together.
        if (sidecar.existsAsFile())
            sidecar.moveFileTo (target.withFileExtension (".json"));
        logError (why + "; kept " + candidate.getFileName() + " as " + target.getFileName() + " without restoring it",
                  logContext);
    }
    else
    {
        logError ("Could not set aside the audition backup " + candidate.getFullPathName(), logContext);
    }
}

/** The sidecar's editing file, taken only as an existing preset file given by a full path. */
juce::File adoptableEditingFile (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    return file.hasFileExtension (presetfile::extension) && isPresetFile (file) ? file : juce::File();
}
} // namespace

//==============================================================================
PresetAuditionManager::PresetAuditionManager (CorvaneAudioProcessor& p, PresetDirectory& directory,
                                              const juce::String& systemFolderPath)
    : PresetAuditionManager (p, directory, nullptr, systemFolderPath)
{
}

PresetAuditionManager::PresetAuditionManager (CorvaneAudioProcessor& p, PresetLibrary& l, const juce::String& systemFolderPath)
    : PresetAuditionManager (p, l.getDirectory(), &l, systemFolderPath)
{
}

// The order matters: the slot must be known before recovery, which uses it to tell this manager's
// backup from those of others, and recovery must come before the processor's preset record is
// read.
PresetAuditionManager::PresetAuditionManager (CorvaneAudioProcessor& p, PresetDirectory& directory, PresetLibrary* l,
                                              const juce::String& systemFolderPath)
    : processor (p), presetDirectory (directory), library (l), systemFolder (systemFolderFor (systemFolderPath))
{
    for (auto* parameter : static_cast<juce::AudioProcessor&> (processor).getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // Parameters whose ID starts with "midi_note_" are left out, so a change to one does not
        // mark the preset as modified.
        if (withId == nullptr || ! withId->paramID.startsWith ("midi_note_"))
            watchedParameters.push_back (parameter);
    }

    instanceSlot = instanceSlots().acquire (processor);

    presetDirectory.addListener (this);
    for (auto* parameter : watchedParameters)
        parameter->addListener (this);

    // The weak reference makes a call that arrives after this manager has gone do nothing.
    stateRestoredListenerId = processor.addStateRestoredListener ([weak = juce::WeakReference<PresetAuditionManager> (this)]
    {
        if (auto* self = weak.get())
            self->hostStateRestored();
    });

    rebuildList();
    recoverBackups();

    // A restored backup brought its own name, file and modified flag, which the processor's record
    // must not overwrite.
    if (! restoredFromBackup)
    {
        const auto reference = processor.getStateStore().getCurrentPreset();
        if (reference.hasReference)
        {
            editingPresetName = reference.name;
            editingPresetFile = reference.file;
            presetModified = reference.modified;
            editingStateFromProcessor = true;
        }
    }

    // Picks up changes that parameterValueChanged() noted on other threads.
    modificationPoll.startWithPeriodMs (modificationPollMs);
}

PresetAuditionManager::~PresetAuditionManager()
{
    // First: a parameter change on another thread finishes before this returns.
    for (auto* parameter : watchedParameters)
        parameter->removeListener (this);

    modificationPoll.stop();
    // Callbacks still queued by scheduleLoadEnd() find a null reference from here on.
    masterReference.clear();

    processor.removeStateRestoredListener (stateRestoredListenerId);
    presetDirectory.removeListener (this);

    // The backup files are not deleted here. If an audition is running, the next manager of the
    // same processor gets the slot back and can restore them.
    instanceSlots().release (instanceSlot, processor, isAuditioning(), getBackupFile());
}

juce::File PresetAuditionManager::getBackupFile() const
{
    if (systemFolder == juce::File())
        return {};

    // Writes the names parseBackupName() reads; slot 0 has no "i" part. The process id keeps
    // programs apart, the slot keeps managers within one process apart.
    const auto slotPart = instanceSlot == 0 ? juce::String() : "i" + juce::String (instanceSlot) + "-";
    return systemFolder.getChildFile (backupPrefix + slotPart + juce::String (getCurrentProcessId()) + ".cvp");
}

void PresetAuditionManager::notifyListeners()
{
    // A notice raised from within a listener is dropped, so listeners cannot recurse into each
    // other.
    if (isNotifying)
        return;

    isNotifying = true;
    listeners.call ([] (Listener& l) { l.auditionStateChanged(); });
    isNotifying = false;
}

//==============================================================================
void PresetAuditionManager::rebuildList()
{
    auto entries = library != nullptr ? library->getEntries() : presetDirectory.getPresets();

    if (filterTags.isEmpty() && searchText.isEmpty())
        auditionList = std::move (entries);
    else
        auditionList = filterPresetEntries (entries, searchText, filterTags, nullptr);
}

void PresetAuditionManager::setFilter (const juce::StringArray& tags, const juce::String& text)
{
    if (isNotifying)
        return;

    filterTags = tags;
    searchText = text;
    rebuildList();

    // When the new filter hides the preset being auditioned, there is no position left to step
    // from, so the audition ends. cancelAudition() sends the notice itself.
    if (isAuditioning() && getCurrentIndex() < 0)
        cancelAudition();
    else
        notifyListeners();
}

void PresetAuditionManager::clearFilter()
{
    setFilter ({}, {});
}

int PresetAuditionManager::getCurrentIndex() const
{
    // Idle means an empty file, which gives -1, as does an auditioned file that the current list
    // does not contain.
    const auto path = currentAuditionFile.getFullPathName();
    if (path.isEmpty())
        return -1;

    for (size_t i = 0; i < auditionList.size(); ++i)
        if (auditionList[i].file.getFullPathName() == path)
            return (int) i;

    return -1;
}

bool PresetAuditionManager::canGoNext() const
{
    // While idle, stepping can begin at either end of any list that is not empty. During an
    // audition the current file must be in the list, which the editing preset, auditioned for
    // comparison, need not be.
    return ! auditionList.empty() && (state == AuditionState::Idle || getCurrentIndex() >= 0);
}

//==============================================================================
void PresetAuditionManager::next()
{
    if (isNotifying || auditionList.empty())
        return;

    const int n = (int) auditionList.size();
    int target = 0;

    if (isAuditioning())
    {
        const int i = getCurrentIndex();
        if (i < 0)
            return;
        // Wraps at the end: with 5 entries, index 4 goes to 0. A fresh audition starts with the
        // first entry.
        target = (i + 1) % n;
    }
    else if (! beginAudition())
    {
        return;
    }

    currentAuditionFile = auditionList[(size_t) target].file;
    // The result is not looked at: a preset that fails to load still becomes the current one, so
    // the next press moves past it.
    loadAuditionFile (currentAuditionFile);
    notifyListeners();
}

void PresetAuditionManager::previous()
{
    if (isNotifying || auditionList.empty())
        return;

    const int n = (int) auditionList.size();
    int target = n - 1;

    if (isAuditioning())
    {
        const int i = getCurrentIndex();
        if (i < 0)
            return;
        // Adding n keeps the value from going negative: with 5 entries, index 0 goes to (0 + 5 -
        // 1) % 5 = 4. A fresh audition starts with the last entry.
        target = (i + n - 1) % n;
    }
    else if (! beginAudition())
    {
        return;
    }

    currentAuditionFile = auditionList[(size_t) target].file;
    loadAuditionFile (currentAuditionFile);
    notifyListeners();
}

bool PresetAuditionManager::auditionFile (const juce::File& file)
{
    if (isNotifying || file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    // Brings the list up to date before the search. The active filter applies, so a file it hides
    // is refused.
    rebuildList();

    const auto path = file.getFullPathName();
    const bool listed = std::any_of (auditionList.begin(), auditionList.end(),
                                     [&] (const PresetFileEntry& e) { return e.file.getFullPathName() == path; });
    if (! listed)
        return false;

    // beginAudition() also gives false during an audition, hence the first test. Going from one
    // auditioned preset to another keeps the backup made at the start.
    if (! isAuditioning() && ! beginAudition())
        return false;

    currentAuditionFile = file;

    if (loadAuditionFile (file))
    {
        notifyListeners();
        return true;
    }

    // A failed load ends the whole audition, including one already running, and the user's own
    // state comes back.
    cancelAudition();
    return false;
}

void PresetAuditionManager::toggleCompareWithSaved()
{
    if (isNotifying)
        return;

    // The comparison is an audition of the editing preset's own file, so the second press just
    // cancels it. Pressed during an audition of another preset, it returns to the working state as
    // well.
    if (isAuditioning())
    {
        cancelAudition();
        return;
    }

    if (! editingPresetFile.existsAsFile() || ! beginAudition())
        return;

    currentAuditionFile = editingPresetFile;

    if (loadAuditionFile (currentAuditionFile))
        notifyListeners();
    else
        cancelAudition();
}

bool PresetAuditionManager::beginAudition()
{
    // A second backup would hold the auditioned preset and overwrite the user's work.
    if (isAuditioning())
        return false;

    const auto backup = getBackupFile();
    if (backup == juce::File())
        return false;

    // Loading an auditioned preset clears presetModified, so cancelAudition() needs this copy to
    // put it back.
    modifiedBeforeAudition = presetModified;
    processor.getStateStore().clearHeldState();
    mirrorEditingPreset();

    capturedState.reset();
    processor.getStateInformation (capturedState);

    if (! systemFolder.isDirectory())
        systemFolder.createDirectory();
    // The backup holds the user's work, recordings included: no one else may read it.
    if (systemFolder.isDirectory())
        restrictFolderToOwner (systemFolder);

    // The backup is written under a temporary name and moved into place when complete, so a
    // program that ends halfway leaves no partial file under the backup's name.
    const auto temporary = getTemporaryFile();

    if (! savePresetFile (temporary, processor, makeDefaultPresetMetadata (editingPresetName)))
    {
        temporary.deleteFile();
        logError ("Could not write the audition backup " + temporary.getFullPathName(), logContext);
        return false;
    }

    if ((backup.exists() && ! backup.deleteFile()) || ! temporary.moveFileTo (backup))
    {
        temporary.deleteFile();
        logError ("Could not put the audition backup in place at " + backup.getFullPathName(), logContext);
        return false;
    }

    // The audition goes on if this fails. Recovery can then still read the name from the backup's
    // own metadata, but knows no editing file and takes the preset as unmodified.
    writeSidecar();
    // Reached only with the backup in place; each failure above returns while still idle and with
    // no state held.
    state = AuditionState::Auditioning;
    processor.getStateStore().setHeldState (capturedState);
    return true;
}

bool PresetAuditionManager::writeSidecar() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("editingPresetName", editingPresetName);
    object->setProperty ("editingPresetFile", editingPresetFile.getFullPathName());
    object->setProperty ("isPresetModified", presetModified);
    object->setProperty ("pid", getCurrentProcessId());
    // recoverBackups() reads this to keep plug-in backups and those of standalone programs apart.
    object->setProperty ("wrapperType", isPlugInProcessor (processor) ? "plugin" : "standalone");

    const auto text = jsontext::toString (juce::var (object));

    // Complete or absent, never half written.
    juce::TemporaryFile temporary (getSidecarFile());
    {
        // The inner block closes the stream before the target is replaced, as an open file cannot
        // be moved on every platform.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.writeText (text, false, false, nullptr))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool PresetAuditionManager::loadAuditionFile (const juce::File& file)
{
    startLoadSuppression();

    const bool loaded = loadPresetFile (file, processor);
    if (loaded)
        presetModified = false;

    // Also runs after a failed load; without it later edits would no longer mark the preset as
    // modified.
    scheduleLoadEnd();
    return loaded;
}

void PresetAuditionManager::startLoadSuppression()
{
    // Each load gets a number of its own. If load 8 starts while the end of load 7 is still
    // queued, that end finds 8 and leaves the suppression on.
    ++loadGeneration;
    loadingPreset = true;
}

void PresetAuditionManager::scheduleLoadEnd()
{
    const int generation = loadGeneration;
    juce::WeakReference<PresetAuditionManager> weak (this);

    // The load's own parameter notifications may themselves arrive as posted messages; the
    // second hop lets those still meet the suppression.
    juce::MessageManager::callAsync ([weak, generation]
    {
        juce::MessageManager::callAsync ([weak, generation]
        {
            if (auto* self = weak.get())
                if (self->loadGeneration == generation)
                    self->loadingPreset = false;
        });
    });
}

void PresetAuditionManager::deleteBackupFiles()
{
    getBackupFile().deleteFile();
    getTemporaryFile().deleteFile();
    getSidecarFile().deleteFile();
}

void PresetAuditionManager::endAuditionState()
{
    state = AuditionState::Idle;
    currentAuditionFile = juce::File();
    capturedState.reset();
    processor.getStateStore().clearHeldState();
}

void PresetAuditionManager::commitAudition()
{
    if (isNotifying || ! isAuditioning())
        return;

    // Nothing is loaded here, as the processor already holds the auditioned preset; only the way
    // back is given up.
    deleteBackupFiles();
    editingPresetFile = currentAuditionFile;
    // Taken before endAuditionState(), which empties currentAuditionFile.
    editingPresetName = currentAuditionFile.getFileNameWithoutExtension();
    presetModified = false;
    endAuditionState();
    notifyListeners();
}

void PresetAuditionManager::cancelAudition()
{
    if (isNotifying || ! isAuditioning())
        return;

    const bool wasModified = modifiedBeforeAudition;
    // The restore changes parameters too, and those changes are not edits by the user.
    startLoadSuppression();

    const auto backup = getBackupFile();

    // The backup is deleted only after it has loaded, so a failed load loses nothing.
    if (backup.existsAsFile() && loadPresetFile (backup, processor))
    {
        backup.deleteFile();
        getSidecarFile().deleteFile();
    }
    else
    {
        // The block taken at begin is the same state; the file stays for a later recovery.
        logError ("Could not load the audition backup " + backup.getFullPathName()
                      + "; restored the state held in memory",
                  logContext);
        restoreCapturedState();
        // The sidecar stays as long as its backup does, since a later recovery reads the name and
        // file from it.
        if (! backup.existsAsFile())
            getSidecarFile().deleteFile();
    }

    getTemporaryFile().deleteFile();
    endAuditionState();
    // Set after the restore, so the flag again says what it said before the audition.
    presetModified = wasModified;
    scheduleLoadEnd();
    notifyListeners();
}

void PresetAuditionManager::restoreCapturedState()
{
    // With nothing captured the processor is left as it is.
    if (capturedState.isEmpty())
        return;

    const SuspendProcessingScope suspension (processor);
    const LoadingPresetScope loading (processor);
    processor.setStateInformation (capturedState.getData(), (int) capturedState.getSize());
}

//==============================================================================
void PresetAuditionManager::recoverBackups()
{
    // Searches for backups that belong to no running audition and restores one if exactly one
    // qualifies. With several, all are set aside; with none, nothing changes. The constructor
    // learns of a restore through restoredFromBackup.
    if (systemFolder == juce::File() || ! systemFolder.isDirectory())
        return;

    const int ownId = getCurrentProcessId();
    const bool plugIn = isPlugInProcessor (processor);
    auto& slots = instanceSlots();
    juce::Array<juce::File> candidates;

    for (const auto& file : systemFolder.findChildFiles (juce::File::findFiles, false, backupPrefix + "*.cvp"))
    {
        const auto name = parseBackupName (file);

        if (name.processId == ownId)
        {
            // Another live manager of this process, or one whose processor still waits for it.
            if (name.slot != instanceSlot && name.slot >= 0 && slots.isHeld (name.slot))
                continue;
            // What is left is a backup of this manager's own slot or of a slot that nobody holds.
            candidates.add (file);
        }
        else if (name.processId > 0 && ! isProcessRunning (name.processId))
        {
            // An ended host's instance may have belonged to any project; its project keeps the
            // state the host was given during the audition. Restoring it into whichever
            // instance opens first would overwrite another project's work.
            const bool fromPlugIn = backupCameFromPlugIn (file);
            if (fromPlugIn && plugIn)
                setBackupAside (file, "An audition backup left by an ended host");
            else if (fromPlugIn == plugIn)
                candidates.add (file);
            // Otherwise it is the other kind's: left for a program of that kind.
        }
    }

    if (candidates.size() > 1)
    {
        // No way to tell whose work each is: none is restored, none thrown away.
        for (const auto& candidate : candidates)
            setBackupAside (candidate, "Several audition backups left by ended programs");
        return;
    }

    if (candidates.isEmpty())
        return;

    const auto candidate = candidates.getFirst();
    const auto sidecar = candidate.withFileExtension (".json");

    // Tested before loading, so that a broken file is removed now and does not come up again at
    // each start.
    if (! isPresetFile (candidate))
    {
        logError ("Deleted an audition backup that is not a preset file: " + candidate.getFullPathName(), logContext);
        sidecar.deleteFile();
        candidate.deleteFile();
        return;
    }

    juce::String name;
    juce::File file;
    bool modified = false;

    const auto parsed = juce::JSON::parse (sidecar.loadFileAsString());
    if (auto* object = parsed.getDynamicObject())
    {
        name = object->getProperty ("editingPresetName").toString();
        file = adoptableEditingFile (object->getProperty ("editingPresetFile").toString());
        modified = object->hasProperty ("isPresetModified") && (bool) object->getProperty ("isPresetModified");
    }

    // beginAudition() gave the backup the editing preset's name, so its metadata can stand in for
    // a missing sidecar.
    if (name.trim().isEmpty())
        name = readPresetMetadata (candidate).name.trim();

    startLoadSuppression();
    const bool loaded = loadPresetFile (candidate, processor);
    scheduleLoadEnd();

    if (! loaded)
    {
        // The file keeps its name, so a later start can try again.
        logError ("Could not restore the audition backup " + candidate.getFullPathName() + "; it is kept", logContext);
        return;
    }

    editingPresetName = name;
    editingPresetFile = file;
    presetModified = modified;

    // Deleted only now, with the work back in the processor and the name, file and flag taken
    // over.
    candidate.deleteFile();
    sidecar.deleteFile();
    restoredFromBackup = true;
    state = AuditionState::Idle;
    currentAuditionFile = juce::File();
    // The loaded state is the live one again, so the block held since the audition is no longer
    // needed.
    processor.getStateStore().clearHeldState();
}

//==============================================================================
juce::String PresetAuditionManager::getDisplayName() const
{
    return currentAuditionFile != juce::File() ? currentAuditionFile.getFileNameWithoutExtension()
                                                : editingPresetName;
}

void PresetAuditionManager::mirrorEditingPreset()
{
    // Passes name, file and flag in one call, so callers change their members first and mirror
    // afterwards.
    processor.setCurrentPreset (editingPresetName, editingPresetFile, presetModified);
}

void PresetAuditionManager::setEditingPresetName (const juce::String& name)
{
    editingPresetName = name;
    mirrorEditingPreset();
    notifyListeners();
}

void PresetAuditionManager::setEditingPresetFile (const juce::File& file)
{
    editingPresetFile = file;
    // Sends no notice, unlike the change of name and the clearing of the file.
    mirrorEditingPreset();
}

void PresetAuditionManager::clearEditingPresetFile()
{
    editingPresetFile = juce::File();
    mirrorEditingPreset();
    notifyListeners();
}

void PresetAuditionManager::markPresetModified()
{
    // Returning when the flag is already set means a dragged control notifies the listeners once,
    // not for each value.
    if (loadingPreset.load() || presetModified)
        return;

    presetModified = true;
    mirrorEditingPreset();
    notifyListeners();
}

void PresetAuditionManager::presetLoaded (const juce::File& file)
{
    if (isAuditioning())
    {
        // The newly loaded preset replaces the user's earlier work on purpose, so the backup is
        // deleted rather than restored.
        deleteBackupFiles();
        endAuditionState();
    }

    editingPresetFile = file;
    editingPresetName = file.getFileNameWithoutExtension();
    presetModified = false;
    mirrorEditingPreset();
    // Ends the suppression that suppressModificationForLoad() began; the flag was cleared directly
    // above, so late notifications of the load do not set it again.
    scheduleLoadEnd();
    notifyListeners();
}

void PresetAuditionManager::presetSaved (const juce::File& file)
{
    if (isAuditioning())
    {
        // commitAudition() takes file and name from currentAuditionFile, so the saved file is put
        // there first and becomes the editing preset.
        currentAuditionFile = file;
        commitAudition();
        return;
    }

    editingPresetFile = file;
    editingPresetName = file.getFileNameWithoutExtension();

    if (presetModified)
    {
        presetModified = false;
        notifyListeners();
    }

    mirrorEditingPreset();
}

void PresetAuditionManager::suppressModificationForLoad()
{
    startLoadSuppression();
}

void PresetAuditionManager::presetLoadFailed()
{
    // The counterpart of suppressModificationForLoad() for a load that failed. Without it the
    // suppression would stay on and edits would go unnoticed.
    scheduleLoadEnd();
}

//==============================================================================
void PresetAuditionManager::presetListChanged()
{
    rebuildList();

    // The auditioned preset may have been deleted or may no longer match the filter; the user's
    // own state is then restored.
    if (isAuditioning() && getCurrentIndex() == -1)
        cancelAudition();
    else
        notifyListeners();
}

void PresetAuditionManager::presetFolderChanged()
{
    rebuildList();

    // A new folder ends an audition even if the same file is still listed.
    if (isAuditioning())
        cancelAudition();
    else
        notifyListeners();
}

void PresetAuditionManager::parameterValueChanged (int, float)
{
    if (loadingPreset.load())
        return;

    // Marking changes plain members and calls listeners, so it is done on the message thread only.
    // Other threads, such as the audio thread, just set an atomic flag for the poll.
    if (juce::MessageManager::existsAndIsCurrentThread())
        markPresetModified();
    else
        modificationPending.store (true);
}

void PresetAuditionManager::pollModification()
{
    // exchange() clears the flag even while a load is suppressed, so a change made by the load is
    // not counted later as an edit.
    if (modificationPending.exchange (false) && ! loadingPreset.load())
        markPresetModified();
}

void PresetAuditionManager::hostStateRestored()
{
    // The processor drops the held block when a host state arrives; an audition's own loads
    // keep it.
    if (! isAuditioning() || processor.getStateStore().hasHeldState())
        return;

    // The host's state has replaced both the auditioned preset and the work before it. The backup
    // is dropped, not restored, as restoring it would overwrite what the host just set.
    deleteBackupFiles();
    endAuditionState();

    // Name, file and flag now come from the processor's record, so they describe the state the
    // host brought.
    const auto reference = processor.getStateStore().getCurrentPreset();
    editingPresetName = reference.name;
    editingPresetFile = reference.file;
    presetModified = reference.modified;
    notifyListeners();
}
