#pragma once

#include "processor/CorvaneAudioProcessor.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class LayerBank;
class ModulationHub;
class StateChunkSections;

/** The processor's state: the host's save and restore calls and their sequencing (the
    restore lock, the generation and the message-thread steps a restore posts), the preset
    and audition flags around them, the preset reference, the values a preview holds for
    saves and the restored Vortane phases. The chunk's sections are StateChunkSections'. The
    processor forwards its state calls here. */
class ProcessorStateStore
{
public:
    static constexpr int numLayers = CorvaneAudioProcessor::numLayers;

    /** What the store shares with the processor's other sections, which own it. */
    struct Links
    {
        /** Posted steps run through it, never after the processor's destruction has begun. */
        std::shared_ptr<OwnerLifetime>& lifetime;
        std::atomic<EngineUpdateHooks*>& engineHooks;
        /** Held by an import between two of its blocks into a layer. */
        std::mutex& importMutex;
        /** The record flags, the layer lengths and modes that parameter changes left for the
            timer, and the Blur length an Impact layer keeps. */
        LayerBank& layers;
        /** The Vortane units a restore writes: staged while it runs off the message thread,
            moved in by a step it posts. */
        ModulationHub& modulation;
        std::function<void()> invalidateTintCache;
    };

    ProcessorStateStore (CorvaneAudioProcessor& processor, Links links);
    ~ProcessorStateStore();

    //==============================================================================
    // The host's state calls. Any thread but the audio thread.

    /** Hands over the audition's held state when one is held and no preset is being saved;
        else a chunk written with the timer's pending layer steps settled first. Waits for a
        restore on another thread. */
    void getStateInformation (juce::MemoryBlock& destData);
    /** Bypassed while Shift is held (not for a preset load); a chunk of another format
        changes nothing. Resets, reads the sections it can, settles the layers, and posts
        the message-thread steps, which a later restore's overtaking skips. */
    void setStateInformation (const void* data, int sizeInBytes);

    //==============================================================================
    /** Reads whether Shift is held at this moment; a restore is bypassed while it is. Null
        puts back the framework's real-time modifier state; tests inject their own. Message
        thread. */
    void setShiftKeyReader (std::function<bool()> reader);
    /** Any thread. */
    bool isShiftKeyDown() const;

    /** A preview (a speaker solo) writes values the user did not choose: the value a
        parameter had before the preview first wrote it stands for it in saves, on any
        thread, until releaseValuesHeldForSaves. A restore releases them too. Message thread. */
    void holdValueForSaves (const juce::String& parameterId, float userValue);
    /** Any thread but the audio thread. */
    void releaseValuesHeldForSaves();

    /** Set by the preset file writer around its state call: a fresh chunk then, without the
        global parameters and without the current-preset section. Set and read on the thread
        of the state call, as is the loading flag. */
    void setSavingPreset (bool saving) noexcept { savingPreset = saving; }
    bool isSavingPreset() const noexcept { return savingPreset; }
    /** Set by the preset file reader around its restore: never bypassed, and the global
        parameters keep their values. */
    void setLoadingPreset (bool loading) noexcept { loadingPreset = keepGlobalParameters = loading; }
    bool isLoadingPreset() const noexcept { return loadingPreset; }

    /** The user's editing state, held by the preset audition while it runs: the host then
        receives these bytes instead of the auditioned state. Any thread but the audio
        thread. */
    void setHeldState (const juce::MemoryBlock& state);
    void clearHeldState();
    bool hasHeldState() const noexcept { return heldStateValid; }

    /** hasReference := name or file not empty, or modified. Any thread but the audio thread. */
    void setCurrentPreset (const juce::String& name, const juce::File& file, bool modified);
    CorvaneAudioProcessor::PresetReference getCurrentPreset() const;
    /** The folder a restored preset reference may point into: the library root from the
        settings when it is an absolute path, else the default preset folder. Message
        thread, or the thread of a state call. */
    juce::File getPresetLibraryFolder();

    /** Message thread, at construction. */
    void setStateRestoreSteps (CorvaneAudioProcessor::StateRestoreSteps steps) { restoreSteps = std::move (steps); }

    //==============================================================================
    // What the sections read of the state call. On the thread of the state call.

    const CorvaneAudioProcessor::StateRestoreSteps& getRestoreSteps() const noexcept { return restoreSteps; }
    /** A preset load keeps the global parameters' values. */
    bool keepsGlobalParameters() const noexcept { return keepGlobalParameters; }
    /** The values a preview holds, by parameter id; also any thread but the audio thread. */
    std::map<juce::String, float> copyValuesHeldForSaves() const;
    static void logSkippedRestoreStep (const char* step);

    /** Construction: loads the first preset of the preset folder, when there is one. */
    void loadCleanStartPreset();

    //==============================================================================
    // Restored global Vortane phases.

    /** Phases 0..2pi for the nine global units, taken at the start of the next block. Not on
        the audio thread. */
    void setPendingVortanePhases (const float (&phases)[9]) noexcept;
    /** Drops them; the caller holds the callback lock. Not on the audio thread. */
    void clearPendingVortanePhases() noexcept;
    /** Restored phases not yet taken by block processing. Any thread. */
    bool areVortanePhasesPending() const noexcept { return vortanePhasesPending.load (std::memory_order_acquire); }
    /** Audio thread, at the start of a block: gives the global units the restored phases,
        each clamped to 0..2pi, and clears the request. */
    void takePendingVortanePhases() noexcept;

    //==============================================================================
    /** The timer's share of the layer steps parameter changes left pending: skipped while a
        restore on another thread holds the layers, which settles them itself. Message
        thread. */
    void applyPendingLayerStepsUnlessRestoring();

private:
    CorvaneAudioProcessor& processor;
    Links links;
    std::unique_ptr<StateChunkSections> sections;

    /** Runs on the message thread, now or posted there in order. */
    void runOnMessageThread (std::function<void()> step);

    /** Lengths, then modes. Under stateRestoreLock. */
    void applyPendingLayerSteps();
    void applyPendingLayerLength (int layer);
    /** A save's share of them: run now, and announced to the host from the message thread
        when the save runs on another. */
    void settlePendingLayerStepsForSave();

    // The two sections that restore the store's own state.
    void readVortanePhasesSection (const juce::MemoryBlock& body);
    void readCurrentPresetSection (const juce::MemoryBlock& body);

    // The flags are set and cleared on the thread of the state call.
    std::function<bool()> shiftKeyReader;
    bool savingPreset = false, loadingPreset = false, keepGlobalParameters = false;
    mutable std::mutex heldForSavesLock;
    std::map<juce::String, float> valuesHeldForSaves; // normalised, by parameter id
    juce::MemoryBlock heldState;
    bool heldStateValid = false;
    mutable juce::CriticalSection presetReferenceLock; // guards the four reference fields
    juce::String currentPresetName;
    juce::File currentPresetFile;
    bool currentPresetModified = false, hasPresetReference = false;
    CorvaneAudioProcessor::StateRestoreSteps restoreSteps;
    // Restores, and the message-thread steps they post, run one at a time. Each restore
    // counts up the generation; posted steps of a restore that a later one overtook do not
    // run (the later one runs its own).
    juce::CriticalSection stateRestoreLock;
    std::uint32_t restoreGeneration = 0;
    float pendingVortanePhases[9] {};             // written before the flag is released
    std::atomic<bool> vortanePhasesPending { false };

    JUCE_DECLARE_NON_COPYABLE (ProcessorStateStore)
};
