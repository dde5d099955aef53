/*
 * Checks that a user can listen through presets without losing unsaved work, even when the program
 * dies meanwhile. The manager's first step writes the working state to a backup preset with a JSON
 * sidecar, has the processor's state store hold that state for the host, and then loads the preset
 * to be heard. Cancelling puts the work back; committing, saving or loading keeps what is heard. A
 * new manager looks in the same folder for backups whose writers have ended and restores one,
 * leaves it or sets it aside. Parameter changes and load ends travel as messages, so the tests
 * pump the loop before they judge the result.
 */
#include "ui/presets/PresetAuditionManager.h"

#include "common/ProductFolders.h"
#include "common/platform/ProcessPresence.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "processor/ProcessorStateStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace presetauditionmanagertest
{
using testsupport::pumpMessagesUntil;

// Marker parameters: each test preset stores one known value in both, so reading them back tells
// which state is loaded.
constexpr const char* tuneId = "fine_tune_1";
constexpr const char* resonanceId = "filter_resonance_2";

// Works in normalised values from 0 to 1, like setValue. The id has to name an existing parameter,
// as the pointer is used unchecked.
float valueOf (CorvaneAudioProcessor& p, const char* id)
{
    return p.getParameters().getParameter (id)->getValue();
}

// Notifies like a change from the host or a control, so the manager hears it and can mark the
// preset modified.
void setValue (CorvaneAudioProcessor& p, const char* id, float normalised)
{
    p.getParameters().getParameter (id)->setValueNotifyingHost (normalised);
}

// The block a host would save. During an audition it is the held working state, not what is heard.
juce::MemoryBlock stateOf (CorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Fixes the shift key reader to "not pressed" and turns toolbar play off, so the keyboard of the
// test machine cannot influence a run.
void quieten (CorvaneAudioProcessor& p)
{
    p.getStateStore().setShiftKeyReader ([] { return false; });
    p.setToolbarPlayEnabled (false);
}

/** Lets every posted load end and every reported change reach the manager. */
void settle (PresetAuditionManager& m)
{
    // A timeout is not reported here; the expectations after the call show it.
    pumpMessagesUntil ([&] { return ! m.isLoadingPreset(); }, 2000);
    // Waits three poll periods, so a change that just misses one poll is still picked up by a
    // later one.
    testsupport::pumpMessagesFor (3 * PresetAuditionManager::modificationPollMs);
}

// Counts notifications and can run code inside one, which is how the calls from within a listener
// are tested.
struct CountingListener : PresetAuditionManager::Listener
{
    std::function<void()> during;
    int calls = 0;
    void auditionStateChanged() override
    {
        ++calls;
        if (during)
            during();
    }
};

class PresetAudition : public ::testing::Test
{
protected:
    PresetAudition()
    {
        quieten (processor);
        presetFolder = getDefaultPluginPresetsDirectory();
        presetFolder.createDirectory();
    }

    // The manager was given a reference to the directory, so it goes first. Resetting it here also
    // matters because listener is declared after it and would otherwise be destroyed while still
    // registered.
    ~PresetAudition() override
    {
        manager.reset();
        directory.reset();
    }

    /** A preset whose two marker parameters hold `value`. */
    juce::File writePreset (const juce::String& name, float value, juce::StringArray tags = {})
    {
        // A processor of its own, so writing a preset leaves the one under test unchanged.
        CorvaneAudioProcessor source;
        quieten (source);
        setValue (source, tuneId, value);
        setValue (source, resonanceId, value);
        auto metadata = makeDefaultPresetMetadata (name);
        metadata.tags = tags;
        const auto file = presetFolder.getChildFile (name + ".cvp");
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed save is
        // recorded and the file is returned anyway.
        EXPECT_TRUE (savePresetFile (file, source, metadata));
        return file;
    }

    // The names sort as Alpha, Bravo, Charlie, giving the indices 0 to 2 and the markers 0.1, 0.2
    // and 0.3. Charlie has no tags, so a tag filter drops it.
    void writeThreePresets()
    {
        presetA = writePreset ("Alpha", 0.1f, { "pad" });
        presetB = writePreset ("Bravo", 0.2f, { "pad", "dark" });
        presetC = writePreset ("Charlie", 0.3f);
    }

    PresetAuditionManager& makeManager()
    {
        // The old manager has to go before its directory is replaced on the next line. References
        // from an earlier call are invalid after this.
        manager.reset();
        directory = std::make_unique<PresetDirectory>();
        manager = std::make_unique<PresetAuditionManager> (processor, *directory, system.get().getFullPathName());
        manager->addListener (&listener);
        return *manager;
    }

    /** The user's own work: tune 0.7, named and modified. */
    void makeWork()
    {
        // Needs makeManager() first. The value 0.7 differs from the markers of the three presets,
        // so a restored state cannot be mistaken for a loaded one.
        setValue (processor, tuneId, 0.7f);
        setValue (processor, resonanceId, 0.7f);
        manager->setEditingPresetName ("Work");
        // Set outright, so the flag does not depend on whether the manager counted the changes
        // above.
        manager->markPresetModified();
    }

    juce::File backupFile() const { return manager->getBackupFile(); }

    // The two folders are declared before the processor, so they exist when it is built and are
    // removed after it has gone.
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder system;
    CorvaneAudioProcessor processor;
    juce::File presetFolder, presetA, presetB, presetC;
    std::unique_ptr<PresetDirectory> directory;
    std::unique_ptr<PresetAuditionManager> manager;
    CountingListener listener;
};

//==============================================================================
TEST_F (PresetAudition, NextOnAnEmptyListDoesNothingAndWritesNoBackup)
{
    auto& m = makeManager();
    m.next();
    m.previous();

    EXPECT_FALSE (m.isAuditioning());
    EXPECT_FALSE (m.canGoNext());
    EXPECT_FALSE (backupFile().exists());
    // Counts folders as well as files, so even an empty leftover would fail.
    EXPECT_EQ (system.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetAudition, TheFirstNextWritesBackupAndSidecarAndLoadsTheFirstEntry)
{
    writeThreePresets();
    auto& m = makeManager();
    makeWork();
    m.next();

    ASSERT_TRUE (m.isAuditioning());
    EXPECT_EQ (m.getCurrentAuditionFile(), presetA);
    EXPECT_EQ (m.getCurrentIndex(), 0);
    EXPECT_NEAR (valueOf (processor, tuneId), 0.1f, 1e-4f);
    // The user's modified flag goes into the sidecar; the preset being heard starts out
    // unmodified.
    EXPECT_FALSE (m.isPresetModified());

    const auto pid = juce::String (getCurrentProcessId());
    // The process id in the name keeps programs apart and lets a later manager find out whether
    // the writer still runs.
    EXPECT_EQ (backupFile(), system.get().getChildFile ("audition-backup-" + pid + ".cvp"));
    EXPECT_TRUE (isPresetFile (backupFile()));
    EXPECT_EQ (readPresetMetadata (backupFile()).name, "Work");
    EXPECT_FALSE (m.getTemporaryFile().exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (m.getSidecarFile().loadFileAsData (bytes));
    // Compared byte for byte, so key order, indentation and the CRLF line ends count. A processor
    // built without a wrapper type is recorded as "standalone".
    const auto expected = juce::String ("{\r\n  \"editingPresetName\": \"Work\",\r\n  \"editingPresetFile\": \"\",\r\n"
                                        "  \"isPresetModified\": true,\r\n  \"pid\": ")
                        + pid + ",\r\n  \"wrapperType\": \"standalone\"\r\n}";
    EXPECT_EQ (bytes.toString(), expected);

    // Owner only: the backup holds the user's work.
    struct stat info {};
    ASSERT_EQ (::stat (system.get().getFullPathName().toRawUTF8(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: full access for the owner,
    // none for group and others.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (PresetAudition, SteppingWrapsAtBothEndsAndPreviousFromIdleTakesTheLast)
{
    writeThreePresets();

    struct Case
    {
        const char* steps; // n = next, p = previous, from idle
        const char* expectedName;
    };
    // From idle, "nnnn" visits 0, 1, 2 and wraps to 0, Alpha. "np" goes to 0 and wraps back to 2,
    // Charlie. "pp" takes the last, 2, then 1, Bravo. "pn" starts at 2 and wraps to 0.
    const Case cases[] = {
        { "n", "Alpha" },   { "nn", "Bravo" }, { "nnn", "Charlie" }, { "nnnn", "Alpha" },
        { "p", "Charlie" }, { "np", "Charlie" }, { "pp", "Bravo" },  { "pn", "Alpha" },
    };

    for (const auto& c : cases)
    {
        auto& m = makeManager();
        for (const char* s = c.steps; *s != 0; ++s)
            *s == 'n' ? m.next() : m.previous();

        EXPECT_EQ (m.getDisplayName(), c.expectedName) << c.steps;
        // Ends the audition so that the next case's manager finds no backup to restore.
        m.cancelAudition();
    }
}

TEST_F (PresetAudition, CancelRestoresTheStateAndTheModifiedFlagAndDeletesTheFiles)
{
    writeThreePresets();
    auto& m = makeManager();
    makeWork();
    // Changes still on their way have to arrive before the state is taken as the yardstick, or the
    // later byte comparisons would fail.
    settle (m);
    const auto before = stateOf (processor);

    m.next();
    m.next();
    settle (m);
    ASSERT_NEAR (valueOf (processor, tuneId), 0.2f, 1e-4f);

    // A host saving now gets the user's state, not the auditioned one.
    {
        CorvaneAudioProcessor fresh;
        quieten (fresh);
        // Bravo is what sounds at this point, yet the block equals the one taken before the
        // audition byte for byte.
        const auto held = stateOf (processor);
        EXPECT_EQ (held, before);
        fresh.setStateInformation (held.getData(), (int) held.getSize());
        EXPECT_NEAR (valueOf (fresh, tuneId), 0.7f, 1e-4f);
    }

    const int callsBefore = listener.calls;
    m.cancelAudition();
    settle (m);

    EXPECT_FALSE (m.isAuditioning());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.7f, 1e-4f);
    EXPECT_NEAR (valueOf (processor, resonanceId), 0.7f, 1e-4f);
    EXPECT_TRUE (m.isPresetModified());
    // If the hold stayed, later saves would keep returning this old block instead of the current
    // state.
    EXPECT_FALSE (processor.getStateStore().hasHeldState());
    EXPECT_EQ (stateOf (processor), before);
    EXPECT_GT (listener.calls, callsBefore);
    for (const auto& f : { backupFile(), m.getTemporaryFile(), m.getSidecarFile() })
        EXPECT_FALSE (f.exists()) << f.getFileName();
}

TEST_F (PresetAudition, EndingsThatKeepThePresetHeard)
{
    writeThreePresets();

    struct Case
    {
        const char* ending;
        juce::File expectedEditingFile;
        float expectedTune;
    };
    const auto saved = presetFolder.getChildFile ("Saved As.cvp");
    // Two steps make Bravo, 0.2, the preset heard. A commit turns it into the editing preset, a
    // save keeps the sound but names the new file, and a load replaces the sound with Charlie's
    // 0.3.
    const Case cases[] = {
        { "commit", presetB, 0.2f },
        { "presetSaved", saved, 0.2f },
        { "presetLoaded", presetC, 0.3f },
    };

    for (const auto& c : cases)
    {
        auto& m = makeManager();
        makeWork();
        m.next();
        m.next();
        const juce::String ending (c.ending);

        if (ending == "commit")
        {
            m.commitAudition();
        }
        else if (ending == "presetSaved")
        {
            // Saves the processor as it sounds during the audition; presetSaved() then ends the
            // audition in favour of that file.
            ASSERT_TRUE (savePresetFile (saved, processor, makeDefaultPresetMetadata ("Saved As")));
            m.presetSaved (saved);
        }
        else
        {
            // The suppression has to start before the load, or the parameter changes the load
            // makes would mark the preset modified. presetLoaded() comes after it, once the new
            // values are in place.
            m.suppressModificationForLoad();
            ASSERT_TRUE (loadPresetFile (presetC, processor));
            m.presetLoaded (presetC);
        }
        settle (m);

        EXPECT_FALSE (m.isAuditioning()) << c.ending;
        EXPECT_EQ (m.getEditingPresetFile(), c.expectedEditingFile) << c.ending;
        // The working preset was called "Work"; afterwards the name follows the file that was
        // kept.
        EXPECT_EQ (m.getEditingPresetName(), c.expectedEditingFile.getFileNameWithoutExtension()) << c.ending;
        EXPECT_FALSE (m.isPresetModified()) << c.ending;
        EXPECT_NEAR (valueOf (processor, tuneId), c.expectedTune, 1e-4f) << c.ending;
        EXPECT_FALSE (processor.getStateStore().hasHeldState()) << c.ending;
        EXPECT_TRUE (m.getCurrentAuditionFile() == juce::File()) << c.ending;
        for (const auto& f : { backupFile(), m.getTemporaryFile(), m.getSidecarFile() })
            EXPECT_FALSE (f.exists()) << c.ending << " " << f.getFileName();
    }
}

TEST_F (PresetAudition, ABackupThatFailsToLoadIsKeptAndTheStateComesBackFromMemory)
{
    writeThreePresets();
    auto& m = makeManager();
    makeWork();
    m.next();

    // Still a preset file by its identifier, but cut short.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (backupFile().loadFileAsData (bytes));
    bytes.setSize (bytes.getSize() / 2);
    ASSERT_TRUE (backupFile().replaceWithData (bytes.getData(), bytes.getSize()));

    // The cut file cannot be loaded, so cancelling falls back to the state held in memory, and the
    // name and flag come back as well.
    m.cancelAudition();
    settle (m);

    EXPECT_FALSE (m.isAuditioning());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.7f, 1e-4f);
    EXPECT_TRUE (m.isPresetModified());
    // Both files stay on disk although the work was recovered, as the backup could not be read.
    EXPECT_TRUE (backupFile().existsAsFile());
    EXPECT_TRUE (m.getSidecarFile().existsAsFile());
}

TEST_F (PresetAudition, ABackupThatCannotBeWrittenLeavesTheManagerIdle)
{
    writeThreePresets();
    directory = std::make_unique<PresetDirectory>();
    // A plain file where a parent folder is needed makes creating the folder fail regardless of
    // access rights.
    const auto blocker = system["file-not-folder"];
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    PresetAuditionManager m (processor, *directory, blocker.getChildFile ("System").getFullPathName());
    setValue (processor, tuneId, 0.7f);

    // The backup comes before the load: if it cannot be written, the preset is not loaded and the
    // user's 0.7 stays.
    m.next();

    EXPECT_FALSE (m.isAuditioning());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.7f, 1e-4f);
    EXPECT_FALSE (processor.getStateStore().hasHeldState());
}

TEST_F (PresetAudition, AFilterThatDropsTheCurrentPresetCancelsOneThatKeepsItNotifies)
{
    writeThreePresets();
    auto& m = makeManager();
    makeWork();
    m.next(); // Alpha: tagged "pad"
    m.next(); // Bravo: "pad", "dark"

    const int calls = listener.calls;
    // Alpha and Bravo carry "pad", so the count is 2 and Bravo keeps index 1. The audition goes on
    // with exactly one notification.
    m.setFilter ({ "pad" }, {});
    EXPECT_TRUE (m.isAuditioning());
    EXPECT_EQ (m.getPresetCount(), 2);
    EXPECT_EQ (m.getCurrentIndex(), 1);
    EXPECT_EQ (listener.calls, calls + 1);

    // The search text ignores case and matches only Alpha. Bravo, the one being heard, drops out,
    // so the audition is cancelled and the work returns while the filter stays.
    m.setFilter ({ "pad" }, "alp");
    settle (m);
    EXPECT_FALSE (m.isAuditioning());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.7f, 1e-4f);
    EXPECT_TRUE (m.hasFilter());
    EXPECT_EQ (m.getPresetCount(), 1);

    m.clearFilter();
    EXPECT_FALSE (m.hasFilter());
    EXPECT_EQ (m.getPresetCount(), 3);
}

TEST_F (PresetAudition, CallsFromInsideAListenerAreIgnored)
{
    writeThreePresets();
    auto& m = makeManager();
    m.next();
    ASSERT_EQ (m.getCurrentIndex(), 0);

    // If these calls were let through, each would notify again and run this function again without
    // end.
    listener.during = [&]
    {
        m.next();
        m.setFilter ({ "dark" }, {});
        m.cancelAudition();
    };
    m.notifyListeners();

    EXPECT_TRUE (m.isAuditioning());
    EXPECT_EQ (m.getCurrentIndex(), 0);
    EXPECT_FALSE (m.hasFilter());
    // The callback is still set, so the notifications of this cancel try the same calls once more.
    m.cancelAudition();
}

TEST_F (PresetAudition, AuditionFileAndCompareWithSaved)
{
    writeThreePresets();
    auto& m = makeManager();

    // Neither file is accepted, and the refusal comes before anything is written, as the missing
    // backup shows.
    EXPECT_FALSE (m.auditionFile (presetFolder.getChildFile ("missing.cvp")));
    EXPECT_FALSE (m.auditionFile (system["elsewhere.cvp"]));
    EXPECT_FALSE (backupFile().exists());

    ASSERT_TRUE (m.auditionFile (presetC));
    EXPECT_NEAR (valueOf (processor, tuneId), 0.3f, 1e-4f);
    // Switches the running audition to another file; one cancel then ends it.
    ASSERT_TRUE (m.auditionFile (presetB));
    m.cancelAudition();

    // The editing preset as last saved, and back to the working state.
    ASSERT_TRUE (loadPresetFile (presetA, processor));
    m.presetLoaded (presetA);
    settle (m);
    // Made on the message thread after the load has settled, so it marks the preset at once,
    // without pumping.
    setValue (processor, tuneId, 0.9f);
    EXPECT_TRUE (m.isPresetModified());

    // The first toggle auditions the editing preset's file, so tune goes from 0.9 to the saved
    // 0.1. The second ends that audition and brings back 0.9 with its modified flag.
    m.toggleCompareWithSaved();
    EXPECT_TRUE (m.isAuditioning());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.1f, 1e-4f);
    m.toggleCompareWithSaved();
    settle (m);
    EXPECT_FALSE (m.isAuditioning());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.9f, 1e-4f);
    EXPECT_TRUE (m.isPresetModified());
}

//==============================================================================
TEST_F (PresetAudition, ModificationReports)
{
    writeThreePresets();
    auto& m = makeManager();
    // Lets the manager's start-up finish, since changes that arrive while a load is pending are
    // not counted.
    settle (m);
    ASSERT_FALSE (m.isPresetModified());

    // The on-screen note parameters never modify a preset.
    setValue (processor, "midi_note_1", 0.5f);
    settle (m);
    EXPECT_FALSE (m.isPresetModified());

    // A change after the load has settled marks once and notifies once.
    const int calls = listener.calls;
    setValue (processor, tuneId, 0.4f);
    // A second change to a preset already marked must not notify again.
    setValue (processor, tuneId, 0.45f);
    settle (m);
    EXPECT_TRUE (m.isPresetModified());
    EXPECT_EQ (listener.calls, calls + 1);
    // The flag is passed on to the processor's store, so it does not live in the manager alone.
    EXPECT_TRUE (processor.getStateStore().getCurrentPreset().modified);
}

TEST_F (PresetAudition, ALoadHoldsTheSuppressionForTwoMessageHops)
{
    writeThreePresets();
    auto& m = makeManager();
    settle (m);

    m.suppressModificationForLoad();
    ASSERT_TRUE (loadPresetFile (presetA, processor));
    m.presetLoaded (presetA);

    // Posted after the load: a parameter notification that arrives as a message.
    bool delivered = false;
    // The load's end takes two messages. The first was queued by presetLoaded() before this one;
    // the second is queued when the first runs, so behind this one. With a single hop the change
    // below would arrive after the end and count as an edit.
    juce::MessageManager::callAsync ([&]
    {
        EXPECT_TRUE (m.isLoadingPreset());
        setValue (processor, tuneId, 0.55f);
        delivered = true;
    });
    settle (m);
    ASSERT_TRUE (delivered);
    EXPECT_FALSE (m.isPresetModified());

    // A newer load holds the suppression on past the older one's end.
    m.suppressModificationForLoad();
    // Queues the end of the older load; the newer one begins on the next line before that end is
    // delivered. When it arrives it is out of date and must not lift the suppression.
    m.scheduleLoadEnd();
    m.suppressModificationForLoad();
    testsupport::pumpMessagesFor (50);
    EXPECT_TRUE (m.isLoadingPreset());
    setValue (processor, tuneId, 0.6f);
    EXPECT_FALSE (m.isPresetModified());

    // A failed load ends it too.
    m.presetLoadFailed();
    // A failed load also ends by message, so the next change counts only after pumping.
    settle (m);
    EXPECT_FALSE (m.isLoadingPreset());
    setValue (processor, tuneId, 0.65f);
    EXPECT_TRUE (m.isPresetModified());
}

TEST_F (PresetAudition, ChangesFromOtherThreadsReachTheMessageThread)
{
    auto& m = makeManager();
    settle (m);

    std::thread audio ([&] { setValue (processor, "midi_note_2", 0.3f); });
    // Joining first makes sure the change has been made before the wait for it begins.
    audio.join();
    settle (m);
    EXPECT_FALSE (m.isPresetModified());

    std::thread host ([&] { setValue (processor, tuneId, 0.35f); });
    host.join();
    EXPECT_FALSE (m.isPresetModified()); // not from the other thread itself
    // A change from another thread is only noted there; the message thread marks the preset later.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return m.isPresetModified(); }, 2000));

    // During a load a change from another thread is dropped.
    m.presetLoaded ({});
    // The load reported just above has no file and clears the flag. It has to settle before the
    // next one begins.
    settle (m);
    m.suppressModificationForLoad();
    // The change is made during the load but may be looked at only after the load has ended. It
    // belongs to the load and must still be dropped.
    std::thread during ([&] { setValue (processor, tuneId, 0.25f); });
    during.join();
    m.presetLoadFailed();
    settle (m);
    EXPECT_FALSE (m.isPresetModified());
}

TEST_F (PresetAudition, ManagersOfOneProcessKeepTheirBackupsApart)
{
    writeThreePresets();
    auto& first = makeManager();
    makeWork();

    // A second instance in the same process, with its own value of 0.8, so a mix-up with the first
    // one's 0.7 would show.
    CorvaneAudioProcessor other;
    quieten (other);
    setValue (other, tuneId, 0.8f);
    auto second = std::make_unique<PresetAuditionManager> (other, *directory, system.get().getFullPathName());

    const auto pid = juce::String (getCurrentProcessId());
    // The process id alone no longer tells the backups apart. The first manager has the plain
    // name, and further ones add i1, i2 and so on.
    EXPECT_EQ (second->getBackupFile().getFileName(), "audition-backup-i1-" + pid + ".cvp");

    first.next();
    second->next();
    ASSERT_TRUE (first.getBackupFile().existsAsFile());
    ASSERT_TRUE (second->getBackupFile().existsAsFile());

    // Other live managers' backups are nobody else's to recover.
    {
        // Starts while both backups exist. They carry this process's id, so the manager also has
        // to know which of them belong to live managers.
        CorvaneAudioProcessor third;
        quieten (third);
        PresetAuditionManager m (third, *directory, system.get().getFullPathName());
        EXPECT_FALSE (m.wasRestoredFromBackup());
        EXPECT_EQ (m.getBackupFile().getFileName(), "audition-backup-i2-" + pid + ".cvp");
    }
    EXPECT_TRUE (first.getBackupFile().existsAsFile());
    EXPECT_TRUE (second->getBackupFile().existsAsFile());

    // An editor closed during an audition: only the same processor's next manager undoes it.
    const auto secondBackup = second->getBackupFile();
    // Destroying the manager does not end the audition: the backup and the processor's held state
    // stay for that processor's next manager.
    second.reset();
    {
        CorvaneAudioProcessor stranger;
        quieten (stranger);
        setValue (stranger, tuneId, 0.05f);
        PresetAuditionManager m (stranger, *directory, system.get().getFullPathName());
        EXPECT_FALSE (m.wasRestoredFromBackup());
        EXPECT_NEAR (valueOf (stranger, tuneId), 0.05f, 1e-4f);
    }
    EXPECT_TRUE (secondBackup.existsAsFile());

    // The same processor again: its new manager finds the waiting backup, restores 0.8, releases
    // the hold and deletes the file.
    second = std::make_unique<PresetAuditionManager> (other, *directory, system.get().getFullPathName());
    EXPECT_TRUE (second->wasRestoredFromBackup());
    EXPECT_NEAR (valueOf (other, tuneId), 0.8f, 1e-4f);
    EXPECT_FALSE (other.getStateStore().hasHeldState());
    EXPECT_FALSE (secondBackup.exists());

    first.cancelAudition();
    EXPECT_NEAR (valueOf (processor, tuneId), 0.7f, 1e-4f);
    second.reset();
}

TEST_F (PresetAudition, ASlotLeftToAProcessorIsFreeOnceThatProcessorHasEnded)
{
    writeThreePresets();
    // Takes the plain name, so the next manager in this process gets slot i1.
    makeManager();
    const auto pid = juce::String (getCurrentProcessId());
    const auto slotOne = system.get().getChildFile ("audition-backup-i1-" + pid + ".cvp");

    // Held by pointer, because this processor has to end in the middle of the test.
    auto gone = std::make_unique<CorvaneAudioProcessor>();
    quieten (*gone);
    {
        // Its editor closes during an audition: the slot and the backup wait for this processor.
        PresetAuditionManager m (*gone, *directory, system.get().getFullPathName());
        ASSERT_EQ (m.getBackupFile(), slotOne);
        m.next();
        ASSERT_TRUE (m.isAuditioning());
    }
    ASSERT_TRUE (slotOne.existsAsFile());
    {
        // Slot i1 is still reserved for the first processor, although its manager has gone, so
        // this one moves on to i2 and restores nothing.
        CorvaneAudioProcessor meanwhile;
        quieten (meanwhile);
        PresetAuditionManager m (meanwhile, *directory, system.get().getFullPathName());
        EXPECT_EQ (m.getBackupFile().getFileName(), "audition-backup-i2-" + pid + ".cvp");
        EXPECT_FALSE (m.wasRestoredFromBackup());
    }

    // The host took the held state when it removed the instance; the backup is nobody's to
    // restore now, so it is kept aside and the slot is taken again.
    gone.reset();
    CorvaneAudioProcessor later;
    quieten (later);
    setValue (later, tuneId, 0.05f);
    // With its processor gone, i1 is free again. The old backup is renamed as an orphan before the
    // slot is reused, so it is neither loaded here nor overwritten.
    PresetAuditionManager m (later, *directory, system.get().getFullPathName());
    EXPECT_EQ (m.getBackupFile(), slotOne);
    EXPECT_FALSE (m.wasRestoredFromBackup());
    EXPECT_NEAR (valueOf (later, tuneId), 0.05f, 1e-4f);
    EXPECT_FALSE (slotOne.exists());
    EXPECT_EQ (system.get().findChildFiles (juce::File::findFiles, false, "audition-backup-i1-*-orphan.cvp").size(), 1);
}

//==============================================================================
namespace
{
/** A process id that no process has any more: a child that has ended and been reaped. */
int endedProcessId()
{
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the test program's exit handlers or
    // destructors a second time.
    if (child == 0)
        ::_exit (0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as
    // existing.
    int status = 0;
    ::waitpid (child, &status, 0);
    return (int) child;
}
} // namespace

TEST_F (PresetAudition, RecoveryAtStartUp)
{
    writeThreePresets();
    const auto ownPid = juce::String (getCurrentProcessId());
    // The parent process is certain to be running, so its id stands for another live program.
    const auto livePid = juce::String ((int) ::getppid());
    // Exists and can be read but is no preset, so a sidecar that names it must be refused for its
    // content. It stays in the folder and adds one to each filesLeft.
    const auto hostileTarget = system["not-a-preset.cvp"];
    ASSERT_TRUE (hostileTarget.replaceWithText ("plain text"));

    struct Backup
    {
        juce::String pid;
        // When false, the file has the right name but plain text inside.
        bool valid = true;
        juce::String sidecar; // empty: none
    };
    struct Case
    {
        const char* name;
        std::vector<Backup> backups;
        bool restored;
        juce::String expectedName;
        juce::File expectedFile;
        bool expectedModified;
        int filesLeft; // in the System folder afterwards
    };

    // The sidecar's pid is 1, a running process, yet backups with an ended id in their file name
    // are restored. The file name decides, not this field. JSON::toString quotes and escapes the
    // path.
    const auto sidecarFor = [] (const juce::String& file)
    {
        return "{\"editingPresetName\": \"Mine\", \"editingPresetFile\": " + juce::JSON::toString (file)
             + ", \"isPresetModified\": true, \"pid\": 1}";
    };
    const juce::String deadPid (endedProcessId());

    // A live owner's backup and sidecar stay, so with the text file 3 are left. An ended owner's
    // are used and deleted, leaving 1. Id "0" and "abc" are no process ids, so those backups stay
    // untouched: 2. Without a usable sidecar the name comes from the backup itself, trimmed, and
    // the preset counts as unmodified. A refused preset path leaves the editing file empty but
    // keeps the name and the flag.
    const Case cases[] = {
        { "own pid", { { ownPid, true, sidecarFor (presetB.getFullPathName()) } }, true, "Mine", presetB, true, 1 },
        { "live other pid", { { livePid, true, sidecarFor ({}) } }, false, {}, {}, false, 3 },
        { "dead pid", { { deadPid, true, sidecarFor (presetB.getFullPathName()) } }, true, "Mine", presetB, true, 1 },
        { "no sidecar", { { deadPid, true, {} } }, true, "Backup Name", {}, false, 1 },
        { "sidecar not an object", { { deadPid, true, "[1, 2]" } }, true, "Backup Name", {}, false, 1 },
        { "invalid file", { { deadPid, false, sidecarFor ({}) } }, false, {}, {}, false, 1 },
        { "pid 0", { { "0", true, {} } }, false, {}, {}, false, 2 },
        { "no id", { { "abc", true, {} } }, false, {}, {}, false, 2 },
        { "hostile: relative", { { deadPid, true, sidecarFor ("../../Bravo.cvp") } }, true, "Mine", {}, true, 1 },
        { "hostile: not a preset", { { deadPid, true, sidecarFor (hostileTarget.getFullPathName()) } }, true, "Mine", {}, true, 1 },
        { "hostile: folder", { { deadPid, true, sidecarFor (presetFolder.getFullPathName()) } }, true, "Mine", {}, true, 1 },
        { "hostile: missing", { { deadPid, true, sidecarFor (presetFolder.getChildFile ("gone.cvp").getFullPathName()) } }, true, "Mine", {}, true, 1 },
    };

    for (const auto& c : cases)
    {
        // The previous manager has to let go of its backup name before the folder is cleared for
        // the next case.
        manager.reset();
        for (const auto& f : system.get().findChildFiles (juce::File::findFiles, false))
            if (f != hostileTarget)
                f.deleteFile();

        for (const auto& b : c.backups)
        {
            const auto file = system.get().getChildFile ("audition-backup-" + b.pid + ".cvp");
            if (b.valid)
            {
                CorvaneAudioProcessor source;
                quieten (source);
                setValue (source, tuneId, 0.9f);
                ASSERT_TRUE (savePresetFile (file, source, makeDefaultPresetMetadata ("  Backup Name ")));
            }
            else
            {
                ASSERT_TRUE (file.replaceWithText ("not a preset"));
            }
            if (b.sidecar.isNotEmpty())
                ASSERT_TRUE (file.withFileExtension (".json").replaceWithText (b.sidecar));
        }

        // The value 0.15 marks the instance before recovery and 0.9 the backup, so tune shows
        // which one won.
        setValue (processor, tuneId, 0.15f);
        auto& m = makeManager();

        EXPECT_EQ (m.wasRestoredFromBackup(), c.restored) << c.name;
        EXPECT_NEAR (valueOf (processor, tuneId), c.restored ? 0.9f : 0.15f, 1e-4f) << c.name;
        EXPECT_FALSE (m.isAuditioning()) << c.name;
        EXPECT_FALSE (processor.getStateStore().hasHeldState()) << c.name;
        if (c.restored)
        {
            EXPECT_EQ (m.getEditingPresetName(), c.expectedName) << c.name;
            EXPECT_EQ (m.getEditingPresetFile(), c.expectedFile) << c.name;
            EXPECT_EQ (m.isPresetModified(), c.expectedModified) << c.name;
        }
        EXPECT_EQ (system.get().getNumberOfChildFiles (juce::File::findFiles), c.filesLeft) << c.name;
        // Lets the messages of a restored load run out before the next case destroys this manager.
        settle (m);
    }
}

TEST_F (PresetAudition, SeveralCandidatesAreSetAsideAndNoneRestored)
{
    writeThreePresets();
    // Two ended owners each leave a backup and a sidecar, four files in all. Nothing tells which
    // one is the user's latest work, so neither is loaded.
    for (const auto& pid : { juce::String (endedProcessId()), juce::String (endedProcessId()) })
    {
        const auto file = system.get().getChildFile ("audition-backup-" + pid + ".cvp");
        ASSERT_TRUE (savePresetFile (file, processor, makeDefaultPresetMetadata ("x")));
        ASSERT_TRUE (file.withFileExtension (".json").replaceWithText ("{}"));
    }
    setValue (processor, tuneId, 0.15f);

    auto& m = makeManager();
    EXPECT_FALSE (m.wasRestoredFromBackup());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.15f, 1e-4f);

    const auto orphans = system.get().findChildFiles (juce::File::findFiles, false, "audition-backup-*-orphan.*");
    // The sidecars are renamed together with their backups, so each pair stays complete.
    EXPECT_EQ (orphans.size(), 4);
    EXPECT_EQ (system.get().getNumberOfChildFiles (juce::File::findFiles), 4);

    // Never candidates again.
    setValue (processor, tuneId, 0.25f);
    // The orphan names no longer match a process id, so a second start leaves the four files as
    // they are.
    auto& again = makeManager();
    EXPECT_FALSE (again.wasRestoredFromBackup());
    EXPECT_NEAR (valueOf (processor, tuneId), 0.25f, 1e-4f);
    EXPECT_EQ (system.get().getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST_F (PresetAudition, AnEndedHostsBackupIsNeverRestoredIntoAnotherInstance)
{
    writeThreePresets();
    struct Case
    {
        const char* name;
        // The kind of instance that looks for backups; it is compared with the kind that wrote the
        // sidecar.
        juce::AudioProcessor::WrapperType reader;
        const char* writtenBy; // the sidecar's "wrapperType"; empty: none
        bool restored;
        int orphans;
    };
    // A plug-in never restores: another plug-in's backup is set aside with its sidecar, hence 2
    // orphans, and a program's stays for a program. An unmarked sidecar is treated like a
    // program's. A program restores only its own kind.
    const Case cases[] = {
        { "plug-in reads a plug-in's", juce::AudioProcessor::wrapperType_VST3, "plugin", false, 2 },
        { "plug-in leaves a program's", juce::AudioProcessor::wrapperType_VST3, "standalone", false, 0 },
        { "plug-in leaves an unmarked one", juce::AudioProcessor::wrapperType_VST3, "", false, 0 },
        { "program leaves a plug-in's", juce::AudioProcessor::wrapperType_Standalone, "plugin", false, 0 },
        { "program takes its own kind's", juce::AudioProcessor::wrapperType_Standalone, "standalone", true, 0 },
    };

    for (const auto& c : cases)
    {
        manager.reset();
        for (const auto& f : system.get().findChildFiles (juce::File::findFiles, false))
            f.deleteFile();

        const auto backup = system.get().getChildFile ("audition-backup-" + juce::String (endedProcessId()) + ".cvp");
        {
            CorvaneAudioProcessor source;
            quieten (source);
            setValue (source, tuneId, 0.9f);
            ASSERT_TRUE (savePresetFile (backup, source, makeDefaultPresetMetadata ("Other")));
        }
        // The closing brace is left out so that the optional wrapperType can be appended; it is
        // added when the file is written.
        auto sidecar = juce::String ("{\"editingPresetName\": \"Other\", \"pid\": 1");
        if (juce::String (c.writtenBy).isNotEmpty())
            sidecar << ", \"wrapperType\": \"" << c.writtenBy << "\"";
        ASSERT_TRUE (backup.withFileExtension (".json").replaceWithText (sidecar + "}"));

        // AudioProcessor reads this setting in its constructor, so it has to be set just before
        // the instance is built. Resetting it right after keeps later processors from taking on
        // the same type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.reader);
        CorvaneAudioProcessor instance;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        quieten (instance);
        setValue (instance, tuneId, 0.15f);

        PresetDirectory presets;
        {
            PresetAuditionManager m (instance, presets, system.get().getFullPathName());
            EXPECT_EQ (m.wasRestoredFromBackup(), c.restored) << c.name;
            EXPECT_NEAR (valueOf (instance, tuneId), c.restored ? 0.9f : 0.15f, 1e-4f) << c.name;
            settle (m);
        }
        EXPECT_EQ (system.get().findChildFiles (juce::File::findFiles, false, "*-orphan.*").size(), c.orphans) << c.name;
        // The backup stays under its own name only if it was neither restored nor set aside.
        EXPECT_EQ (backup.existsAsFile(), ! c.restored && c.orphans == 0) << c.name << ": kept for its own kind";
    }
}

TEST_F (PresetAudition, AStateFromTheHostEndsTheAuditionWithoutRestoring)
{
    writeThreePresets();
    auto& m = makeManager();
    makeWork();

    // A separate processor produces the block that the host hands over later, with its own preset
    // name and the value 0.55.
    CorvaneAudioProcessor other;
    quieten (other);
    setValue (other, tuneId, 0.55f);
    other.setCurrentPreset ("Host Preset", {}, false);
    const auto hostState = stateOf (other);

    m.next();
    ASSERT_TRUE (m.isAuditioning());
    ASSERT_TRUE (processor.getStateStore().hasHeldState());
    settle (m);

    // The host's new state replaces the work being held, so the hold ends inside this call. The
    // manager learns of it by message and ends its audition later, which the next wait allows for.
    processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_FALSE (processor.getStateStore().hasHeldState()) << "the host gets back what it set, not the held block";
    pumpMessagesUntil ([&] { return ! m.isAuditioning(); }, 2000);
    settle (m);

    EXPECT_FALSE (m.isAuditioning());
    EXPECT_FALSE (backupFile().exists());
    EXPECT_FALSE (m.getSidecarFile().exists());
    EXPECT_EQ (m.getEditingPresetName(), "Host Preset");
    EXPECT_NEAR (valueOf (processor, tuneId), 0.55f, 1e-4f);

    // A later cancel has nothing to put back over the host's state.
    m.cancelAudition();
    // The work's 0.7 must not reappear: once the audition has ended this way, cancelling does
    // nothing.
    EXPECT_NEAR (valueOf (processor, tuneId), 0.55f, 1e-4f);
}

TEST_F (PresetAudition, ManagersComeAndGoWhileAnotherThreadChangesParameters)
{
    // A change arriving while a manager is destroyed must never reach the freed manager: the
    // sanitizer builds see it if it does.
    std::atomic<bool> running { true };
    auto* parameter = processor.getParameters().getParameter (resonanceId);
    std::thread changer ([&]
    {
        float v = 0.0f;
        while (running.load())
        {
            // Climbs in steps of 0.01 and drops to 0 after passing 0.9, so successive calls differ
            // and count as real changes.
            v = v > 0.9f ? 0.0f : v + 0.01f;
            parameter->setValueNotifyingHost (v);
        }
    });

    PresetDirectory presets;
    for (int i = 0; i < 100; ++i)
    {
        auto m = std::make_unique<PresetAuditionManager> (processor, presets, system.get().getFullPathName());
        // A short pump lets some of the manager's messages run, so it is destroyed while changes
        // are being reported and not before its first one.
        testsupport::pumpMessagesFor (1);
        m.reset();
    }

    // The thread uses locals of this test by reference, so it has to be stopped and joined before
    // they go.
    running = false;
    changer.join();
}

TEST_F (PresetAudition, TheEditingPresetComesFromTheProcessorWhenNothingWasRecovered)
{
    // Set before the manager exists, since the manager takes its editing preset from the processor
    // when it is built.
    processor.setCurrentPreset ("Session Preset", {}, true);
    auto& m = makeManager();
    EXPECT_TRUE (m.hasEditingStateFromProcessor());
    EXPECT_EQ (m.getEditingPresetName(), "Session Preset");
    EXPECT_TRUE (m.isPresetModified());

    // Renaming writes through to the processor's store and leaves the modified flag as it was.
    m.setEditingPresetName ("Renamed");
    EXPECT_EQ (processor.getStateStore().getCurrentPreset().name, "Renamed");
    EXPECT_TRUE (processor.getStateStore().getCurrentPreset().modified);
}

TEST_F (PresetAudition, WithoutASystemFolderBackupsAreOff)
{
    writeThreePresets();
    directory = std::make_unique<PresetDirectory>();
    // Started before the manager is built and finished right after, because the constructor writes
    // the message.
    testsupport::StderrCapture errors;
    // A relative path would depend on the working directory, so it is refused and no backup file
    // is chosen.
    PresetAuditionManager m (processor, *directory, "relative/System");
    const auto log = errors.finish();

    EXPECT_NE (log.find ("audition backups are off"), std::string::npos) << log;
    EXPECT_TRUE (m.getBackupFile() == juce::File());
    // Without a backup no audition starts, so the user's work is never replaced without a copy.
    m.next();
    EXPECT_FALSE (m.isAuditioning());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

//==============================================================================
TEST (ProcessPresence, TellsRunningFromEndedProcesses)
{
    EXPECT_TRUE (isProcessRunning (getCurrentProcessId()));
    EXPECT_TRUE (isProcessRunning (1)); // another user's: EPERM still means it runs
    EXPECT_TRUE (isProcessRunning ((int) ::getppid()));
    EXPECT_FALSE (isProcessRunning (endedProcessId()));
    // For kill(), 0 means the caller's own process group and -1 every process it may signal.
    // Passed on unchecked, both would look like running processes.
    EXPECT_FALSE (isProcessRunning (0));
    EXPECT_FALSE (isProcessRunning (-1));
    // Two to the power of 40 cut to 32 bits is 0, so the range has to be checked before the value
    // is narrowed.
    EXPECT_FALSE (isProcessRunning (juce::int64 (1) << 40));
}

//==============================================================================
#ifdef FELLMOOR_AUDITION_CHILD
TEST_F (PresetAudition, AnAuditionKilledWithItsProgramIsUndoneByTheNextManager)
{
    writeThreePresets();

    // A live other program's backup, which must stay.
    const pid_t sleeper = ::fork();
    // Sleeps until it is killed at the end of the test, so its id stays that of a live process.
    if (sleeper == 0)
    {
        ::pause();
        ::_exit (0);
    }
    const auto liveBackup = system.get().getChildFile ("audition-backup-" + juce::String ((int) sleeper) + ".cvp");
    ASSERT_TRUE (savePresetFile (liveBackup, processor, makeDefaultPresetMetadata ("other")));

    // Created after the sleeper was forked, so the sleeper has no copy of the write end that would
    // keep the reader below from seeing the end of the data.
    int fromChild[2];
    ASSERT_EQ (::pipe (fromChild), 0);
    const pid_t child = ::fork();
    // The child sends its standard output into the pipe and becomes the separate test program. If
    // that cannot be started it exits with 127, having said nothing.
    if (child == 0)
    {
        ::dup2 (fromChild[1], STDOUT_FILENO);
        ::close (fromChild[0]);
        const auto folder = system.get().getFullPathName();
        ::execl (FELLMOOR_AUDITION_CHILD, FELLMOOR_AUDITION_CHILD, folder.toRawUTF8(), (char*) nullptr);
        ::_exit (127);
    }
    ::close (fromChild[1]);

    // The child says "auditioning" once its backup is written and a preset is loaded.
    std::string heard;
    char c = 0;
    // Ends at the word or at the end of the data. The latter comes only because this process
    // closed its own write end; otherwise a child that died early would block the read.
    while (heard.find ("auditioning\n") == std::string::npos && ::read (fromChild[0], &c, 1) == 1)
        heard += c;
    ::close (fromChild[0]);
    ASSERT_NE (heard.find ("auditioning\n"), std::string::npos) << heard;

    // Replacing the program keeps the process id, so the backup carries the id that fork returned.
    const auto childBackup = system.get().getChildFile ("audition-backup-" + juce::String ((int) child) + ".cvp");
    ASSERT_TRUE (childBackup.existsAsFile());
    ASSERT_TRUE (childBackup.withFileExtension (".json").existsAsFile());

    ::kill (child, SIGKILL);
    // SIGKILL leaves the child no chance to clean up. Waiting for it then removes the zombie,
    // which would still count as running and keep its backup from being restored.
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFSIGNALED (status));

    setValue (processor, tuneId, 0.15f);
    auto& m = makeManager();

    EXPECT_TRUE (m.wasRestoredFromBackup());
    // These two values and the name below were set in the other program, so they can only have
    // come through its backup and sidecar.
    EXPECT_NEAR (valueOf (processor, tuneId), 0.66f, 1e-4f);
    EXPECT_NEAR (valueOf (processor, resonanceId), 0.33f, 1e-4f);
    EXPECT_EQ (m.getEditingPresetName(), "Child Work");
    EXPECT_TRUE (m.isPresetModified());
    EXPECT_FALSE (childBackup.exists());
    EXPECT_FALSE (childBackup.withFileExtension (".json").exists());
    // The sleeper still runs, so its backup is left alone even though another one was restored.
    EXPECT_TRUE (liveBackup.existsAsFile());

    ::kill (sleeper, SIGKILL);
    ::waitpid (sleeper, &status, 0);
    settle (m);
}

TEST_F (PresetAudition, AHostThatQuitsAfterAnEditorClosedDuringAnAuditionLeavesNoBackup)
{
    writeThreePresets();

    const pid_t child = ::fork();
    if (child == 0)
    {
        // The extra argument "quit" makes the program end by itself, so its own shutdown is tested
        // instead of a kill.
        const auto folder = system.get().getFullPathName();
        ::execl (FELLMOOR_AUDITION_CHILD, FELLMOOR_AUDITION_CHILD, folder.toRawUTF8(), "quit", (char*) nullptr);
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    // Exit code 0 also rules out 127, so an empty folder cannot simply mean that the program never
    // started.
    ASSERT_EQ (WEXITSTATUS (status), 0);

    // The host was given the user's state with the instance; nothing is left to restore.
    EXPECT_EQ (system.get().findChildFiles (juce::File::findFiles, false, "audition-backup-*").size(), 0);
}
#endif

} // namespace presetauditionmanagertest
