#pragma once

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationRoutingPublisher.h"

/** Modulation: the nine Vortane units, the control curves and the mapping of both onto
    parameter values. Owns the units (and those a host restore stages on its own thread), the
    published modulation routing and curve routing, the tap values, the global phases, the
    curve tables and trees, and the exchange of the last started voice's unit states with the
    editor. Writers run on the message thread unless stated; the audio-thread readers are
    marked. */
class ModulationHub
{
public:
    using VoiceBaseParameters = CorvaneAudioProcessor::VoiceBaseParameters;
    using LastStartedNote = CorvaneAudioProcessor::LastStartedNote;
    using CurveOutputApplication = CorvaneAudioProcessor::CurveOutputApplication;
    static constexpr int numUnits = 9;
    static constexpr int numCurves = CurveRoutingState::numCurves;

    /** The default units with the default tap, their routing, the default curves and neutral
        tap values. `processor` receives the routing-changed notifications. Message thread. */
    ModulationHub (CorvaneAudioProcessor& processor, const RawParameterCache& rawParameters,
                   const MidiControllerState& controllers);

    //==============================================================================
    // The units and their routing.
    VortaneDefinitions& getVortaneDefinitions() noexcept { return *vortaneDefinitions; }
    const VortaneDefinitions& getVortaneDefinitions() const noexcept { return *vortaneDefinitions; }
    /** Gives unit 0 its one default tap: voice level, multiplying, full depth. */
    void installDefaultVoiceLevelTap();
    /** The nine default units with the default tap, then a new routing. */
    void resetModulationToDefaults();
    /** Builds a routing from the current units, publishes it, frees the retired routings the
        audio thread has passed, then calls the routing-changed listeners. Any thread but the
        audio thread; concurrent callers are serialised. */
    void rebuildModulationRouting();

    /** The units the calling thread writes: during a host restore on its own thread the
        staged ones, else the processor's. */
    VortaneDefinitions& writableVortaneDefinitions() noexcept;
    /** A restore's units for this thread, or none; see writableVortaneDefinitions. Under the
        processor's restore lock, as are the two below. */
    void stageVortaneDefinitionsHere (bool staging);
    /** Moves staged units in (in place: the editor's tabs hold references) and rebuilds. */
    void takeStagedVortaneDefinitions();
    /** Drops staged units without moving them in. */
    void dropStagedVortaneDefinitions();
    /** What a save writes: staged units are the state until they are moved in. */
    const VortaneDefinitions& getUnitsForSave() const noexcept;

    /** The published routing, or null before the first one. Audio thread: load it once per
        block and call finishRoutingBlock after the block's last use. */
    const ModulationRoutingSnapshot* getCurrentRouting() const noexcept { return routingPublisher.current(); }
    void enterRoutingBlock() noexcept { routingPublisher.enterBlock(); }
    void finishRoutingBlock() noexcept { routingPublisher.finishBlock(); }
    void leaveRoutingBlock() noexcept { routingPublisher.leaveBlock(); }
    uint64_t getRoutingBlockCounter() const noexcept { return routingPublisher.getBlockCounter(); }
    int getNumRetiredRoutings() const { return routingPublisher.getNumRetired(); }

    //==============================================================================
    // What block processing keeps for the voices. Audio thread.
    const VoiceBaseParameters& getVoiceBaseParameters() const noexcept { return voiceBaseParameters; }
    /** Re-reads the five parameters of every layer, at the start of a block. */
    void refreshVoiceBaseParameters() noexcept;
    double getCurrentTempo() const noexcept { return currentTempo; }
    void setCurrentTempo (double bpm) noexcept { currentTempo = bpm; }
    /** Null: the routing's own unit. */
    const VortaneData* getRuntimeUnit (int unit) const noexcept;
    void setRuntimeUnit (int unit, const VortaneData* data) noexcept;

    TapValueBlock& getModulationTapValues() noexcept { return modulationTapValues; }
    TapValueBlock& getGlobalTapValues() noexcept { return globalTapValues; }
    VortaneGlobalPhase (&getVortaneGlobalPhases() noexcept)[numUnits] { return vortaneGlobalPhases; }
    /** The display's copy of a global phase. Written by the audio thread; any thread reads. */
    void publishGlobalPhase (int unit, float phase) noexcept { publishedGlobalPhases[unit].store (phase, std::memory_order_relaxed); }
    float getPublishedGlobalPhase (int unit) const noexcept
    {
        return unit >= 0 && unit < numUnits ? publishedGlobalPhases[unit].load (std::memory_order_relaxed) : 0.0f;
    }

