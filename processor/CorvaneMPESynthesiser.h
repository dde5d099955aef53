#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class BlurVoiceMPEAdapter;
class ProcessBlockProfiler;

/** The instrument's voice manager. The framework tracks notes and splits blocks at MIDI
    events; this class picks the voice for a new note (a polyphony limit with a short fade
    when the limit forces a steal, the voices above the limit serving as spares for the
    fade), picks which voice to steal (sparing young voices and the lowest and highest held
    notes), and renders either into the output buffer or, in per-layer mode, one buffer per
    layer. Audio thread, but for construction and the voice limit. */
class CorvaneMPESynthesiser : public juce::MPESynthesiser
{
public:
    static constexpr int maxVoices = 16;
    static constexpr int stealFadeSamples = 64;

    CorvaneMPESynthesiser();

    /** Clamped to 1..16. Any thread; read at the next note. */
    void setVoiceLimit (int n) noexcept { voiceLimit.store (juce::jlimit (1, maxVoices, n), std::memory_order_relaxed); }
    int getVoiceLimit() const noexcept { return voiceLimit.load (std::memory_order_relaxed); }

    /** Adds the voice to the framework's list and to slot i of the fixed list. The
        synthesiser owns it. Not on the audio thread. */
    void addFixedVoice (int slot, BlurVoiceMPEAdapter* voice);
    BlurVoiceMPEAdapter* getFixedVoice (int slot) const noexcept
    {
        return slot >= 0 && slot < maxVoices ? fixedVoices[slot] : nullptr;
    }

    /** targets: eight buffers of at least twelve channels, or null. */
    /** While the profiler captures its first recorded block, the switch is noted among the
        block's details (which may allocate then, and only then). */
    void setPerLayerMode (bool enabled, juce::AudioBuffer<float>* targets) noexcept;
    bool isPerLayerMode() const noexcept { return perLayerMode; }

    void setProfiler (ProcessBlockProfiler* p) noexcept { profiler = p; }

    /** Voices of the framework's list whose note is valid. Audio thread. */
    int countActiveVoices() const noexcept;
    int getNumFrameworkVoices() const noexcept { return voices.size(); }
    juce::MPESynthesiserVoice* getFrameworkVoice (int index) const noexcept { return voices[index]; }

    juce::MPESynthesiserVoice* findFreeVoice (juce::MPENote noteToFindVoiceFor, bool stealIfNoneAvailable) const override;
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor = juce::MPENote()) const override;

    void renderNextSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::MPESynthesiser::renderNextSubBlock;
    void renderNextSubBlockPerLayer (juce::AudioBuffer<float>* targets, int startSample, int numSamples);

private:
    void addDispatchRecord (const char* entryPoint, int activeVoices, int startSample, int numSamples);
    void renderFixedVoicesPerLayer (juce::AudioBuffer<float>* targets, int startSample, int numSamples);

    std::atomic<int> voiceLimit { maxVoices };
    BlurVoiceMPEAdapter* fixedVoices[maxVoices] {};
    // Reused by every steal search (findVoiceToSteal is const in the framework).
    mutable juce::Array<juce::MPESynthesiserVoice*> stealCandidates;
    bool perLayerMode = false;
    juce::AudioBuffer<float>* perLayerTargets = nullptr;
    ProcessBlockProfiler* profiler = nullptr;
};
