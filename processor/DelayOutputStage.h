#pragma once

#include "common/DiagnosticSwitches.h"
#include "engine/DelayLine.h"
#include "engine/DelayMix.h"
#include "engine/LinearSmoother.h"
#include "engine/RoutingSnapshot.h"
#include "engine/SurroundOutputStage.h"
#include "processor/RawParameterCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class CorvaneAudioProcessor;
class OutputBusLayout;
class SurroundScene;

/** What the render compares against to see a delay's settings change. */
struct DelayChangeDetection
{
    static constexpr int numDelays = 4;
    float lastOutputLevel[numDelays] {};
    uint32_t words[10] {};
    bool muted[numDelays] {};
    bool sendsSilent[numDelays] {};
};

/** The four delay lines and the output stage of a block: the sends into the delays, the
    delays' own processing and level ramps, the surround (or plain) output and the master gain
    with the meters. Everything here runs on the audio thread and allocates nothing, except
    prepare, which runs with processing stopped. */
class DelayOutputStage
{
public:
    static constexpr int numLayers = 8;
    static constexpr int numDelays = DelayChangeDetection::numDelays;
    static constexpr int numWorkBuffers = 5;

    /** The block buffers the stage works in, owned by the processor's scratch buffers. */
    struct Buffers
    {
        juce::AudioBuffer<float> (&layerMono)[numLayers];
        juce::AudioBuffer<float> (&delayWork)[numDelays][numWorkBuffers];
        juce::AudioBuffer<float> (&compareDelayInputs)[numDelays][3];
    };

    DelayOutputStage (CorvaneAudioProcessor& processor, const RawParameterCache& raw,
                      const DiagnosticSwitches& switches, const OutputBusLayout& layout, SurroundScene& scene,
                      Buffers buffers);

    DelayLine& getDelayLine (int delay) noexcept { return delayLines[delay]; }
    penfrid::LinearSmoother& getOutputLevelRamp (int delay) noexcept { return outputLevelRamps[delay]; }
    float getLimiterGain (int delay) const noexcept { return limiterGains[delay]; }
    float getLimiterRelease() const noexcept { return limiterRelease; }
    const DelayChangeDetection& getChangeDetection() const noexcept { return changes; }

    /** This block's decisions, for diagnosis and tests. Audio thread. */
    bool wasSkipped (int delay) const noexcept { return skipped[delay]; }
    bool wasIdle (int delay) const noexcept { return idle[delay]; }
    bool isAudible (int delay) const noexcept { return audible[delay]; }

    /** A delay muted, or another delay soloed while this one is not; false outside 0..3. Any
        thread. */
    bool isDelaySilenced (int delay) const noexcept;

    /** The speaker mask the last surround mix used, and a count of its publications. Written
        by the audio thread; any thread reads. */
    void publishSpeakerMask (std::uint16_t mask) noexcept;
    std::uint16_t getSpeakerMask (std::memory_order order = std::memory_order_relaxed) const noexcept
    {
        return speakerMask.load (order);
    }
    int getSpeakerMaskGeneration() const noexcept { return speakerMaskGeneration.load (std::memory_order_relaxed); }

    /** Sizes the lines and the work buffers, the ramps back at unity. With processing stopped. */
    void prepare (double sampleRate, int blockSize);
    /** The next block applies every level again and compares mutes and sends afresh. */
    void resetChangeDetection() noexcept;
    /** Lines, work buffers, ramps and limiters to rest. Audio thread, or processing stopped. */
    void reset() noexcept;

    // One block, in this order.
    void snapshotParameters (const RoutingSnapshot& routing, int numSamples) noexcept;
    void prepareSources (int numSamples) noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool surroundPath, int numSamples) noexcept;
    void mixSurroundOutput (juce::AudioBuffer<float>& buffer, const RoutingSnapshot& routing,
                            const sablor::LayerSourceSet& layerSources, const float (&layerSourceGains)[numLayers],
                            int numSamples) noexcept;
    void applyMasterGainAndMeters (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

private:
    int mainOutputChannels (const juce::AudioBuffer<float>& buffer) const noexcept;

    CorvaneAudioProcessor& processor;
    const RawParameterCache& raw;
    const DiagnosticSwitches& switches;
    const OutputBusLayout& layout;
    SurroundScene& scene;
    Buffers buffers;

    DelayLine delayLines[numDelays];
    penfrid::LinearSmoother outputLevelRamps[numDelays];
    float limiterGains[numDelays] { 1.0f, 1.0f, 1.0f, 1.0f };
    float limiterRelease = 0.0f;
    DelayChangeDetection changes;

    DelaySendGains sendGains;
    bool skipped[numDelays] {};
    bool idle[numDelays] {};
    bool audible[numDelays] {};

    std::atomic<std::uint16_t> speakerMask { 0x7FF };
    std::atomic<int> speakerMaskGeneration { 0 };
};