    //==============================================================================
    // The voice that started last.
    LastStartedNote& getLastStartedNote() noexcept { return lastStartedNote; }
    const LastStartedNote& getLastStartedNote() const noexcept { return lastStartedNote; }
    /** Audio thread: a note started on the voice whose unit states these are. */
    void setLastStartedVoice (VortaneVoiceState* unitStates) noexcept
    {
        lastVoiceVortaneState.exchange (unitStates);
        lastVoiceStart.fetch_add (1, std::memory_order_relaxed);
    }
    const VortaneVoiceState* getLastStartedVoice() const noexcept { return lastVoiceVortaneState.load(); }
    /** Audio thread, after the block: copies the last started voice's unit states for the
        editor and applies the editor's changes to them. */
    void serviceVoiceExchange() noexcept
    {
        vortaneVoiceExchange.service (lastVoiceVortaneState.load(), lastVoiceStart.load (std::memory_order_relaxed));
    }
    /** Message thread: see CorvaneAudioProcessor::getLastVoiceVortaneState. */
    bool getLastVoiceVortaneState (int unit, VortaneVoiceRecord& out) const noexcept;
    VortaneVoiceExchange& getVortaneVoiceExchange() noexcept { return vortaneVoiceExchange; }

    //==============================================================================
    // The control curves.
    void buildDefaultCurveTrees();
    void applyCurveConfig (int curve, const juce::ValueTree& curveConfigTree);
    void setCurveTrees (int curve, const juce::ValueTree& curveEditorTree, const juce::ValueTree& curveConfigTree);
    /** Any thread. */
    juce::ValueTree getCurveEditorTree (int curve) const;
    juce::ValueTree getCurveConfigTree (int curve) const;
    void copyCurveTrees (juce::ValueTree (&editors)[numCurves], juce::ValueTree (&configs)[numCurves]) const;
    int getCurveInputSourceType (int curve) const noexcept;
    void setCurveInputSourceType (int curve, int type);
    void rebuildCurveTargetLists();
    void uploadCurveTable (int curve, const float* samples);
    /** Any thread. */
    const PublishedCurveTable& getCurveTable (int curve) const noexcept;

    // Curve outputs as the audio thread reads them; neutral values out of range.
    int getCurveSlotForIndex (int modulationIndex, int position) const noexcept;
    int getCurveSlotCountForIndex (int modulationIndex) const noexcept;
    float getCurveOutputAmount (int curve, int output) const noexcept;
    int getCurveOutputMode (int curve, int output) const noexcept;
    int getCurveOutputExtraSource (int curve, int output) const noexcept;
    CurveOutputApplication getCurveOutputApplication (int curve, int output) const noexcept;
    /** Audio thread and any other thread; never waits. */
    PublishedCurveRouting::Reader readCurveRouting() const noexcept { return curveRouting.read(); }

    /** Audio thread. */
    float applyModulationToValue (int modulationIndex, float value, float rangeStart, float rangeEnd) const noexcept;
    float getModulatedPanPosition (bool delay, int source, int axis) const noexcept;

private:
    CorvaneAudioProcessor& processor;
    const RawParameterCache& rawParameters;
    const MidiControllerState& controllers;

    // The routing and the curve routing are each published whole: a writer fills a copy no
    // reader holds, then swaps it in.
    std::unique_ptr<VortaneDefinitions> vortaneDefinitions;
    // The message thread reads the units without a lock: a host restore on another thread
    // writes its units here instead, and a step it posts moves them in. Under stateRestoreLock.
    std::unique_ptr<VortaneDefinitions> stagedVortaneDefinitions;
    std::atomic<bool> vortaneUnitsStaged { false };
    ModulationRoutingPublisher routingPublisher;
    TapValueBlock modulationTapValues;
    TapValueBlock globalTapValues;
    VoiceBaseParameters voiceBaseParameters;
    double currentTempo = 120.0;
    const VortaneData* runtimeUnits[numUnits] {};
    VortaneGlobalPhase vortaneGlobalPhases[numUnits] {};
    std::atomic<float> publishedGlobalPhases[numUnits] {};
    std::atomic<VortaneVoiceState*> lastVoiceVortaneState { nullptr };
    std::atomic<uint32_t> lastVoiceStart { 0 }; // counts the note starts; audio thread
    LastStartedNote lastStartedNote;
    VortaneVoiceExchange vortaneVoiceExchange;
    PublishedCurveTable controlCurveTables[numCurves];
    PublishedCurveRouting curveRouting;
    // Replaced by a restore on any thread, read by saves and the editor: under curveTreesLock.
    juce::ValueTree curveEditorTrees[numCurves];
    juce::ValueTree curveConfigTrees[numCurves];
    mutable juce::CriticalSection curveTreesLock;

    JUCE_DECLARE_NON_COPYABLE (ModulationHub)
};
