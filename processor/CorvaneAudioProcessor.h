#pragma once

#include "common/DiagnosticSwitches.h"
#include "common/UserSettings.h"
#include "engine/ChannelLayouts.h"
#include "engine/ILayerProvider.h"
#include "engine/RoutingSnapshot.h"
#include "persistence/FileOperationResult.h"
#include "processor/DisplayFields.h"
#include "processor/EditorSide.h"
#include "processor/GuardedAsyncUpdater.h"
#include "processor/OwnerLifetime.h"
#include "processor/ProcessorListenerList.h"
#include "processor/RawParameterCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class BlockRender;
class BlurVoiceMPEAdapter;
class CorvaneAudioProcessorEditor;
class DelayOutputStage;
class EngineUpdateHooks;
class LayerBank;
class MidiInputs;
class ModulationHub;
class OutputBusLayout;
class ProcessorStateStore;
class PublishedCurveTable;
class StoredPannerState;
class SurroundScene;
class ThemeTint;
struct PannerSceneRecord;
struct VortaneVoiceRecord;
struct VortaneVoiceState;

/** The instrument: what a host's VST3 wrapper or the standalone holder creates. Owns the
    parameter tree and, as they are built, the engine, the modulation state, the settings and
    the resources. Allocated 64-byte aligned (see createPluginFilter). */
