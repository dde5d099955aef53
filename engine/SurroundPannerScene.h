#pragma once

#include <atomic>
#include <cstdint>

namespace sablor
{

inline constexpr int maxPannerInputs = 12;   // layers 0..7, delays 8..11
inline constexpr int maxPannerSpeakers = 12;

/** One-pole glide: current = (1 - coefficient) x target + coefficient x current per step.
    A coefficient of 0 follows the target at once. */
struct PannerSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 0.0f;
};

struct PannerPositionState
{
    PannerSmoother smoothX, smoothY, smoothZ; // the drawn position glides to the target
    float targetX = 0.0f;                     // the live position taken at the start of a block
    float targetY = 0.0f;
    float targetZ = 0.0f;
    bool enabled = true;
};

struct PannerInput
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool enabled = true;
};

/** Who an input stands for. The panner never interprets it; the state writer and the
    editor match inputs by it. */
struct PannerInputIdentity
{
    enum Kind : uint8_t
    {
        none = 0,
        layer = 1, // "channel" in the stored state
        delay = 2  // "delay"
    };

    uint8_t kind = none;
    int32_t key = -1; // layer 0..7 or delay 0..3

    bool operator== (const PannerInputIdentity& other) const noexcept
    {
        return kind == other.kind && key == other.key;
    }
    bool operator!= (const PannerInputIdentity& other) const noexcept { return ! (*this == other); }
};

/** Identities travel packed in 64 bits: kind in the low byte, key in the high 32 bits; the
    bytes between carry no meaning. */
constexpr uint64_t packPannerInputIdentity (uint8_t kind, int32_t key) noexcept
{
    return (static_cast<uint64_t> (static_cast<uint32_t> (key)) << 32) | kind;
}

constexpr uint64_t packPannerInputIdentity (PannerInputIdentity identity) noexcept
{
    return packPannerInputIdentity (identity.kind, identity.key);
}

constexpr PannerInputIdentity unpackPannerInputIdentity (uint64_t packed) noexcept
{
    PannerInputIdentity identity;
    identity.kind = static_cast<uint8_t> (packed & 0xffu);
    identity.key = static_cast<int32_t> (static_cast<uint32_t> (packed >> 32));
    return identity;
}

struct PannerInputSet
{
    PannerInput inputs[maxPannerInputs];
    int32_t sourceChannels[maxPannerInputs] = {}; // which source buffer of process() feeds the input
    PannerInputIdentity identities[maxPannerInputs];
    int32_t activeInputCount = 0;                 // inputs from this count on are ignored
};

/** Where an input is drawn. Written by the audio thread (and by a commit), read by the
    message thread for drawing, so each value is an atomic of its own. */
struct PannerDisplayPosition
{
    std::atomic<float> x { 0.0f };
    std::atomic<float> y { 0.0f };
    std::atomic<float> z { 0.0f };
    std::atomic<bool> enabled { true };
};

/** Everything that describes the panner's sources: the inputs in an edit copy (message
    thread) and a live copy (audio thread), the per-block transform, the smoothing state,
    the cached gain rows and the positions to draw. Passed to every SurroundPanner call.

    Effective position of an input, per axis: (base position + position) x extent + offset.

    Threads: the edit copy is written only by the thread that commits; the audio thread
    reads the live copy once per block, and SurroundPanner::commitInputs hands the copies
    over without the audio thread ever waiting. Offsets, extents, base positions and the
    display values may be read from another thread, so they are atomics. */
struct SurroundPannerScene
{
    SurroundPannerScene() noexcept;
    SurroundPannerScene (const SurroundPannerScene&) = delete;
    SurroundPannerScene& operator= (const SurroundPannerScene&) = delete;

    PannerPositionState positionStates[maxPannerInputs];
    PannerInputSet inputCopies[2];
    std::atomic<int32_t> liveIndex { 0 }; // the copy the audio thread reads
    int32_t editIndex = 1;                // the copy the setters write

    float targetGains[maxPannerInputs][maxPannerSpeakers] = {}; // in enabled-speaker order
    int32_t gainCounts[maxPannerInputs] = {};
    PannerSmoother speakerGainSmoothers[maxPannerInputs][maxPannerSpeakers];

    bool transformDirty = false;
    int32_t lastLiveIndex = -1; // -1 forces a full recomputation
    uint16_t lastSpeakerMask = 0xffff;
    int32_t lastLayoutGeneration = 0;

    bool inputActive[maxPannerInputs] = {}; // the input's speaker-gain smoothers are in use
    bool gainsValid[maxPannerInputs] = {};  // targetGains is up to date for lastPosition
    float lastPositionX[maxPannerInputs] = {};
    float lastPositionY[maxPannerInputs] = {};
    float lastPositionZ[maxPannerInputs] = {};

    std::atomic<float> offsetX { 0.0f }, offsetY { 0.0f }, offsetZ { 0.0f };
    std::atomic<float> extentX { 1.0f }, extentY { 1.0f }, extentZ { 1.0f }; // 0..1
    uint16_t speakerMask = 0xffff; // bit j enables main speaker j
    // Each input's own speakers within speakerMask: a source never sounds on a speaker it
    // disabled because another source enabled it.
    uint16_t inputSpeakerMasks[maxPannerInputs] = { 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                                                    0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff };
    uint16_t lastInputSpeakerMasks[maxPannerInputs] = { 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                                                        0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff };

    float inputGains[maxPannerInputs] = {};
    PannerSmoother inputGainSmoothers[maxPannerInputs];
    std::atomic<float> basePositionX[maxPannerInputs];
    std::atomic<float> basePositionY[maxPannerInputs];
    std::atomic<float> basePositionZ[maxPannerInputs];

    std::atomic<float> displayOffsetX { 0.0f }, displayOffsetY { 0.0f };
    std::atomic<float> displayExtentX { 1.0f }, displayExtentY { 1.0f };
    PannerDisplayPosition displayPositions[maxPannerInputs];

    /** Set by the audio thread while it copies the live inputs; a commit waits for it to
        drop before overwriting the copy that was live. */
    std::atomic<int32_t> liveReaders { 0 };

    /** Counts the processor's preparations, odd while one runs; preparationLeftDefaults says
        whether the last one put the default scene in place (no saved scene waiting), so the
        editor can place its inputs again. */
    std::atomic<uint32_t> preparationEpoch { 0 };
    std::atomic<bool> preparationLeftDefaults { false };
};

} // namespace sablor
