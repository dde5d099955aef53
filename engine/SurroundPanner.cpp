/*
 * Pans up to maxPannerInputs mono sources onto a speaker layout, weighting each speaker by its
 * distance from the source and adding the result to the output buffers. Setters edit a spare copy
 * of the input set, commitInputs() swaps it live, and process() takes one copy of the live set per
 * block, so an edit never shows half done. From that copy process() derives gain rows, glides
 * towards them, renders, then publishes the rows and the drawn positions for other threads. A
 * layout change goes through a one-slot mailbox that process() empties first. Smoother
 * coefficients are fixed in resetScene(), so the sample rate has to be set before a scene is
 * reset.
 */
#include "engine/SurroundPanner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace sablor
{

namespace
{
constexpr float distanceBias = 0.01f;       // keeps the weight finite on a speaker
constexpr float snapInner = 0.075f;         // closer than this: that speaker alone
constexpr float snapOuter = 0.15f;          // farther than this: pure DBAP
constexpr float normFloor = 1.1920929e-7f;  // below this the row is left unnormalised
// Largest gap between a smoother's value and its target that still counts as settled; process()
// picks its cheaper constant-gain path when no rendered input exceeds it.
constexpr float steadyTolerance = 1.0e-6f;
// Time constant of the one-pole glides, 10 ms. At 48 kHz that is 480 samples, so the per-sample
// coefficient is exp(-1/480), about 0.9979, and a glide has covered some 63 % of its way after 480
// samples.
constexpr double smoothingSeconds = 10.0 * 0.001;

// Guards the per-input setters and getInputGains(): an index outside the arrays is ignored instead
// of written or read.
bool validInput (int input) noexcept { return input >= 0 && input < maxPannerInputs; }

float clampUnit (float v) noexcept
{
    // Written so that NaN lands on 0 rather than passing through.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The scene transform for one axis: the extent scales base and position together, the offset
// shifts afterwards and is not scaled. With base 0.2, position 0.3, extent 0.5 and offset 0.1 the
// result is 0.35; with extent 0 each input collapses onto the offset.
float effective (float base, float position, float extent, float offset) noexcept
{
    return (base + position) * extent + offset;
}

/** In single precision the glide stops short of its target once a step falls below half
    an ulp (about 1.4e-5 below 1.0 at 48 kHz), which would keep the input off the settled
    path for good; a step that makes no progress lands on the target instead. */
void step (PannerSmoother& s) noexcept
{
    // One-pole step. A coefficient of 0 gives the target at once, which is how smoothing is
    // switched off.
    const float next = (1.0f - s.coefficient) * s.target + s.coefficient * s.current;
    s.current = next == s.current ? s.target : next;
}

/** Advances a smoother by n steps at once. A value that went non-finite (a broken
    position) restarts at the target, so the drawing recovers once the position does. */
void stepBlock (PannerSmoother& s, int n) noexcept
{
    // Without this test a NaN would survive each later step, because the old value is part of the
    // new one.
    if (s.coefficient == 0.0f || ! std::isfinite (s.current))
    {
        s.current = s.target;
        return;
    }
    // n steps of step() multiply the remaining distance by the coefficient n times, so one power
    // replaces the loop. For 480 samples at 48 kHz the power is about 0.368, leaving roughly 37 %
    // of the distance.
    const float cn = std::pow (s.coefficient, static_cast<float> (n));
    const float next = (1.0f - cn) * s.target + cn * s.current;
    s.current = next == s.current ? s.target : next;
}

// Puts value and target on the same point, so nothing glides until a new target is set.
void resetSmoother (PannerSmoother& s, float value, float coefficient) noexcept
{
    s.current = value;
    s.target = value;
    s.coefficient = coefficient;
}

// One reading of the scene's offset and extent, in x, y, z order, so that a whole block works with
// the same numbers even if a setter runs meanwhile.
struct Transform
{
    float offset[3];
    float extent[3];
};

// Each component is a separate relaxed load, so the six values are not guaranteed to come from the
// same setter call.
Transform loadTransform (const SurroundPannerScene& scene) noexcept
{
    return { { scene.offsetX.load (std::memory_order_relaxed), scene.offsetY.load (std::memory_order_relaxed),
               scene.offsetZ.load (std::memory_order_relaxed) },
             { scene.extentX.load (std::memory_order_relaxed), scene.extentY.load (std::memory_order_relaxed),
               scene.extentZ.load (std::memory_order_relaxed) } };
}

// Base positions are read from the scene here, at each call, while the input position and the
// transform come from the caller. That lets the gains use the live position and the drawing use
// the smoothed one.
void effectivePosition (const SurroundPannerScene& scene, const Transform& t, int input, float x, float y,
                        float z, float (&out)[3]) noexcept
{
    out[0] = effective (scene.basePositionX[input].load (std::memory_order_relaxed), x, t.extent[0], t.offset[0]);
    out[1] = effective (scene.basePositionY[input].load (std::memory_order_relaxed), y, t.extent[1], t.offset[1]);
    out[2] = effective (scene.basePositionZ[input].load (std::memory_order_relaxed), z, t.extent[2], t.offset[2]);
}

// Four independent relaxed stores: a reader gets whole values without locking, but may combine
// coordinates from two neighbouring updates. That is tolerable for a drawing; the gains use a
// sequence counter instead.
void storeDisplay (PannerDisplayPosition& d, float x, float y, float z, bool enabled) noexcept
{
    d.x.store (x, std::memory_order_relaxed);
    d.y.store (y, std::memory_order_relaxed);
    d.z.store (z, std::memory_order_relaxed);
    d.enabled.store (enabled, std::memory_order_relaxed);
}

void storeDisplayTransform (SurroundPannerScene& scene, const Transform& t) noexcept
{
    scene.displayOffsetX.store (t.offset[0], std::memory_order_relaxed);
    scene.displayOffsetY.store (t.offset[1], std::memory_order_relaxed);
    scene.displayExtentX.store (t.extent[0], std::memory_order_relaxed);
    scene.displayExtentY.store (t.extent[1], std::memory_order_relaxed);
}

/** Display positions from the live inputs, unsmoothed; entries past the active count are
    drawn as disabled. */
void refreshDisplayFromLive (SurroundPannerScene& scene, const PannerInputSet& live) noexcept
{
    const Transform t = loadTransform (scene);
    storeDisplayTransform (scene, t);
    const int active = juce::jlimit (0, maxPannerInputs, static_cast<int> (live.activeInputCount));
    for (int i = 0; i < maxPannerInputs; ++i)
    {
        auto& d = scene.displayPositions[i];
        if (i < active)
        {
            float e[3];
            const auto& in = live.inputs[i];
            effectivePosition (scene, t, i, in.x, in.y, in.z, e);
            storeDisplay (d, e[0], e[1], e[2], in.enabled);
        }
        else
        {
            // Only the flag changes, so the entry keeps its last coordinates.
            d.enabled.store (false, std::memory_order_relaxed);
        }
    }
}

/** The gain row of one position over the enabled speakers (see the class comment). */
void computeGainRow (const ChannelLayoutInfo& layout, const int* speakers, int numSpeakers, const float (&e)[3],
                     float* row) noexcept
{
    // Distance-based amplitude panning: the weight is the inverse square of the biased distance,
    // and dividing by the root of the summed squares gives a row of constant power. Speakers at
    // distances 1 and 2 weigh about 0.980 and 0.248, which normalises to gains of about 0.970 and
    // 0.245.
    float weights[maxPannerSpeakers];
    float minDistance = 0.0f;
    int nearest = 0;
    float sumSquares = 0.0f;

    for (int k = 0; k < numSpeakers; ++k)
    {
        const auto& s = layout.speakers[speakers[k]];
        const float dx = e[0] - s.x, dy = e[1] - s.y, dz = e[2] - s.z;
        const float d = std::sqrt (dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the first speaker in the list on a tie, so the snap target
        // does not depend on anything but list order.
        if (k == 0 || d < minDistance)
        {
            minDistance = d;
            nearest = k;
        }
        // On a speaker, distance 0, the bias makes the weight 1 / 0.0001 = 10000 rather than a
        // division by zero.
        const float b = d + distanceBias;
        weights[k] = 1.0f / (b * b);
        sumSquares += weights[k] * weights[k];
    }

    // Very distant sources would otherwise be boosted back to full power. With a single speaker 60
    // units away the weight is about 0.00028 and its square about 7.7e-8, below the floor, so the
    // tiny weight itself becomes the gain.
    const float norm = sumSquares <= normFloor ? 1.0f : 1.0f / std::sqrt (sumSquares);
    // Blend factor between the nearest speaker alone (0) and the full panning row (1). A nearest
    // distance of 0.1125 lies midway between the two radii and gives 0.5.
    const float t = minDistance <= snapInner ? 0.0f
                  : minDistance >= snapOuter ? 1.0f
                                             : (minDistance - snapInner) / (snapOuter - snapInner);

    for (int k = 0; k < numSpeakers; ++k)
    {
        const float snap = k == nearest ? 1.0f : 0.0f;
        // With t = 0.5 the nearest speaker lands halfway between its panned gain and 1, and the
        // others get half their panned gain. Blending avoids a jump in the gains when a source
        // crosses the snap radius.
        row[k] = (weights[k] * norm - snap) * t + snap;
    }
}

/** The routed speakers' gain smoothers of one input, side by side, so that one step of all
    of them is a few vector operations; lanes past the routed speakers stay at zero. */
struct GainLanes
{
    // A multiple of four floats, so the lane count fills whole 16-byte vectors, and at least
    // maxPannerSpeakers so that each routed speaker has a lane.
    static constexpr int count = 12;
    static_assert (maxPannerSpeakers <= count && count % 4 == 0);

    alignas (16) float current[count] {};
    alignas (16) float target[count] {};
    alignas (16) float coefficient[count] {};

    /** The first `lanes` smoothers: the arithmetic of step(), lane by lane. */
    template <int lanes>
    void step() noexcept
    {
        // The compile-time lane count gives the loop a fixed length that can be unrolled into
        // vectors. Unused lanes hold zeros in all three arrays and so stay at zero.
        for (int r = 0; r < lanes; ++r)
        {
            const float next = (1.0f - coefficient[r]) * target[r] + coefficient[r] * current[r];
            current[r] = next == current[r] ? target[r] : next;
        }
    }
};

/** Gains that glide move every sample. The outputs are summed in a sample-major copy (a row
    of speakers per sample), so that an input adds to all its speakers in a few vector
    operations instead of one scattered write per speaker. Every output sample still adds its
    inputs in input order with the same products, so the result is the per-speaker loop's.
    Only the lanes of the routed speakers, rounded up to whole vectors, are stepped and summed. */
template <int lanes>
void renderGlidingLanes (SurroundPannerScene& scene, const float* const (&inputSource)[maxPannerInputs],
                         const bool (&rendered)[maxPannerInputs], int numActive, const int (&routed)[maxPannerSpeakers],
                         int numRouted, const int (&speakers)[maxPannerSpeakers], float* const* outputs,
                         int numSamples) noexcept
{
    static_assert (lanes % 4 == 0 && lanes <= GainLanes::count);
    // Samples per pass over the local mix buffer. A block of 100 samples runs as 32, 32, 32 and 4,
    // so any block length works with a small fixed buffer on the stack.
    constexpr int chunk = 32;
    GainLanes gainLanes[maxPannerInputs];
    float* out[maxPannerSpeakers] {};

    for (int r = 0; r < numRouted; ++r)
        out[r] = outputs[speakers[routed[r]]];

    for (int i = 0; i < numActive; ++i)
        for (int r = 0; r < numRouted && rendered[i]; ++r)
        {
            // Two index steps: routed[r] is a place in the enabled-speaker list, which is how the
            // scene stores its smoothers, while r is the packed lane.
            const auto& s = scene.speakerGainSmoothers[i][routed[r]];
            gainLanes[i].current[r] = s.current;
            gainLanes[i].target[r] = s.target;
            gainLanes[i].coefficient[r] = s.coefficient;
        }

    alignas (16) float mix[chunk][lanes] {};

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int m = std::min (chunk, numSamples - start);

        // The outputs are added to, so the samples already in them are loaded first and take part
        // in the sum.
        for (int r = 0; r < numRouted; ++r)
            for (int n = 0; n < m; ++n)
                mix[n][r] = out[r][start + n];

        for (int i = 0; i < numActive; ++i)
        {
            if (! rendered[i])
                continue;

            const float* src = inputSource[i] + start;
            auto& level = scene.inputGainSmoothers[i];
            auto& gains = gainLanes[i];

            for (int n = 0; n < m; ++n)
            {
                // The input level steps exactly once per sample and before it is used, directly in
                // the scene, so it carries over to the next chunk and block. Stepping it inside
                // the speaker loop would make the glide run faster with more speakers.
                step (level);
                const float s = level.current * src[n];
                gains.template step<lanes>();

                // Runs over the padding lanes too, which keeps the loop length fixed; their sums
                // are not copied back below.
                for (int r = 0; r < lanes; ++r)
                    mix[n][r] += s * gains.current[r];
            }
        }

        for (int r = 0; r < numRouted; ++r)
            for (int n = 0; n < m; ++n)
                out[r][start + n] = mix[n][r];
    }

    // Stores the glide's progress for the next block. Targets and coefficients were not changed
    // here and need no copy.
    for (int i = 0; i < numActive; ++i)
        for (int r = 0; r < numRouted && rendered[i]; ++r)
            scene.speakerGainSmoothers[i][routed[r]].current = gainLanes[i].current[r];
}

// Picks the smallest lane count that holds the routed speakers: 5 routed speakers run with 8
// lanes, 11 with 12. With none routed the 4-lane version still advances the input levels.
void renderGliding (SurroundPannerScene& scene, const float* const (&inputSource)[maxPannerInputs],
                    const bool (&rendered)[maxPannerInputs], int numActive, const int (&routed)[maxPannerSpeakers],
                    int numRouted, const int (&speakers)[maxPannerSpeakers], float* const* outputs,
                    int numSamples) noexcept
{
    if (numRouted <= 4)
        renderGlidingLanes<4> (scene, inputSource, rendered, numActive, routed, numRouted, speakers, outputs, numSamples);
    else if (numRouted <= 8)
        renderGlidingLanes<8> (scene, inputSource, rendered, numActive, routed, numRouted, speakers, outputs, numSamples);
    else
        renderGlidingLanes<GainLanes::count> (scene, inputSource, rendered, numActive, routed, numRouted, speakers,
                                              outputs, numSamples);
}

} // namespace

SurroundPannerScene::SurroundPannerScene() noexcept
{
    // Gives each base position a defined value before any reader can load it; the default
    // constructor of std::atomic did not guarantee one before C++20. The rest of the scene's
    // starting state is set by resetScene().
    for (int i = 0; i < maxPannerInputs; ++i)
    {
        basePositionX[i].store (0.0f, std::memory_order_relaxed);
        basePositionY[i].store (0.0f, std::memory_order_relaxed);
        basePositionZ[i].store (0.0f, std::memory_order_relaxed);
    }
}

SurroundPanner::SurroundPanner() noexcept = default;

float SurroundPanner::smoothingCoefficient() const noexcept
{
    // A coefficient of 0 makes the smoothers jump to their targets, and avoids a division by zero
    // in the exponent.
    if (sampleRate <= 0.0)
        return 0.0f;
    return static_cast<float> (std::exp (-1.0 / (sampleRate * smoothingSeconds)));
}

// Only stores the values; unusable ones fall back to 44100 and 512. Smoothers of a scene that was
// reset earlier keep their old coefficients until resetScene() runs again.
void SurroundPanner::setSampleRateAndBlockSize (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = newBlockSize >= 1 ? newBlockSize : 512;
}

// Writes the fields process() reads, without synchronisation, so it belongs on the audio thread or
// where no block is running; other threads go through requestChannelLayout(). The new generation
// number makes the next block recompute its gain rows.
int SurroundPanner::setChannelLayout (const ChannelLayoutInfo& newLayout) noexcept
{
    layout = newLayout;
    ++layoutGeneration;
    numMainSpeakers = layout.getMainSpeakerIndices (mainSpeakerIndices);
    return numMainSpeakers;
}

void SurroundPanner::requestChannelLayout (const ChannelLayoutInfo& newLayout) noexcept
{
    // Claim the slot unless the audio thread is copying it or another writer holds it.
    for (;;)
    {
        // A layout that is ready but not yet taken may be claimed and overwritten, so the latest
        // request wins. This loop can wait, which is why it must not run on the audio thread.
        int32_t state = pendingLayoutState.load (std::memory_order_acquire);
        if ((state == noPendingLayout || state == pendingLayoutReady)
            && pendingLayoutState.compare_exchange_weak (state, writingPendingLayout, std::memory_order_acquire))
            break;
        std::this_thread::yield();
    }
    // The claim above gives this thread sole use of the slot. The release store afterwards makes
    // the whole copy visible to the audio thread before it can see the ready state.
    pendingLayout = newLayout;
    pendingLayoutState.store (pendingLayoutReady, std::memory_order_release);
}

bool SurroundPanner::takePendingChannelLayout() noexcept
{
    // A single attempt without waiting, as suits the audio thread. The strong exchange matters
    // here: a weak one may fail for no reason and would put the layout off by a block.
    int32_t expected = pendingLayoutReady;
    if (! pendingLayoutState.compare_exchange_strong (expected, takingPendingLayout, std::memory_order_acquire))
        return false; // nothing pending, or a writer is still filling it: next block
    // Copies the layout out and frees the slot before applying it, so a waiting writer is held up
    // only for the length of the copy.
    const ChannelLayoutInfo taken = pendingLayout;
    pendingLayoutState.store (noPendingLayout, std::memory_order_release);
    setChannelLayout (taken);
    return true;
}

// Fills maxLayoutSpeakers entries whatever the returned count, so the array needs that many
// places. A null pointer just asks for the count.
int SurroundPanner::getMainSpeakerIndices (int* indices) const noexcept
{
    if (indices != nullptr)
        for (int i = 0; i < maxLayoutSpeakers; ++i)
            indices[i] = mainSpeakerIndices[i];
    return numMainSpeakers;
}

// Returns a scene to its defaults. Both input copies are rewritten without waiting for readers, so
// no block may be processing the scene at the same time.
void SurroundPanner::resetScene (SurroundPannerScene& scene, uint64_t packedIdentity) noexcept
{
    scene.offsetX = 0.0f;
    scene.offsetY = 0.0f;
    scene.offsetZ = 0.0f;
    scene.extentX = 1.0f;
    scene.extentY = 1.0f;
    scene.extentZ = 1.0f;

    // An identity of a real kind is given to all inputs; with kind none, input i becomes layer i
    // instead.
    const auto shared = unpackPannerInputIdentity (packedIdentity);
    for (auto& copy : scene.inputCopies)
    {
        for (int i = 0; i < maxPannerInputs; ++i)
        {
            copy.inputs[i] = PannerInput {};
            copy.sourceChannels[i] = i;
            copy.identities[i] = shared.kind != PannerInputIdentity::none
                                     ? shared
                                     : PannerInputIdentity { PannerInputIdentity::layer, i };
        }
        copy.activeInputCount = 0;
    }

    // Live and edit index have to differ, since the setters write the edit copy without locking.
    scene.liveIndex.store (0, std::memory_order_release);
    scene.editIndex = 1;

    // Depends on the sample rate in force now, and is stored in each smoother reset below.
    const float c = smoothingCoefficient();
    for (int i = 0; i < maxPannerInputs; ++i)
    {
        auto& ps = scene.positionStates[i];
        resetSmoother (ps.smoothX, 0.0f, c);
        resetSmoother (ps.smoothY, 0.0f, c);
        resetSmoother (ps.smoothZ, 0.0f, c);
        ps.targetX = ps.targetY = ps.targetZ = 0.0f;
        ps.enabled = true;
        // Marked inactive so that the first rendered block starts directly at its gains instead of
        // fading in from the zeros below.
        scene.inputActive[i] = false;
        scene.inputGains[i] = 1.0f;
        resetSmoother (scene.inputGainSmoothers[i], 1.0f, c);
        scene.basePositionX[i] = 0.0f;
        scene.basePositionY[i] = 0.0f;
        scene.basePositionZ[i] = 0.0f;
        scene.gainCounts[i] = 0;
        for (int k = 0; k < maxPannerSpeakers; ++k)
        {
            scene.targetGains[i][k] = 0.0f;
            resetSmoother (scene.speakerGainSmoothers[i][k], 0.0f, c);
        }
    }

    scene.speakerMask = 0xffff;
    scene.lastSpeakerMask = 0xffff;
    for (int i = 0; i < maxPannerInputs; ++i)
        scene.inputSpeakerMasks[i] = scene.lastInputSpeakerMasks[i] = 0xffff;
    // No live index is -1, so the first block after a reset sees a change and recomputes the rows.
    scene.lastLiveIndex = -1;
    scene.lastLayoutGeneration = 0;

    refreshDisplayFromLive (scene, scene.inputCopies[0]);
}

// Like the other input setters, changes only the edit copy; process() does not see it before
// commitInputs().
void SurroundPanner::setInputEnabled (SurroundPannerScene& scene, int input, bool enabled) noexcept
{
    if (validInput (input))
        scene.inputCopies[scene.editIndex].inputs[input].enabled = enabled;
}

void SurroundPanner::setInputPosition (SurroundPannerScene& scene, int input, float x, float y, float z) noexcept
{
    if (! validInput (input))
        return;
    auto& in = scene.inputCopies[scene.editIndex].inputs[input];
    in.x = x;
    in.y = y;
    in.z = z;
}

// Also replaces the identity with that of a layer, so a different identity must be set after this
// call. The channel is not range-checked here; process() treats one without a source as silence.
void SurroundPanner::setInputChannel (SurroundPannerScene& scene, int input, int channel) noexcept
{
    if (! validInput (input))
        return;
    auto& copy = scene.inputCopies[scene.editIndex];
    copy.sourceChannels[input] = channel;
    copy.identities[input] = PannerInputIdentity { PannerInputIdentity::layer, channel };
}

void SurroundPanner::setInputIdentity (SurroundPannerScene& scene, int input, uint64_t packedIdentity) noexcept
{
    if (validInput (input))
        scene.inputCopies[scene.editIndex].identities[input] = unpackPannerInputIdentity (packedIdentity);
}

// Inputs from this count upwards are skipped by process(), whatever their enabled flag says.
void SurroundPanner::setActiveInputCount (SurroundPannerScene& scene, int count) noexcept
{
    scene.inputCopies[scene.editIndex].activeInputCount = juce::jlimit (0, maxPannerInputs, count);
}

void SurroundPanner::commitInputs (SurroundPannerScene& scene) noexcept
{
    // The store here and the reader count below pair with the opposite order in process(), which
    // raises the count and then loads the index. With sequentially consistent order at least one
    // side sees the other: the block takes the new set, or this thread waits for it. Weaker
    // ordering could let both miss.
    const int newLive = scene.editIndex;
    scene.liveIndex.store (newLive, std::memory_order_seq_cst);

    // A block that took the old index before the switch may still be copying that set;
    // the copy is a few hundred bytes, so this wait is short, and the audio thread never
    // waits for us.
    while (scene.liveReaders.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    // The retired set becomes the next edit copy and starts from what was just committed, so a
    // later setter that changes one field keeps the rest. With set 1 now live, set 0 is
    // overwritten and edited next.
    const int other = 1 - newLive;
    scene.inputCopies[other] = scene.inputCopies[newLive];
    scene.editIndex = other;

    refreshDisplayFromLive (scene, scene.inputCopies[newLive]);
}

// Returns a reference, not a copy: a later pair of commits can rewrite the set behind it.
const PannerInputSet& SurroundPanner::getLiveInputs (const SurroundPannerScene& scene) const noexcept
{
    return scene.inputCopies[scene.liveIndex.load (std::memory_order_acquire)];
}

void SurroundPanner::setOffset (SurroundPannerScene& scene, float x, float y, float z) noexcept
{
    scene.offsetX.store (x, std::memory_order_relaxed);
    scene.offsetY.store (y, std::memory_order_relaxed);
    scene.offsetZ.store (z, std::memory_order_relaxed);
    // Makes the next rendered block recompute its rows instead of comparing positions first.
    scene.transformDirty = true;
}

// Clamped to 0..1 per axis, so 1.7 becomes 1 and -0.3 or NaN becomes 0.
void SurroundPanner::setExtent (SurroundPannerScene& scene, float x, float y, float z) noexcept
{
    scene.extentX.store (clampUnit (x), std::memory_order_relaxed);
    scene.extentY.store (clampUnit (y), std::memory_order_relaxed);
    scene.extentZ.store (clampUnit (z), std::memory_order_relaxed);
    scene.transformDirty = true;
}

// Sets only the target; the level glides there sample by sample while the input is rendered.
void SurroundPanner::setInputGain (SurroundPannerScene& scene, int input, float level) noexcept
{
    if (! validInput (input))
        return;
    scene.inputGains[input] = level;
    scene.inputGainSmoothers[input].target = level;
}

void SurroundPanner::setInputBasePosition (SurroundPannerScene& scene, int input, float x, float y, float z) noexcept
{
    if (! validInput (input))
        return;
    // No dirty flag is needed: process() compares effective positions, which include the base,
    // with those of the previous row.
    scene.basePositionX[input].store (x, std::memory_order_relaxed);
    scene.basePositionY[input].store (y, std::memory_order_relaxed);
    scene.basePositionZ[input].store (z, std::memory_order_relaxed);
}

// Bit j stands for the j-th main speaker, not for output channel j. Mask 0x5 enables main speakers
// 0 and 2.
void SurroundPanner::setSpeakerMask (SurroundPannerScene& scene, uint16_t mask) noexcept
{
    scene.speakerMask = mask;
}

// Uses the same bits and is combined with the scene's mask, so it can only narrow the choice. An
// input left with no speaker gets a row of zeros and glides to silence.
void SurroundPanner::setInputSpeakerMask (SurroundPannerScene& scene, int input, uint16_t mask) noexcept
{
    if (validInput (input))
        scene.inputSpeakerMasks[input] = mask;
}

// Returns the last published row, one gain per enabled speaker in list order. It retries until it
// has an undisturbed copy and may yield, so it is meant for threads other than the audio thread.
PannerGainRow SurroundPanner::getInputGains (int input) const noexcept
{
    PannerGainRow row;
    if (! validInput (input))
        return row;

    for (;;)
    {
        const auto before = gainSequence.load (std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            row.count = juce::jlimit (0, maxPannerSpeakers, (int) publishedGainCounts[input].load (std::memory_order_relaxed));
            for (int k = 0; k < maxPannerSpeakers; ++k)
                row.gains[k] = k < row.count ? publishedGains[input][k].load (std::memory_order_relaxed) : 0.0f;
            // Keeps the loads of the row ahead of the second look at the counter. An unchanged
            // even number then proves that no write overlapped the copy.
            std::atomic_thread_fence (std::memory_order_acquire);
            if (gainSequence.load (std::memory_order_relaxed) == before)
                return row;
        }
        std::this_thread::yield();
    }
}

void SurroundPanner::publishInputGains (const SurroundPannerScene& scene, int numActive) noexcept
{
    // One writer: odd while the rows change, so a reader never keeps a mix of two blocks.
    const auto sequence = gainSequence.load (std::memory_order_relaxed);
    // The counter goes, say, from 6 to 7 while the rows change and to 8 when they are done. The
    // fence after it keeps the row stores from becoming visible ahead of the odd number.
    gainSequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < numActive; ++i)
    {
        publishedGainCounts[i].store (scene.gainCounts[i], std::memory_order_relaxed);
        // Publishes the target gains rather than the gliding ones, so a reader sees where each
        // input is heading. An input with a count of 0 shows up as an empty row.
        for (int k = 0; k < scene.gainCounts[i]; ++k)
            publishedGains[i][k].store (scene.targetGains[i][k], std::memory_order_relaxed);
    }

    gainSequence.store (sequence + 2, std::memory_order_release);
}

void SurroundPanner::process (const float* const* sources, int numSources, float* const* outputs, int numOutputs,
                              int numSamples, SurroundPannerScene& scene) noexcept
{
    // Comes before the early returns, so a new layout is adopted even by a block with nothing to
    // render.
    takePendingChannelLayout();

    if (numSamples < 1 || numSources < 1 || sources == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Take the live inputs once; a commit waits for this copy before reusing the set.
    scene.liveReaders.fetch_add (1, std::memory_order_seq_cst);
    // Loaded only after the reader count has gone up; the other order would let a commit rewrite
    // this set during the copy.
    const int live = scene.liveIndex.load (std::memory_order_seq_cst);
    const PannerInputSet liveSet = scene.inputCopies[live];
    scene.liveReaders.fetch_sub (1, std::memory_order_release);

    const int numActive = juce::jlimit (0, maxPannerInputs, static_cast<int> (liveSet.activeInputCount));
    for (int i = 0; i < numActive; ++i)
    {
        auto& ps = scene.positionStates[i];
        ps.targetX = liveSet.inputs[i].x;
        ps.targetY = liveSet.inputs[i].y;
        ps.targetZ = liveSet.inputs[i].z;
        ps.enabled = liveSet.inputs[i].enabled;
    }

    int speakers[maxPannerSpeakers];
    int mainBits[maxPannerSpeakers]; // the main-speaker bit of each enabled speaker
    int numEnabled = 0;
    // Builds the list of enabled speakers, whose positions index the gain rows and speaker
    // smoothers. With mask 0x5 the list has two entries, taken from main speakers 0 and 2.
    for (int j = 0; j < numMainSpeakers; ++j)
        if ((scene.speakerMask >> j) & 1u)
        {
            mainBits[numEnabled] = j;
            speakers[numEnabled++] = mainSpeakerIndices[j];
        }

    // Leaves before any change marker is updated, so a change of mask, layout or transform is
    // still noticed by the next block that has speakers.
    if (numMainSpeakers == 0 || numEnabled == 0)
        return;

    // List entries that have an output buffer; the rest still count in the normalisation.
    int routed[maxPannerSpeakers];
    int numRouted = 0;
    if (outputs != nullptr)
        for (int k = 0; k < numEnabled; ++k)
            if (speakers[k] < numOutputs && outputs[speakers[k]] != nullptr)
                routed[numRouted++] = k;

    const float* inputSource[maxPannerInputs] = {};
    bool rendered[maxPannerInputs] = {};
    for (int i = 0; i < numActive; ++i)
    {
        // Stays 0 unless the input is rendered, so a disabled or source-less input takes no part
        // in the steady test and publishes an empty row.
        scene.gainCounts[i] = 0;
        if (! liveSet.inputs[i].enabled)
        {
            // Disabling cuts the input at once, without a fade. Clearing inputActive makes it
            // start directly at its gains when enabled again, and clearing gainsValid forces a
            // fresh row.
            if (scene.inputActive[i])
                for (int k = 0; k < numEnabled; ++k)
                    scene.speakerGainSmoothers[i][k].current = scene.speakerGainSmoothers[i][k].target = 0.0f;
            scene.inputActive[i] = false;
            scene.gainsValid[i] = false;
            continue;
        }

        const int channel = liveSet.sourceChannels[i];
        if (channel < 0 || channel >= numSources || sources[channel] == nullptr)
        {
            // Silent for now; when the buffer is back its gains glide from where they are.
            scene.inputActive[i] = true;
            continue;
        }
        inputSource[i] = sources[channel];
        rendered[i] = true;
    }

    // The live index alone cannot reveal each commit: two commits between blocks lead from 0 to 1
    // and back to 0. The position comparison per input below catches moves in that case.
    const bool fullRecompute = live != scene.lastLiveIndex || layoutGeneration != scene.lastLayoutGeneration
                            || scene.speakerMask != scene.lastSpeakerMask || scene.transformDirty;

    const Transform transform = loadTransform (scene);
    for (int i = 0; i < numActive; ++i)
    {
        if (! rendered[i])
            continue;

        const auto& ps = scene.positionStates[i];
        float e[3];
        effectivePosition (scene, transform, i, ps.targetX, ps.targetY, ps.targetZ, e);
        for (float& v : e)
            if (! std::isfinite (v))
                v = 0.0f; // a broken position must not poison the smoothers for good

        const auto ownMask = scene.inputSpeakerMasks[i];
        // The exact comparison is intended: a resting input yields bit-identical positions and
        // skips the distance and root calculations.
        const bool unchanged = ! fullRecompute && scene.gainsValid[i] && ownMask == scene.lastInputSpeakerMasks[i]
                            && e[0] == scene.lastPositionX[i] && e[1] == scene.lastPositionY[i]
                            && e[2] == scene.lastPositionZ[i];
        if (! unchanged)
        {
            // The gain law over the input's own speakers, spread back into enabled-speaker
            // order with zeros for the speakers it leaves out.
            int own[maxPannerSpeakers];
            int ownSpeakers[maxPannerSpeakers];
            int numOwn = 0;
            for (int k = 0; k < numEnabled; ++k)
                if ((ownMask >> mainBits[k]) & 1u)
                {
                    own[numOwn] = k;
                    ownSpeakers[numOwn++] = speakers[k];
                }

            float ownRow[maxPannerSpeakers] = {};
            // Normalises over the input's own speakers only, so restricting an input to fewer
            // speakers does not cost it power.
            if (numOwn > 0)
                computeGainRow (layout, ownSpeakers, numOwn, e, ownRow);
            for (int k = 0; k < numEnabled; ++k)
                scene.targetGains[i][k] = 0.0f;
            for (int o = 0; o < numOwn; ++o)
                scene.targetGains[i][own[o]] = ownRow[o];
            scene.lastInputSpeakerMasks[i] = ownMask;
            scene.lastPositionX[i] = e[0];
            scene.lastPositionY[i] = e[1];
            scene.lastPositionZ[i] = e[2];
            scene.gainsValid[i] = true;
        }

        // Counts all enabled speakers, including those without an output buffer.
        scene.gainCounts[i] = numEnabled;
        for (int k = 0; k < numEnabled; ++k)
        {
            auto& s = scene.speakerGainSmoothers[i][k];
            s.target = scene.targetGains[i][k];
            if (! scene.inputActive[i])
                s.current = s.target; // a newly active input starts at its gains
        }
        scene.inputActive[i] = true;
    }

    // Drawn positions glide once per block; the gains above follow the live position.
    struct DrawnPosition
    {
        float x, y, z;
        bool enabled;
    };
    DrawnPosition drawn[maxPannerInputs];
    for (int i = 0; i < numActive; ++i)
    {
        auto& ps = scene.positionStates[i];
        if (ps.enabled)
        {
            // Smooths the raw position and applies the transform afterwards, so changes of offset
            // and extent reach the drawing without a glide of their own.
            ps.smoothX.target = ps.targetX;
            ps.smoothY.target = ps.targetY;
            ps.smoothZ.target = ps.targetZ;
            stepBlock (ps.smoothX, numSamples);
            stepBlock (ps.smoothY, numSamples);
            stepBlock (ps.smoothZ, numSamples);
            float e[3];
            effectivePosition (scene, transform, i, ps.smoothX.current, ps.smoothY.current, ps.smoothZ.current, e);
            drawn[i] = { e[0], e[1], e[2], true };
        }
        else
        {
            // While disabled the smoother follows the position directly, so the drawing does not
            // sweep across the room from an old place when the input returns.
            resetSmoother (ps.smoothX, ps.targetX, ps.smoothX.coefficient);
            resetSmoother (ps.smoothY, ps.targetY, ps.smoothY.coefficient);
            resetSmoother (ps.smoothZ, ps.targetZ, ps.smoothZ.coefficient);
            drawn[i] = { ps.targetX, ps.targetY, ps.targetZ, false };
        }
    }

    // One unsettled level or speaker gain of a rendered input sends the whole block down the
    // per-sample path.
    bool steady = true;
    for (int i = 0; i < numActive && steady; ++i)
    {
        if (! rendered[i])
            continue;
        const auto& level = scene.inputGainSmoothers[i];
        if (std::abs (level.current - level.target) > steadyTolerance)
            steady = false;
        for (int k = 0; k < scene.gainCounts[i] && steady; ++k)
        {
            const auto& s = scene.speakerGainSmoothers[i][k];
            if (std::abs (s.current - s.target) > steadyTolerance)
                steady = false;
        }
    }

    if (steady)
    {
        for (int i = 0; i < numActive; ++i)
        {
            if (! rendered[i])
                continue;
            // With settled gains the product of level and speaker gain is a constant for the
            // block, so each input and speaker pair needs just one vectorised multiply-add.
            const float* src = inputSource[i];
            const auto& level = scene.inputGainSmoothers[i];

            for (int r = 0; r < numRouted; ++r)
            {
                const int k = routed[r];
                juce::FloatVectorOperations::addWithMultiply (
                    outputs[speakers[k]], src, level.current * scene.speakerGainSmoothers[i][k].current, numSamples);
            }
        }
    }
    else
    {
        renderGliding (scene, inputSource, rendered, numActive, routed, numRouted, speakers, outputs, numSamples);
    }

    // Published after rendering but before the markers below, which record what this block's rows
    // were computed from.
    publishInputGains (scene, numActive);
    scene.lastLiveIndex = live;
    scene.lastSpeakerMask = scene.speakerMask;
    scene.transformDirty = false;
    scene.lastLayoutGeneration = layoutGeneration;
    storeDisplayTransform (scene, transform);
    for (int i = 0; i < numActive; ++i)
        storeDisplay (scene.displayPositions[i], drawn[i].x, drawn[i].y, drawn[i].z, drawn[i].enabled);
}

} // namespace sablor
