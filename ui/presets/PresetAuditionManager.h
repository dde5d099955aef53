#pragma once

#include "persistence/PresetDirectory.h"
#include "persistence/PresetLibrary.h"
#include "ui/presets/IAuditionControl.h"
#include "ui/widgets/PollClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

class CorvaneAudioProcessor;

/** Steps through the listed presets while the user's own state waits in a backup on disk, then
    keeps the preset heard (commit) or returns exactly to that state (cancel). The backup is a
    preset file named by process id, with a JSON sidecar holding the editing preset, so an
    audition cut short by a crash or a closed editor is undone by the next manager.

    Also tracks the editing preset (name, file, modified since loaded or saved) and mirrors it
    into the processor. Message thread only, except parameterValueChanged.

    Parameter changes are heard through each parameter's own listener list: the framework calls
    those under the parameter's lock, so once the destructor has left them no call can still be
    on its way into the manager, which a processor listener could not promise. */
class PresetAuditionManager : public IAuditionControl,
                              public PresetDirectory::Listener,
                              public juce::AudioProcessorParameter::Listener
{
public:
    enum class AuditionState
    {
        Idle = 0,
        Auditioning = 1
    };

    using Listener = IAuditionControl::Listener;

    /** An empty path means the product's System folder. Recovers what an earlier manager left
        behind before it returns. */
    PresetAuditionManager (CorvaneAudioProcessor& processor, PresetDirectory& presetDirectory,
                           const juce::String& systemFolderPath);
    /** Walks the library's presets with the tags its store holds, as the "Presets" tab lists
        them. */
    PresetAuditionManager (CorvaneAudioProcessor& processor, PresetLibrary& library, const juce::String& systemFolderPath);
    /** Leaves the backup files: an audition still running is undone by the next manager. */
    ~PresetAuditionManager() override;

    bool wasRestoredFromBackup() const noexcept { return restoredFromBackup; }
    bool hasEditingStateFromProcessor() const noexcept { return editingStateFromProcessor; }

    void addListener (Listener* listener) override { listeners.add (listener); }
    void removeListener (Listener* listener) override { listeners.remove (listener); }
    void notifyListeners();

    //==============================================================================
    void rebuildList();
    void setFilter (const juce::StringArray& tags, const juce::String& text);
    void clearFilter() override;
    bool hasFilter() const override { return ! filterTags.isEmpty() || searchText.isNotEmpty(); }
    const juce::StringArray& getFilterTags() const noexcept { return filterTags; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    const std::vector<PresetFileEntry>& getAuditionList() const noexcept { return auditionList; }
    int getPresetCount() const { return (int) auditionList.size(); }
    /** The first list entry with exactly the auditioned path; -1 when none or idle. */
    int getCurrentIndex() const;
    bool canGoNext() const override;
    bool canGoPrevious() const { return canGoNext(); }

    //==============================================================================
    void next() override;
    void previous() override;
    bool auditionFile (const juce::File& file);
    /** Switches between the working state and the editing preset as last saved. */
    void toggleCompareWithSaved() override;
    /** Writes the backup and its sidecar and starts auditioning; false (still idle) when the
        backup could not be written. Only from idle. */
    bool beginAudition();
    bool loadAuditionFile (const juce::File& file);
    /** Ends the load suppression two message hops from now unless a newer load began. */
    void scheduleLoadEnd();
    void commitAudition();
    void cancelAudition() override;
    /** Restores the single backup of an ended program (or of this process's earlier run). */
    void recoverBackups();

    AuditionState getState() const noexcept { return state; }
    bool isAuditioning() const noexcept override { return state == AuditionState::Auditioning; }
    juce::File getCurrentAuditionFile() const override { return currentAuditionFile; }
    juce::String getDisplayName() const;

    //==============================================================================
    void setEditingPresetName (const juce::String& name);
    const juce::String& getEditingPresetName() const noexcept override { return editingPresetName; }
    void setEditingPresetFile (const juce::File& file);
    void clearEditingPresetFile();
    juce::File getEditingPresetFile() const { return editingPresetFile; }
    bool isPresetModified() const noexcept override { return presetModified; }
    void markPresetModified();
    /** A preset was loaded by other means: any audition is dropped without restoring. */
    void presetLoaded (const juce::File& file) override;
    /** The current state was saved to this file: a running audition is committed. */
    void presetSaved (const juce::File& file);
    /** Before a load by other means; presetLoaded or presetLoadFailed ends it. */
    void suppressModificationForLoad() override;
    void presetLoadFailed();
    bool isLoadingPreset() const noexcept { return loadingPreset.load(); }

    //==============================================================================
    /** Empty when there is no per-user folder: backups and recovery are then off. */
    const juce::File& getSystemFolder() const noexcept { return systemFolder; }
    juce::File getBackupFile() const;
    juce::File getTemporaryFile() const { return getBackupFile().withFileExtension (".tmp"); }
    juce::File getSidecarFile() const { return getBackupFile().withFileExtension (".json"); }

    //==============================================================================
    void presetFolderChanged() override;
    void presetListChanged() override;
    /** Any thread: only sets a flag that the message thread turns into markPresetModified. */
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}
    /** The host restored a state of its own: a running audition ends without restoring, since
        the user's state is now the host's, and the preset being edited is the one it names. */
    void hostStateRestored();

    /** How long, at most, the message thread takes to see changes reported from other threads. */
    static constexpr int modificationPollMs = 20;

private:
    PresetAuditionManager (CorvaneAudioProcessor& processor, PresetDirectory& presetDirectory, PresetLibrary* library,
                           const juce::String& systemFolderPath);

    void pollModification();

    void startLoadSuppression();
    void deleteBackupFiles();
    void endAuditionState();
    /** The block taken at begin, read back as a preset load reads its state. */
    void restoreCapturedState();
    bool writeSidecar() const;
    void mirrorEditingPreset();

    CorvaneAudioProcessor& processor;
    PresetDirectory& presetDirectory;
    PresetLibrary* const library;
    juce::File systemFolder;
    AuditionState state = AuditionState::Idle;
    juce::File currentAuditionFile;
    std::vector<PresetFileEntry> auditionList;
    juce::StringArray filterTags;
    juce::String searchText;
    juce::String editingPresetName;
    juce::File editingPresetFile;
    bool isNotifying = false;
    bool restoredFromBackup = false;
    bool editingStateFromProcessor = false;
    bool presetModified = false;
    std::atomic<bool> loadingPreset { false };
    int loadGeneration = 0;
    bool modifiedBeforeAudition = false;
    juce::ListenerList<Listener> listeners;

    /** Which backup name this manager writes: 0 is the plain one, n the "i<n>-" one. */
    int instanceSlot = 0;
    juce::MemoryBlock capturedState;
    /** Every parameter but the on-screen notes, which never modify a preset. */
    std::vector<juce::AudioProcessorParameter*> watchedParameters;
    int stateRestoredListenerId = 0;
    std::atomic<bool> modificationPending { false };
    PollClock::Subscription modificationPoll { [this] { pollModification(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetAuditionManager)
    JUCE_DECLARE_NON_COPYABLE (PresetAuditionManager)
};
