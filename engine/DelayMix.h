#pragma once

#include "engine/DelayLine.h"
#include "engine/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The per-block work around the four delay lines: layer sends into each line's two
    inputs, sends between the lines (heard one block late), the synced delay time, the
    skipped / idle / active decision, and each line's output level ramp and safety limiter.
    Audio thread; nothing here allocates. */

inline constexpr int numMixDelays = 4;
inline constexpr int numMixLayers = 8;
/** Sends at or below this gain are not mixed. */
inline constexpr float minimumSendGain = 0.0001f;

/** Per delay line, each layer's send into its pre-filter and its post-filter input. */
struct DelaySendGains
{
    struct Row
    {
        float pre[numMixLayers] {};
        float post[numMixLayers] {};
    };
    Row delays[numMixDelays];
};

/** Per delay line: the input that passes the filter, the input added after it, and the
    output; has-input tells whether a layer sent anything. */
struct DelayInputSet
{
    juce::AudioBuffer<float>* preFilter[numMixDelays] {};
    juce::AudioBuffer<float>* postFilter[numMixDelays] {};
    juce::AudioBuffer<float>* output[numMixDelays] {};
    bool hasInput[numMixDelays] {};
};

/** Clears every buffer of the set, then adds each layer source's channel 0, scaled, into
    the delays' inputs where the gain is above minimumSendGain. */
void sumDelayInputs (int n, juce::AudioBuffer<float>* const (&layerSources)[numMixLayers], const DelaySendGains& gains,
                     DelayInputSet& inputs) noexcept;

/** Adds channel 0 of `pending` (the other lines' sends of the previous block) into the
    input and clears what it took. */
void takePendingDelaySends (juce::AudioBuffer<float>& pending, juce::AudioBuffer<float>& input, int n) noexcept;

/** The other lines' sends of the previous block, per delay line: pre-filter and post-filter. */
struct PendingDelaySends
{
    juce::AudioBuffer<float>* preFilter[numMixDelays] {};
    juce::AudioBuffer<float>* postFilter[numMixDelays] {};
};

/** The whole delay source stage (sumDelayInputs, then takePendingDelaySends into each
    input) built the other way round, as the diagnostic alternative: per input, the sends
    that reach it are gathered first and every sample is then summed in one pass, in the
    same order, so the samples are the same. Without `consumePending` the pending sends
    are read and left in place (a comparison run). */
void mixDelayInputsInOnePass (int n, juce::AudioBuffer<float>* const (&layerSources)[numMixLayers],
                              const DelaySendGains& gains, const PendingDelaySends& pending, DelayInputSet& inputs,
                              bool consumePending) noexcept;

struct InterDelaySendTarget
{
    float gain = 0.0f;
    bool postFilter = false;
    float* destination = nullptr;
    int32_t destinationLength = 0;
};

struct DelaySegment
{
    int32_t start = 0, end = 0;
};

struct DelayProcessRequest
{
    int32_t count = 0;
    bool zeroOutput = false;
    const float* preFilterInput = nullptr;
    const float* postFilterInput = nullptr;
    float* output = nullptr;
    int32_t outputLength = 0;
    const DelaySegment* segments = nullptr; // none: the whole block
    int32_t numSegments = 0;
    InterDelaySendTarget targets[numMixDelays];
    bool unclampedSends = false;
};

struct DelayProcessResult
{
    bool processed = false;
    bool hasOutput = false;
    float sendGains[numMixDelays] {}; // each target's gain clamped to [0, 4]
};

/** Runs the line over the block, then adds its output into every target with a gain above
    minimumSendGain. A missing or short output leaves everything untouched. */
DelayProcessResult processDelayAndInterSend (const DelayProcessRequest& request, DelayLine& line) noexcept;

/** Per sample: the level ramp's next value, then a limiter that catches any peak above 1 at
    once and recovers with `release` per sample. The ramp and the limiter gain carry over. */
void applyDelayOutputLevel (penfrid::LinearSmoother& ramp, float& limiterGain, float release, float* samples,
                            int count) noexcept;

/** A new target for the output level ramp. A target within float tolerance of the current
    one is ignored; a ramp of no length jumps. */
void setDelayOutputLevelTarget (penfrid::LinearSmoother& ramp, float target) noexcept;

/** The delay time in ms, clamped to [1, 3000]. Synced: a whole note at max (bpm, 20) divided
    by 1, 2, 4, 8, 16 or 32 (division 0..5), times 1.5 dotted or 2/3 triplet. */
float delayTimeMs (bool sync, int division, bool dotted, bool triplet, float bpm, float freeTimeMs) noexcept;

/** What one block does with one delay line. */
struct DelayBlockDecision
{
    bool resetNow = false;
    bool idle = false;
    bool clearOutput = false;
    bool levelUpdate = false;
};

/** Skipped (muted, or another delay soloed) lines are reset once and silent; a line nobody
    feeds is idle: reset once on entering, or every block while its output level is 0;
    active lines run. A skipped line counts as idle, or, with `skippedIdleFollowsActivity`
    (the parameter snapshot's diagnostic path), as idle only when nothing feeds it. */
DelayBlockDecision decideDelayBlock (bool skip, bool active, float outputLevel, bool wasSkipped, bool wasIdle,
                                     float lastOutputLevel, bool skippedIdleFollowsActivity = false) noexcept;
