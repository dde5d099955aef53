#pragma once

#include "engine/ChannelLayouts.h"
#include "processor/CorvaneMPESynthesiser.h"

#include <atomic>

class BlurVoiceMPEAdapter;
class CorvaneAudioProcessor;
class ProcessBlockProfiler;

/** The synthesiser and its sixteen fixed voices, and the per-layer flags block processing
    hands them: solo, mute, MIDI mute, empty and the engine quality when the flags are marked
    dirty, and the direct MIDI mutes the editor's keyboard requests. */
class VoiceBank
{
public:
    static constexpr int numLayers = 8;
    static constexpr int numVoiceSlots = 16;

    explicit VoiceBank (CorvaneAudioProcessor& processor);

    /** Makes the voices and sets the voice limit from the polyphony parameter. Message
        thread, once, while the processor is constructed. */
    void createVoices (ProcessBlockProfiler& profiler);

    /** The audio thread renders it; other threads stop its voices under the callback lock. */
    CorvaneMPESynthesiser& getSynthesiser() noexcept { return synthesiser; }
    /** Voice 0..15, null otherwise. Any thread. */
    BlurVoiceMPEAdapter* getVoice (int index) const noexcept
    {
        return index >= 0 && index < numVoiceSlots ? voiceSlots[index] : nullptr;
    }
    /** Voices whose note is valid. Audio thread. */
    int getActiveVoiceCount() const noexcept { return synthesiser.countActiveVoices(); }

    // The state the layer operations and the parameter listener write: raise the flags, post
    // a mute per layer (-1 none, else 0 or 1). Any thread.
    std::atomic<bool>& getFlagsDirty() noexcept { return voiceFlagsDirty; }
    std::atomic<int> (&getMidiMuteRequests() noexcept)[numLayers] { return voiceMidiMuteRequests; }

    /** The engine_quality choice index the voices take with their flags. Any thread. */
    void setEngineQuality (int quality) noexcept { engineQuality.store (quality, std::memory_order_relaxed); }
    int getEngineQuality() const noexcept { return engineQuality.load (std::memory_order_relaxed); }

    /** With processing stopped: the voices take the layout, the rate and the block size, and
        their flags before the first note. */
    void prepare (double sampleRate, int blockSize, int outputChannels, const sablor::ChannelLayoutInfo& layout);

    /** Every voice back to rest. Audio thread, or with processing stopped. */
    void resetVoices() noexcept;

    /** Takes the dirty flags and the MIDI-mute requests into the voices. Audio thread, once
        per block. */
    void syncVoiceLayerFlags() noexcept;

private:
    void applyVoiceMidiMuteRequests (bool flagsDirty) noexcept;
    void applyVoiceLayerFlags() noexcept;
    int numVoices() const noexcept;

    CorvaneAudioProcessor& processor;
    CorvaneMPESynthesiser synthesiser;
    /** Slot i of the synthesiser's fixed voice list; empty until the voices exist. */
    BlurVoiceMPEAdapter* voiceSlots[numVoiceSlots] {};
    std::atomic<bool> voiceFlagsDirty { false };
    std::atomic<int> engineQuality { 1 };
    // Per layer: -1 none, else a MIDI mute for every voice, taken by the next block.
    std::atomic<int> voiceMidiMuteRequests[numLayers] { -1, -1, -1, -1, -1, -1, -1, -1 };
};