class alignas (64) CorvaneAudioProcessor : public juce::AudioProcessor,
                                           public juce::AudioProcessorValueTreeState::Listener,
                                           public juce::VST3ClientExtensions,
                                           public sablor::ILayerProvider,
                                           public GuardedAsyncUpdater,
                                           public juce::Timer
{
public:
    CorvaneAudioProcessor();
    ~CorvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** JUCE 7's VST3 wrapper finds the extensions by dynamic_cast; this states the same. */
    juce::VST3ClientExtensions* getVST3ClientExtensions();
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The "Sidechain" input is an auxiliary input, not the main one. */
    bool getPluginHasMainInput() const override;

    //==============================================================================
    sablor::BlurLayer* getLayer (int index) override;
    const sablor::ChannelMap& getChannelMap() override;

    //==============================================================================
    /** The ten parameters that presets neither store nor overwrite. */
    static bool isGlobalParameterId (const juce::String& id);

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    /** Filled at construction; read-only afterwards, from any thread. */
    const RawParameterCache& getRawParameters() const noexcept { return rawParameters; }
    bool isPrepared() const noexcept { return prepared; }
    double getPreparedSampleRate() const noexcept { return sampleRate; }
    /** The block size of the last preparation; 0 before the first. */
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    /** Prepares at 44100 Hz with 512-sample blocks unless already prepared. */
    void ensurePrepared();
    /** Part of releaseResources; forwards to the BlockRender, which documents it. */
    void releaseScratchBuffers();

    //==============================================================================
    // The engine objects preparation sizes. Audio thread, or with processing stopped.
    static constexpr int numLayers = 8;
    static constexpr int numDelays = 4;
    static constexpr int numDelayWorkBuffers = 5;
    static constexpr int numVoiceSlots = 16;

    /** The delay lines and the output stage of the render. */
    DelayOutputStage& getDelayOutputStage() noexcept { return *delayOutputStage; }

    float getSampleRateAsFloat() const noexcept { return sampleRateFloat; }

    //==============================================================================
    // Output layout. Each call forwards to the OutputBusLayout, which documents it and its
    // thread; so does the pipe's bus snapshot.
    OutputBusLayout& getOutputBusLayout() noexcept { return *outputLayout; }
    const OutputBusLayout& getOutputBusLayout() const noexcept { return *outputLayout; }
    void setUserOutputLayout (int layoutType);
    bool shouldOfferOutputLayoutChoice() const;
    void applyHostLayoutChange() noexcept;
    void refreshOutputBusWidth();

    void resetSurroundScene() noexcept;

    //==============================================================================
    // Saved surround-panner scene, with the panner it goes onto. Each call forwards to the
    // SurroundScene, which documents it and its thread.
    using PannerSceneRecord = ::PannerSceneRecord;
    using StoredPannerState = ::StoredPannerState;
    SurroundScene& getSurroundScene() noexcept { return *surroundScene; }
    const SurroundScene& getSurroundScene() const noexcept { return *surroundScene; }

    bool applySurroundPannerState (const juce::ValueTree& state);
    bool applyPannerInput (const juce::ValueTree& input);

    //==============================================================================
    // A block's routing and a layer's pitch; forward to the BlockRender, which documents them.
    RoutingSnapshot buildRoutingSnapshot() const noexcept;
    float getLayerPitchRatio (int layer) const noexcept;

    //==============================================================================
    // Block processing. The calls forward to the BlockRender or its VoiceBank, which
    // document them where this header does not.

    /** The voices, the profiler, the scratch buffers and the order of a block. */
    BlockRender& getBlockRender() noexcept { return *blockRender; }
    /** Voice 0..15, null otherwise. */
    BlurVoiceMPEAdapter* getVoiceAdapter (int index) const noexcept;
    int getActiveVoiceCount() const noexcept;

    /** 0: a message on an enabled channel was seen; 1: one on a disabled channel was dropped.
        Consumes the mark. */
    bool takeMidiActivity (int index) noexcept;

    // Recording and the layer operations. Each forwards to the LayerBank, which documents it
    // and its thread.
    LayerBank& getLayerBank() noexcept { return *layerBank; }

    void setLayerRecording (int layer, bool on);
    void requestRecordStop (int layer) noexcept;
    bool isLayerRecording (int layer) const noexcept;
    bool isLayerRecordStopPending (int layer) const noexcept;
    bool isAnyLayerRecording() const noexcept;

    void setSelectedLayer (int layer);
    /** The record-mode listeners (the layer-recording list): (layer, recording). */
    int addRecordModeListener (std::function<void (int, bool)> callback) { return addLayerRecordingListener (std::move (callback)); }
    void removeRecordModeListener (int id) { removeLayerRecordingListener (id); }

    void setLayerContentMode (int layer, int mode);
    void applyLayerContentMode (int layer);
    float getMaxLayerLength (int layer) const;
    void syncLayerParametersFromEngine (int layer);
    void setLayerHasContent (int layer, bool hasContent);
    void refreshVoiceLayerFlags (int layer);
    void setVoicesLayerMidiMute (int layer, bool muted);
    void makeLayerAudible (int layer);
    void clearLayerContent (int layer);
    void resetLayerToNew (int layer);
    void resetOutputLevels();
    float getRecordFadeMs() const;

    /** A delay muted, or another delay soloed while this one is not. Any thread. */
    bool isDelaySilenced (int delay) const noexcept;

    //==============================================================================
    // Layer files, layer copy and audio-file import. Each call forwards to the LayerFiles,
    // which documents it and its thread.

    FileOperationResult saveLayerFile (int layer, const juce::File& target, bool overwrite);
    FileOperationResult loadLayerFile (int layer, const juce::File& source);
    void copyLayer (int from, int to);
    juce::Result loadAudioFileIntoLayer (int layer, const juce::File& file);
    /** How long an import waits for the message thread before it fails (10 s; tests shorten it). */
    std::atomic<int> importMessageThreadWaitMs { 10000 };
    /** Seams for a save of a layer being recorded: refuse its copy, as when none can be
        allocated, and run a step at the point each record is written to the chunk. */
    std::atomic<bool> refuseLayerSaveCopiesForTests { false };
    std::function<void (int layer)> onLayerRecordWrittenForTests;
    using LoadErrorCallback = std::function<void (const juce::String& title, const juce::String& message)>;
    /** (title, message) of an import failure, when set; else the newest callback an editor
        installed below. Message thread. */
    LoadErrorCallback loadErrorCallback;

    //==============================================================================
    // Clean reset, notes off and held notes. Message thread unless stated.

    /** Stopping all notes stores the toolbar Play setting as off, but in a state restore: the
        setting is the user's and shared by every instance, and the restore starts the note again. */
    enum class ToolbarPlaySetting { storeOff, keep };

    /** Everything but the global parameters back to a new instrument. Any thread, for a state
        restore (which keeps the toolbar Play setting). */
    void resetToCleanState (ToolbarPlaySetting = ToolbarPlaySetting::storeOff);
    void resetToCleanStateAndNotify();
    void stopAllAndRequestReset();
    /** The next block starts with resetEngineState. Any thread. */
    void requestFullReset() noexcept;
    void resetEngineState() noexcept;
    void resetVoiceModulationStates();
    void resetNonGlobalParameters();
    void stopAllNotes (ToolbarPlaySetting = ToolbarPlaySetting::storeOff);
    void clearHeldNotes();
    /** Re-strikes the notes held on the message thread's side after layer material changed. */
    void replayHeldNotes (int layer);

    /** Read once at construction; constant afterwards, so any thread may read it. */
    const DiagnosticSwitches& getDiagnosticSwitches() const noexcept { return diagnosticSwitches; }

    //==============================================================================
    // User settings. Message thread.
    juce::File getLastLoadDirectory() { return uiSettings.getLastLoadDirectory(); }
    void setLastLoadDirectory (const juce::File& f) { uiSettings.setLastLoadDirectory (f); }
    juce::File getLastMidiLearnDirectory() { return uiSettings.getLastMidiLearnDirectory(); }
    void setLastMidiLearnDirectory (const juce::File& f) { uiSettings.setLastMidiLearnDirectory (f); }
    juce::File getLastPresetDirectory() { return uiSettings.getLastPresetDirectory(); }
    void setLastPresetDirectory (const juce::File& f) { uiSettings.setLastPresetDirectory (f); }
    juce::File getLastVortaneDirectory() { return uiSettings.getLastVortaneDirectory(); }
    void setLastVortaneDirectory (const juce::File& f) { uiSettings.setLastVortaneDirectory (f); }
    juce::File getLastCurveDirectory() { return uiSettings.getLastCurveDirectory(); }
    void setLastCurveDirectory (const juce::File& f) { uiSettings.setLastCurveDirectory (f); }
    juce::String getSelectedLocale() { return uiSettings.getSelectedLocale(); }
    void setSelectedLocale (const juce::String& locale) { uiSettings.setSelectedLocale (locale); }
    float getUiZoomFactor() { return uiSettings.getUiZoomFactor(); }
    void setUiZoomFactor (float zoom) { uiSettings.setUiZoomFactor (zoom); }
    int getWindowWidth() { return uiSettings.getWindowWidth(); }
    int getWindowHeight() { return uiSettings.getWindowHeight(); }
    void setWindowSize (int width, int height) { uiSettings.setWindowSize (width, height); }
    int getSelectedMainTab() { return uiSettings.getSelectedMainTab(); }
    void setSelectedMainTab (int tab) { uiSettings.setSelectedMainTab (tab); }
    bool hasSelectedMainTab() { return uiSettings.hasSelectedMainTab(); }
    int getSelectedVortaneSubTab() { return uiSettings.getSelectedVortaneSubTab(); }
    void setSelectedVortaneSubTab (int tab) { uiSettings.setSelectedVortaneSubTab (tab); }
    int getSelectedCurveSubTab() { return uiSettings.getSelectedCurveSubTab(); }
    void setSelectedCurveSubTab (int tab) { uiSettings.setSelectedCurveSubTab (tab); }
    bool getAutoMonitorEnabled() { return uiSettings.getAutoMonitorEnabled(); }
    void setAutoMonitorEnabled (bool on) { uiSettings.setAutoMonitorEnabled (on); }
    bool getRecordLatchingEnabled() { return uiSettings.getRecordLatchingEnabled(); }
    void setRecordLatchingEnabled (bool on) { uiSettings.setRecordLatchingEnabled (on); }
    bool getAllpassEnabledSetting() { return uiSettings.getAllpassEnabled(); }
    /** Turns the processor's allpass on or off even when the setting cannot be stored. */
    void setAllpassEnabled (bool on);
    bool getToolbarPlayEnabled() { return uiSettings.getToolbarPlayEnabled(); }
    void setToolbarPlayEnabled (bool on) { uiSettings.setToolbarPlayEnabled (on); }
    juce::String getPresetTableHeaderState() { return uiSettings.getPresetTableHeaderState(); }
    void setPresetTableHeaderState (const juce::String& s) { uiSettings.setPresetTableHeaderState (s); }
    /** The settings object itself, for the code that keeps keys of its own in the same file. */
    UserSettings& getUiSettings() noexcept { return uiSettings; }

    /** The allpass preference as block processing reads it. Any thread. */
    bool isAllpassEnabled() const noexcept { return allpassEnabled.load (std::memory_order_relaxed); }

    /** The toolbar's test note; forwards to the MidiInputs, which documents it. */
    void setToolbarPlayActive (bool on);
    void ensureToolbarPlayActive();

    //==============================================================================
    // MIDI that does not come from the host.

    // Each call forwards to the MidiInputs, which documents it and its thread.
    void queueMidiMessage (const juce::MidiMessage& message);
    void trackHeldNote (const juce::MidiMessage& message);

    struct HeldNote
    {
        bool held = false;
        float velocity = 0.0f;
    };
    /** The queue, the held notes, the controller values, MIDI learn and the test note. */
    MidiInputs& getMidiInputs() noexcept { return *midiInputs; }
    const MidiInputs& getMidiInputs() const noexcept { return *midiInputs; }

    //==============================================================================
    // Callback lists. Add returns the id that removes the entry again; any thread.
    int addUiReloadListener (std::function<void()> callback);
    void removeUiReloadListener (int id);
    /** Calls every listener under the list's lock, with `step` after each one. */
    void notifyUiReloadListeners (const std::function<void()>& step);
    void notifyUiReloadListeners();

    int addTintListener (std::function<void()> callback);
    void removeTintListener (int id);
    void notifyTintListeners();

    int addChannelLayoutListener (std::function<void (const sablor::ChannelLayoutInfo&)> callback);
    void removeChannelLayoutListener (int id);
    void notifyChannelLayoutListeners (const sablor::ChannelLayoutInfo& layout);

    int addLayerRecordingListener (std::function<void (int, bool)> callback);
    void removeLayerRecordingListener (int id);
    void notifyLayerRecordingListeners (int layerIndex, bool recording);

    int addSpeakerMaskListener (std::function<void (std::uint16_t)> callback);
    void removeSpeakerMaskListener (int id);
    void notifySpeakerMaskListeners (std::uint16_t mask);

    int addStateRestoredListener (std::function<void()> callback);
    void removeStateRestoredListener (int id);
    void notifyStateRestored();

    int addAllNotesOffListener (std::function<void()> callback);
    void removeAllNotesOffListener (int id);
    void notifyAllNotesOff();

    int addStateSaveListener (std::function<void()> callback);
    void removeStateSaveListener (int id);
    void notifyStateSave();

    int addRoutingChangedListener (std::function<void()> callback);
    void removeRoutingChangedListener (int id);
    /** Calls every listener under the list's lock. */
    void notifyRoutingChanged();

    //==============================================================================
    // Theme tint. Message thread. Each call forwards to the ThemeTint, which documents it.
    ThemeTint& getThemeTint() noexcept { return *themeTint; }
    const ThemeTint& getThemeTint() const noexcept { return *themeTint; }

    void updateTintFromParameters();
    void setTintEnabled (bool enabled);
    void applyTintPreset (juce::Colour colour, bool writeHue, bool writeSaturation, bool writeBrightness);
    void applyTintPreset (juce::Colour colour) { applyTintPreset (colour, true, true, true); }

    //==============================================================================
    // Message-thread updates.

    /** Hands the listener's and the timer's engine work to the engine; null until it exists.
        Set on the message thread before the engine is used; the object must outlive its use. */
    void setEngineUpdateHooks (EngineUpdateHooks* hooks) noexcept { engineHooks.store (hooks); }

    /** engineQuality := the choice index of engine_quality (unchanged without that choice). */
    void updateEngineQuality();

    /** Peak magnitude of output channel 0..11 over the last block, and how many channels it
        metered. Written by the audio thread; any thread may read. */
    float getOutputLevel (int channel) const noexcept
    {
        return channel >= 0 && channel < DisplayFields::maxChannels
                   ? displayFields.outputLevels[channel].load (std::memory_order_relaxed)
                   : 0.0f;
    }
    int getOutputLevelCount() const noexcept { return displayFields.outputLevelCount.load (std::memory_order_relaxed); }
    /** True once after every metered block. */
    bool takeLevelsChanged() noexcept { return displayFields.levelsChanged.exchange (false); }

    /** The voice limit 1..16 for a polyphony choice value (index 0 is one voice). */
    static int voiceLimitForPolyphony (float polyphonyChoice) noexcept;

    //==============================================================================
    // Modulation: the Vortane units, the control curves and the mapping of both onto
    // parameter values. Each call forwards to the ModulationHub, which documents it and its
    // thread.

    /** The part that owns all of it. */
    ModulationHub& getModulationHub() noexcept { return *modulation; }

    void installDefaultVoiceLevelTap();
    void resetModulationToDefaults();

    /** The unmodulated values of the five per-voice layer parameters, as block processing
        caches them for its block; the voices modulate these. Audio thread. */
    struct VoiceBaseParameters
    {
        float level[8] {}, coarseTune[8] {}, fineTune[8] {}, filterCutoff[8] {}, filterResonance[8] {};
    };

    void buildDefaultCurveTrees();
    void applyCurveConfig (int curve, const juce::ValueTree& curveConfigTree);
    void setCurveTrees (int curve, const juce::ValueTree& curveEditorTree, const juce::ValueTree& curveConfigTree);
    juce::ValueTree getCurveEditorTree (int curve) const;
    juce::ValueTree getCurveConfigTree (int curve) const;
    int getCurveInputSourceType (int curve) const noexcept;
    void setCurveInputSourceType (int curve, int type);
    void rebuildCurveTargetLists();
    void uploadCurveTable (int curve, const float* samples);
    const PublishedCurveTable& getCurveTable (int curve) const noexcept;

    int getCurveSlotForIndex (int modulationIndex, int position) const noexcept;
    int getCurveSlotCountForIndex (int modulationIndex) const noexcept;
    float getCurveOutputAmount (int curve, int output) const noexcept;
    int getCurveOutputMode (int curve, int output) const noexcept;
    int getCurveOutputExtraSource (int curve, int output) const noexcept;

    struct CurveOutputApplication
    {
        int extraSource = 0;
        int mode = 0;
        float amount = 1.0f;
    };
    CurveOutputApplication getCurveOutputApplication (int curve, int output) const noexcept;

    float applyModulationToValue (int modulationIndex, float value, float rangeStart, float rangeEnd) const noexcept;

    /** Note (-1 before any), note-on velocity and pressure (0..1) of the voice that started
        last, for the curve input markers. Written by the voices; any thread reads. */
    struct LastStartedNote
    {
        std::atomic<int> note { -1 };
        std::atomic<float> velocity { 0.0f }, pressure { 0.0f };
        /** juce::Time::getMillisecondCounter at the note-on; 0 before any. */
        std::atomic<juce::uint32> noteOnMillis { 0 };
    };

    void setLastStartedVoice (VortaneVoiceState* unitStates) noexcept;
    bool getLastVoiceVortaneState (int unit, VortaneVoiceRecord& out) const noexcept;

    /** Whether layer 0..7's layer_has_content_ parameter is at least 0.5. Any thread. */
    bool layerHasContent (int layer) const noexcept;

    //==============================================================================
    // State save and restore: the host chunk, presets and the audition's held state. Each
    // call forwards to the ProcessorStateStore, which documents it and its thread.

    /** The part that owns all of it: the preset flags, the held state and values, the preset
        reference and the restore's steps. */
    ProcessorStateStore& getStateStore() noexcept { return *stateStore; }
    const ProcessorStateStore& getStateStore() const noexcept { return *stateStore; }

    /** Ends when this processor's destruction begins: lets a holder of per-instance records
        tell a live instance from a new one made at the same address. */
    std::weak_ptr<const OwnerLifetime> getLifetime() const noexcept { return alive; }

    struct PresetReference
    {
        juce::String name;
        juce::File file;
        bool modified = false;
        bool hasReference = false;
    };
    void setCurrentPreset (const juce::String& name, const juce::File& file, bool modified);

    /** The steps of a restore that belong to the layer operations and to MIDI learn. Each is
        null until that part of the processor exists; a restore then skips it and says so in
        the log, never pretending it ran. */
    struct StateRestoreSteps
    {
        std::function<void()> resetToCleanState;
        std::function<void (int layer, bool hasContent)> setLayerHasContent;
        std::function<void (int layer)> refreshVoiceLayerFlags; // -1: all layers
        std::function<void (juce::ValueTree& root)> writeMidiLearn;
        std::function<void (const juce::ValueTree& root)> restoreMidiLearn;
    };

    //==============================================================================
    // The editor's side.

    /** What the processor keeps for its editors; lives as long as the processor. */
    EditorSide& getEditorSide() noexcept { return *editorSide; }
    const EditorSide& getEditorSide() const noexcept { return *editorSide; }
    /** What block processing publishes for the display (levels, their count, MIDI activity). */
    DisplayFields& getDisplayFields() noexcept { return displayFields; }

    /** Tells the user something (title, message) from an operation such as an audio-file
        load; set by the editor and cleared when it goes. Called on the message thread. */
    std::function<void (const juce::String&, const juce::String&)> fileLoadMessageCallback;

    /** The editor that exists now, or null. */
    std::atomic<CorvaneAudioProcessorEditor*> activeEditor { nullptr };

    /** The preset loaded when the processor was constructed; none when nothing was. */
    const juce::File& getCleanStartPresetFile() const noexcept { return cleanStartPresetFile; }
    void setCleanStartPresetFile (const juce::File& file) { cleanStartPresetFile = file; }

    //==============================================================================
    /** Publishes the pipe's bus snapshot. */
    void processorLayoutsChanged() override;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void runTimerSteps();

    /** The ids the parameter listener is registered for, in registration order. */
    static juce::StringArray listenedParameterIds();
    float rawValue (const char* id) const;
    /** Stores the value the block reads for one of the four master parameters; false for
        any other id. */
    bool storeMasterValue (const juce::String& id, float value);

    static BusesProperties makeBuses();

    juce::AudioProcessorValueTreeState parameters;

    double sampleRate = 44100.0;
    bool prepared = false;
    int preparedBlockSize = 0;
    float sampleRateFloat = 44100.0f;

    /** The render's, for the layer operations: under the callback lock. */
    void syncLayersToEngine() noexcept;
    void syncVoiceLayerFlags() noexcept;

    // Block processing: the voices, the profiler, the scratch buffers and a block's order.
    // It reaches the layers only through the bank's layer access.
    std::unique_ptr<BlockRender> blockRender;
    // The hooks through which the listener and the timer reach the engine.
    std::unique_ptr<EngineUpdateHooks> ownEngineHooks;

    // The engine.

    // The output layout and the surround scene; the layout reaches the scene.
    std::unique_ptr<SurroundScene> surroundScene;
    std::unique_ptr<OutputBusLayout> outputLayout;
    // The delay lines and the output stage, over the scratch buffers, the layout and the scene.
    std::unique_ptr<DelayOutputStage> delayOutputStage;

    // Posted work (restore steps, import results, load errors) runs through it, never after
    // the destructor has begun.
    std::shared_ptr<OwnerLifetime> alive = OwnerLifetime::create();

    RawParameterCache rawParameters;

    // Settings and the allpass preference they hold.
    UserSettings uiSettings { SharedPropertiesFile::openUserPaths() };
    std::atomic<bool> allpassEnabled { false };

    // MIDI from the interface and tools to the audio thread, and MIDI learn.
    std::unique_ptr<MidiInputs> midiInputs;

    // Callback lists and their id counters: the UI-reload counter also numbers the
    // state-restored, all-notes-off, before-state-save and routing-changed lists.
    std::atomic<int> uiReloadListenerIds { 1 }, tintListenerIds { 1 }, channelLayoutListenerIds { 1 },
        speakerMaskListenerIds { 1 };
    ProcessorListenerList<void()> uiReloadListeners;
    ProcessorListenerList<void()> tintListeners;
    ProcessorListenerList<void (const sablor::ChannelLayoutInfo&)> channelLayoutListeners;
    ProcessorListenerList<void (std::uint16_t)> speakerMaskListeners;
    ProcessorListenerList<void()> stateRestoredListeners;
    ProcessorListenerList<void()> allNotesOffListeners;
    ProcessorListenerList<void()> stateSaveListeners;
    ProcessorListenerList<void()> routingChangedListeners;

    // Set on the message thread; the listener, the timer and the store reach the engine through it.
    std::atomic<EngineUpdateHooks*> engineHooks { nullptr };

    // The layers, recording, the layer operations and the layer files. After the scratch
    // buffers, the lifetime and the render state it keeps references to.
    std::unique_ptr<LayerBank> layerBank;
    /** Hands the bank what it reaches of block processing. */
    std::unique_ptr<LayerBank> makeLayerBank();

    const DiagnosticSwitches diagnosticSwitches = readDiagnosticSwitches();

    // The Vortane units, the routing, the curves, the tap values and the global phases.
    std::unique_ptr<ModulationHub> modulation;

    // State save and restore: the chunk, the preset flags, the held state, the preset
    // reference and the restore's sequencing. Made once the parts it reaches exist.
    std::unique_ptr<ProcessorStateStore> stateStore;
    /** The store with what it shares with the other sections. */
    std::unique_ptr<ProcessorStateStore> makeStateStore();

    // Display fields and their reader: block processing writes the output peaks, their count,
    // the display-dirty flag and the MIDI activity flags; the registry's dirty source reads them.
    DisplayFields displayFields;
    // The resources, the parameter source, the display-consumer registry and the tint state.
    std::unique_ptr<EditorSide> editorSide;
    juce::File cleanStartPresetFile;

    // The theme tint; message thread only.
    std::unique_ptr<ThemeTint> themeTint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};
