#pragma once

#include "engine/ControlCurveTable.h"
#include "engine/CurveConfig.h"
#include "engine/MidiControllerState.h"
#include "engine/PublishedCurveRouting.h"
#include "persistence/ModulationRoutingSnapshot.h"
#include "persistence/VortaneDefinitions.h"
#include "persistence/VortaneGlobalPhase.h"
#include "persistence/VortaneVoiceState.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationRoutingPublisher.h"
#include "processor/VortaneVoiceExchange.h"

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
    /** Tempo in beats per minute that voice-scope units turn at. */
    double getCurrentTempo() const noexcept { return currentTempo; }
    void setCurrentTempo (double bpm) noexcept { currentTempo = bpm; }
    /** The unit block processing uses for unit 0..8 in this block (null: the routing's own). */
    const VortaneData* getRuntimeUnit (int unit) const noexcept;
    void setRuntimeUnit (int unit, const VortaneData* data) noexcept;

    /** The latest output of each voice-scope tap (9 units x 8 taps), written by the voices. */
    TapValueBlock& getModulationTapValues() noexcept { return modulationTapValues; }
    /** Tap values of global-scope units, written by block processing each block. */
    TapValueBlock& getGlobalTapValues() noexcept { return globalTapValues; }
    VortaneGlobalPhase (&getVortaneGlobalPhases() noexcept)[numUnits] { return vortaneGlobalPhases; }
    /** The display's copy of a global phase, as the last block left it; 0 for a unit out of
        range. Written by the audio thread; any thread reads. */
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
    /** The nine unit states of the voice that started last (null: none yet). Audio thread. */
    const VortaneVoiceState* getLastStartedVoice() const noexcept { return lastVoiceVortaneState.load(); }
    /** Audio thread, after the block: copies the last started voice's unit states for the
        editor and applies the editor's changes to them. */
    void serviceVoiceExchange() noexcept
    {
        vortaneVoiceExchange.service (lastVoiceVortaneState.load(), lastVoiceStart.load (std::memory_order_relaxed));
    }
    /** Message thread: the copy of the unit's state in the voice that started last, as the
        audio thread published it at its last block; false for a unit outside 0..8, a global
        unit or before any voice started. */
    bool getLastVoiceVortaneState (int unit, VortaneVoiceRecord& out) const noexcept;
    /** Where the editor sends its changes of that state; applied at the next block. */
    VortaneVoiceExchange& getVortaneVoiceExchange() noexcept { return vortaneVoiceExchange; }

    //==============================================================================
    // The control curves.
    /** Default sources, trees, routes and tables of all nine curves. */
    void buildDefaultCurveTrees();
    /** Resolves a "CurveConfig" tree into curve 0..8's source and routes; other curves are
        ignored. */
    void applyCurveConfig (int curve, const juce::ValueTree& curveConfigTree);
    /** Stores both trees of curve 0..8, then applies the configuration. */
    void setCurveTrees (int curve, const juce::ValueTree& curveEditorTree, const juce::ValueTree& curveConfigTree);
    /** The stored trees; invalid for a curve outside 0..8. Any thread. */
    juce::ValueTree getCurveEditorTree (int curve) const;
    juce::ValueTree getCurveConfigTree (int curve) const;
    /** Both trees of every curve, taken together: a restore on a host thread may replace them. */
    void copyCurveTrees (juce::ValueTree (&editors)[numCurves], juce::ValueTree (&configs)[numCurves]) const;
    /** 1 for a curve outside 0..8. */
    int getCurveInputSourceType (int curve) const noexcept;
    void setCurveInputSourceType (int curve, int type);
    void rebuildCurveTargetLists();
    /** Replaces curve 0..8's samples and marks it valid; readers never see half a table. */
    void uploadCurveTable (int curve, const float* samples);
    /** The table of the curve, clamped into 0..8. Any thread. */
    const PublishedCurveTable& getCurveTable (int curve) const noexcept;

    // Curve outputs as the audio thread reads them; neutral values out of range.
    int getCurveSlotForIndex (int modulationIndex, int position) const noexcept;
    int getCurveSlotCountForIndex (int modulationIndex) const noexcept;
    float getCurveOutputAmount (int curve, int output) const noexcept;
    int getCurveOutputMode (int curve, int output) const noexcept;
    int getCurveOutputExtraSource (int curve, int output) const noexcept;
    CurveOutputApplication getCurveOutputApplication (int curve, int output) const noexcept;
    /** The curve routing currently published, held until the reader is destroyed: keep it
        for one value, or one voice's set of values. Audio thread and any other thread; never
        waits. */
    PublishedCurveRouting::Reader readCurveRouting() const noexcept { return curveRouting.read(); }

    /** A processor-level parameter's value after its Vortane taps and curve outputs. Audio
        thread. */
    float applyModulationToValue (int modulationIndex, float value, float rangeStart, float rangeEnd) const noexcept;
    /** A layer's (0..7) or a delay's (0..3) pan position on axis 0..2 (x, y, z) for this
        block: its channel-0 pan after that channel's modulation and then after the taps and
        curve outputs aimed at the source's own pan position; -1..1. 0 for an index out of
        range. Audio thread. */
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
