/*
 * Tracks how far a voice has turned along a unit's attack path and then its release path. start
 * and beginRelease take the angles, spiral length and closure from their path; advance adds each
 * block's step to rotationAngle, which is wrapped, and to cumulativeRotation, which is not. start
 * must come first, since the release offset builds on its tap angle.
 */
#include "persistence/VortaneVoiceState.h"

#include "persistence/VortaneData.h"

#include <cmath>
#include <limits>

namespace
{
    float spiralLengthOf (const VortanePath::Winding& w) noexcept
    {
        return w.wrapsCentre ? std::abs (w.signedTotalAngle) : VortaneVoiceState::noSpiralEnd;
    }
}

void VortaneVoiceState::reset() noexcept
{
    // Moved out first, since assigning a fresh state would destroy the path.
    auto kept = std::move (voiceReleasePath);
    *this = VortaneVoiceState();
    voiceReleasePath = std::move (kept);
}

void VortaneVoiceState::start (const VortaneData* unit) noexcept
{
    phase = attackPhase;

    for (auto& v : tapValues)
        v = 0.0f;

    releaseRotation = 0.0f;
    cumulativeRotation = 0.0f;
    isRotationActive = unit != nullptr && unit->attackPath.getPointCount() >= 2;

    if (unit == nullptr || unit->getNumTaps() == 0)
    {
        rotationAngle = firstTapAngle = firstPointAngle = releasePathOffset = 0.0f;
        spiralLength = noSpiralEnd;
        isPathClosed = false;
        return;
    }

    const auto& path = unit->attackPath;
    firstTapAngle = unit->getTaps()[0].angle;
    firstPointAngle = path.getPointCount() > 0 ? VortanePoint::angle (path.getPoint (0)) : 0.0f;
    spiralLength = spiralLengthOf (path.getWinding());
    isPathClosed = path.isClosed();
    releasePathOffset = 0.0f;
    // Chosen so that firstTapAngle + rotationAngle points at the path's first point.
    vortane::wrapAngle (firstPointAngle - firstTapAngle, rotationAngle);
}

void VortaneVoiceState::advance (int numSamples, double sampleRate, double bpm, const VortaneData* unit) noexcept
{
    if (phase == completePhase || ! isRotationActive || unit == nullptr)
        return;

    float step = (float) ((double) numSamples * unit->rotationRatePerSample (sampleRate, bpm));

    if (! isPathClosed && spiralLength < spiralEndLimit)
    {
        const float remaining = spiralLength - cumulativeRotation;

        // Stops up to 0.1 radians early, with the step cut or stretched to land exactly on the
        // end.
        if (step + 0.1f >= remaining)
        {
            isRotationActive = false;
            step = std::max (remaining, 0.0f);
        }
    }

    rotationAngle += step;
    cumulativeRotation += step;

    if (phase == releasePhase)
        releaseRotation += step;

    vortane::wrapAngle (rotationAngle);
}

void VortaneVoiceState::beginRelease (const VortaneData* unit) noexcept
{
    if (unit == nullptr || unit->releasePath.getPointCount() < 2 || phase == releasePhase)
        return;

    const auto& path = unit->releasePath;
    isRotationActive = true;
    cumulativeRotation = 0.0f;
    spiralLength = spiralLengthOf (path.getWinding());
    isPathClosed = path.isClosed();
    // The offset makes up the difference between tap 0's present angle and the release path's
    // start, so rotationAngle runs on without a jump.
    vortane::wrapAngle (VortanePoint::angle (path.getPoint (0)) - firstTapAngle - rotationAngle,
                        releasePathOffset);
    releaseRotation = 0.0f;
    phase = releasePhase;
}

int VortaneVoiceState::currentTurn() const noexcept
{
    const float turns = std::floor (cumulativeRotation / vortane::twoPi);

    // The negated test also sends NaN to 0. A cumulative rotation of 13 is 2.07 turns and gives 2.
    if (! (turns > 0.0f))
        return 0;

    // Converting a float too large for int is undefined, so it is capped first.
    return turns >= (float) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) turns;
}

bool VortaneVoiceState::isSpiralComplete() const noexcept
{
    return cumulativeRotation >= spiralLength - 0.1f;
}
