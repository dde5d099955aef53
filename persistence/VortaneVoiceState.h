#pragma once

#include "persistence/VortanePath.h"

#include <memory>

class VortaneData;

/** The rotation of one voice-scope unit in one voice: started at note-on, advanced per block,
    switched to the release path at note-off. Audio thread; allocation-free (the voice owns
    and manages voiceReleasePath itself). */
struct VortaneVoiceState
{
    static constexpr int numTapValues = 8;
    /** Marks a path without a spiral end. */
    static constexpr float noSpiralEnd = 3141.5927f;
    /** Spiral ends below this are honoured. */
    static constexpr float spiralEndLimit = 314.15927f;

    enum Phase : int32_t
    {
        attackPhase = 0,
        releasePhase = 1,
        completePhase = 2
    };

    float rotationAngle = 0.0f;
    int32_t phase = attackPhase;
    float tapValues[numTapValues] = {};
    float lastAttackRadius = -1.0f;
    float releaseRotation = 0.0f;
    float cumulativeRotation = 0.0f;
    float spiralLength = 6.2831855f;
    bool isRotationActive = false;
    bool isPathClosed = false;
    float firstTapAngle = 0.0f;
    float firstPointAngle = 0.0f;
    float releasePathOffset = 0.0f;
    float releaseFirstPointRadius = -1.0f;
    std::unique_ptr<VortanePath> voiceReleasePath;

    /** Every field back to its constructed value except voiceReleasePath. */
    void reset() noexcept;

    /** Note-on: tap 0 starts on the attack path's first point. unit may be null. */
    void start (const VortaneData* unit) noexcept;

    /** Per block; an open spiral stops at its end, everything else keeps turning. */
    void advance (int numSamples, double sampleRate, double bpm, const VortaneData* unit) noexcept;

    /** Note-off: tap 0 continues from the release path's first point. Nothing while a release
        runs or without a release path of two points. */
    void beginRelease (const VortaneData* unit) noexcept;

    int currentTurn() const noexcept;
    bool isSpiralComplete() const noexcept;
};
