#pragma once

#include "engine/ProcessBlockProfiler.h"
#include "engine/RoutingSnapshot.h"
#include "engine/SurroundOutputStage.h"
#include "persistence/VortaneData.h"
#include "processor/MidiMessageFifo.h"
#include "processor/RenderLayerAccess.h"
#include "processor/RenderScratchBuffers.h"
#include "processor/VoiceBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

class CorvaneAudioProcessor;
struct DiagnosticSwitches;
struct ModulationRoutingSnapshot;
struct RawParameterCache;

/** One block of the instrument in order (tempo, MIDI merge and channel filter, the runtime
    Vortane units, the voices, the layer sources, the delays and the output stage), the engine
    reset the block starts with on request, and the preparation of all of it. Owns the voices,
    the profiler and the block's scratch buffers. The layers are reached only through
    RenderLayerAccess, everything else through the processor's public interface. */
class BlockRender
{
public:
    static constexpr int numLayers = 8;
    static constexpr int numDelays = 4;

    BlockRender (CorvaneAudioProcessor& processor, RenderLayerAccess& layers);
    /** The layers come later, from attachLayers, before the first preparation: the processor's
        layer bank is made over the render's scratch buffers and voices. */
    explicit BlockRender (CorvaneAudioProcessor& processor);
    void attachLayers (RenderLayerAccess& access) noexcept { layers = &access; }
    ~BlockRender();

    /** Sizes everything for the rate and block size and starts the processor's timer. With
        processing stopped (the message thread or the host's preparing thread). */
    void prepare (double sampleRate, int blockSize);
    /** Frees the scratch buffers and the MIDI reserve. With processing stopped. */
    void releaseScratchBuffers();

    /** One block; a block longer than the prepared size is rendered in pieces of that size.
        Audio thread; allocates nothing and takes no locks. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    /** A block the host bypasses: silence, and the next block starts from rest, since the
        note-offs of bypassed blocks never reach the voices. Audio thread. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    /** Voices, delay lines, Vortane phases and tap values to rest. Audio thread, or with
        processing stopped. */
    void resetEngineState() noexcept;

    /** Freezes this block's gates, pitch and placement of the layers and delays. Audio
        thread. */
    RoutingSnapshot buildRoutingSnapshot() const noexcept;
    /** 2^(coarse / 12) x 2^(fine / 1200) x 2^(round (transpose) / 12) x the master factors;
        1 for a layer outside 0..7. Any thread. */
    float getLayerPitchRatio (int layer) const noexcept;

    /** The layers' level, transport, mode, start and filter parameters into their engine
        layers. Audio thread, or under the callback lock. */
    void syncLayersToEngine() noexcept;

    /** The next block starts with resetEngineState. Any thread. */
    void requestReset() noexcept { resetPending.store (true); }
    bool isResetPending() const noexcept { return resetPending.load(); }

    /** The synthesiser and its voices; lives as long as the render. */
    VoiceBank& getVoices() noexcept { return voices; }
    /** The block records; the voices add theirs from the audio thread. */
    ProcessBlockProfiler& getProfiler() noexcept { return profiler; }
    // The block's buffers and the sizes preparation gave them: the audio thread's, or read with
    // processing stopped.
    RenderScratchBuffers& getScratchBuffers() noexcept { return scratch; }
    juce::MidiBuffer& getMidiScratch (int index) noexcept { return midiScratch[index]; }
    /** Bytes reserved in each MIDI scratch buffer; 0 after release. */
    int getMidiReserveBytes() const noexcept { return midiReserveBytes; }
    int getRenderOutputChannelCount() const noexcept { return renderOutputChannelCount; }
    /** The tempo the last block used, and when (the millisecond counter) it ran. Any thread. */
    /** Stores the value the block reads for one of the four master parameters; false for
        any other id. Any thread (the parameter listener). */
    bool storeMasterValue (const juce::String& id, float value);
    float getMasterGain() const noexcept { return masterGain.load (std::memory_order_relaxed); }
    float getMasterTune() const noexcept { return masterTune.load (std::memory_order_relaxed); }
    float getMasterTransposeRatio() const noexcept { return masterTransposeRatio.load (std::memory_order_relaxed); }
    float getMasterFineTuneRatio() const noexcept { return masterFineTuneRatio.load (std::memory_order_relaxed); }

    float getTempoBpm() const noexcept { return tempoBpm.load (std::memory_order_relaxed); }
    uint32_t getLastBlockTimeMs() const noexcept { return lastBlockTimeMs.load (std::memory_order_relaxed); }
    /** Note messages of the host's MIDI, for the on-screen keyboard; drained on the message
        thread. */
    MidiMessageFifo& getKeyboardFeedbackQueue() noexcept { return *keyboardFeedbackQueue; }

    // Developer diagnostics: the process-wide stores are made while preparing, never on the
    // audio thread; reports are written at release and queued lines by the timer.
    static void prepareDiagnosticStores();
    void writeDiagnosticReports();
    static void writePendingDiagnosticLines();

private:
    /** The block record's counts and late flags: active layers and delays, delay enabled,
        voice flags and layout still pending. Audio thread, every block. */
    void fillBlockCounts (ProfiledBlockInfo& info) noexcept;
    void processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processInPieces (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int pieceLength);
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void updateTempo (ProfiledBlockInfo& info) noexcept;
    void updateRuntimeVortaneUnits (const ModulationRoutingSnapshot* routing, int numSamples) noexcept;
    void mergeBlockMidi (juce::MidiBuffer& midi) noexcept;
    void filterMidiChannels (juce::MidiBuffer& midi) noexcept;
    void prepareLayers (double rate, int blockSize);
    void prepareLayerSources (juce::AudioBuffer<float>& buffer, const RoutingSnapshot& snapshot, bool surroundPath,
                              int numSamples) noexcept;

    /** A private copy of a Vortane unit whose taps never need more storage than reserved. */
    struct AudioVortaneUnit
    {
        AudioVortaneUnit();
        void assignDefaults() noexcept;
        VortaneData unit;
    };

    CorvaneAudioProcessor& processor;
    RenderLayerAccess* layers = nullptr;
    const RawParameterCache& raw;
    const DiagnosticSwitches& switches;

    ProcessBlockProfiler profiler;
    // After the profiler, which the synthesiser reports to until it is destroyed.
    VoiceBank voices;
    std::atomic<bool> resetPending { false };
    // Written by the parameter listener on any thread; read by the block.
    std::atomic<float> masterGain { 1.0f }, masterTune { 1.0f }, masterTransposeRatio { 1.0f },
        masterFineTuneRatio { 1.0f };
    std::atomic<float> tempoBpm { 120.0f };
    std::atomic<uint32_t> lastBlockTimeMs { 0 };
    // Kept in a block of its own: the units are large.
    std::unique_ptr<AudioVortaneUnit[]> audioVortaneUnits { new AudioVortaneUnit[9] };
    // Serial of the routing each private copy was taken from, 0 for none: an address could
    // belong to a newer routing allocated where a freed one stood.
    uint64_t localVortaneSerials[9] {};
    std::unique_ptr<MidiMessageFifo> keyboardFeedbackQueue { std::make_unique<MidiMessageFifo>() };

    // The layers as the output stage takes them.
    sablor::LayerSourceSet layerSourceSet;
    float layerSourceGains[numLayers] {};

    RenderScratchBuffers scratch;
    juce::MidiBuffer midiScratch[2];
    juce::MidiBuffer pieceMidi; // one piece's events of a block longer than prepared
    int midiReserveBytes = 0;
    int renderOutputChannelCount = 2;
};
