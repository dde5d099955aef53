#pragma once

#include <atomic>
#include <cstdint>

struct VortaneVoiceState;

/** What the editor shows of one unit in the most recently started voice: a copy taken by the
    audio thread once per block. */
struct VortaneVoiceRecord
{
    float rotationAngle = 0.0f;
    int32_t phase = 0;                // VortaneVoiceState::Phase
    bool isRotationActive = false;
    float releasePathOffset = 0.0f;
    float releaseStartRadius = -1.0f; // -1: the release is not rescaled
    int32_t currentTurn = 0;
    float cumulativeRotation = 0.0f;
    bool isSpiralComplete = false;
    uint32_t voiceStart = 0;          // which start of a voice the record is of
};

/** Hands the voice state of the last started voice between the audio thread and the editor.
    The audio thread publishes one record per unit each block and applies the editor's
    requests there, so the editor never touches a voice. Lock-free and allocation-free: each
    record is guarded by a sequence counter, the requests are bits set by the message thread
    and taken by the audio thread. */
class VortaneVoiceExchange
{
public:
    static constexpr int numUnits = 9;

    enum Request : uint32_t
    {
        markComplete = 1u,        // rotation stops, phase complete: the end of an open path
        clearReleaseRescale = 2u, // the release runs on the drawn path again
        resetState = 4u           // back to the state of a voice that never started
    };

    /** Message thread: the requests are applied at the audio thread's next block, to the
        voice start whose record the message thread read last; when another note has started
        since (on another voice, or on the same one reused), they are dropped. */
    void request (int unit, uint32_t requests) noexcept;

    /** Message thread: the unit's record; false when no voice has started since the last
        reset of the exchange (or the unit is out of range). Never waits for the writer. */
    bool read (int unit, VortaneVoiceRecord& out) const noexcept;

    /** Audio thread, once per block: applies the pending requests to the nine unit states of
        the last started voice (null: none, the requests wait) and publishes their records.
        `voiceStart` counts the note starts, so that a reused voice reads as another start. */
    void service (VortaneVoiceState* states, uint32_t voiceStart = 0) noexcept;

    /** Applies request bits to one state. */
    static void apply (VortaneVoiceState& state, uint32_t requests) noexcept;

private:
    struct Slot
    {
        std::atomic<uint32_t> sequence { 0 };
        std::atomic<float> rotationAngle { 0.0f };
        std::atomic<int32_t> phase { 0 };
        std::atomic<bool> isRotationActive { false };
        std::atomic<float> releasePathOffset { 0.0f };
        std::atomic<float> releaseStartRadius { -1.0f };
        std::atomic<int32_t> currentTurn { 0 };
        std::atomic<float> cumulativeRotation { 0.0f };
        std::atomic<bool> isSpiralComplete { false };
        std::atomic<bool> valid { false };
        std::atomic<uint32_t> voiceStart { 0 };
        // The start the requests are for, in the high half, and the request bits.
        std::atomic<uint64_t> requests { 0 };
        // The start of the record the message thread read last; its own.
        mutable std::atomic<uint32_t> seenStart { 0 };
    };

    void publish (Slot& slot, const VortaneVoiceState* state, uint32_t voiceStart) noexcept;

    Slot slots[numUnits];
};
