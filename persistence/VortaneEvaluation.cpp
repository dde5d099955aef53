// Tap evaluation of VortaneData: runs on the audio thread for every tap of every active unit
// in each block. The transformed paths live in per-thread scratch slots so that no call
// allocates or puts whole paths on its stack more than once.

#include "persistence/VortaneData.h"
#include "persistence/VortaneGlobalPhase.h"
#include "persistence/VortaneVoiceState.h"

#include <cmath>

namespace
{
    float rayAngle (float theta) noexcept
    {
        if (theta < 0.0f || theta >= vortane::twoPi)
        {
            theta = std::fmod (theta, vortane::twoPi);

            if (theta < 0.0f)
                theta += vortane::twoPi;
        }

        return theta;
    }

    float normalised (float radius) noexcept
    {
        return (radius - VortanePath::INNER_RADIUS) / VortanePath::RADIUS_SPAN;
    }

    /** The voice reading shared by evaluateTapForVoice and tapRadiusForVoice. */
    bool readVoiceTap (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex,
                       VortanePath& transformed, VortanePath& rescaled, float& radius) noexcept
    {
        if (tapIndex < 0 || tapIndex >= unit.getNumTaps())
            return false;

        const bool releasing = state.phase == VortaneVoiceState::releasePhase;

        if (state.phase != VortaneVoiceState::attackPhase && ! releasing)
            return false;

        const auto& path = releasing ? unit.releasePath : unit.attackPath;

        if (path.getPointCount() < 2)
            return false;

        transformed = path.withScaleAndBias (unit.scale, unit.bias);
        const VortanePath* read = &transformed;

        // The release path begins at the radius where the attack was left.
        if (releasing && state.releaseFirstPointRadius >= 0.0f)
        {
            const float start = VortanePath::applyScaleAndBiasToRadius (state.releaseFirstPointRadius,
                                                                        unit.scale, unit.bias);
            rescaled = transformed.scaledToStartRadius (start);
            read = &rescaled;
        }

        float theta = state.rotationAngle + unit.getTaps()[(size_t) tapIndex].angle;

        if (releasing)
            theta += state.releasePathOffset;

        theta = rayAngle (theta);
        const auto& winding = read->getWinding();

        if (winding.wrapsCentre)
            return read->intersectRayOnTurn (theta, state.currentTurn(), winding, radius);

        return read->intersectRay (theta, radius);
    }
}

float VortaneData::evaluateTapGlobal (const VortaneData& unit, float phase, int tapIndex) noexcept
{
    if (tapIndex < 0 || tapIndex >= unit.getNumTaps() || unit.attackPath.getPointCount() < 2)
        return 0.0f;

    static thread_local VortanePath scratch;
    scratch = unit.attackPath.withScaleAndBias (unit.scale, unit.bias);

    // Global scope does not tell the turns of a spiral apart.
    float radius = 0.0f;

    if (! scratch.intersectRay (rayAngle (phase + unit.taps[(size_t) tapIndex].angle), radius))
        return 0.0f;

    return normalised (radius);
}

float VortaneData::evaluateTapGlobal (const VortaneGlobalPhase& phase, int tapIndex) const noexcept
{
    return evaluateTapGlobal (*this, phase.phase, tapIndex);
}

void VortaneData::evaluateGlobalTap (float& slot, const VortaneData& unit, float phase, int tapIndex) noexcept
{
    slot = evaluateTapGlobal (unit, phase, tapIndex);
}

float VortaneData::evaluateTapForVoice (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex) noexcept
{
    static thread_local VortanePath transformed, rescaled;
    float radius = 0.0f;

    if (! readVoiceTap (unit, state, tapIndex, transformed, rescaled, radius))
        return 0.0f;

    return normalised (radius);
}

float VortaneData::tapRadiusForVoice (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex) noexcept
{
    static thread_local VortanePath transformed, rescaled;
    float radius = 0.0f;

    if (! readVoiceTap (unit, state, tapIndex, transformed, rescaled, radius))
        return -1.0f;

    return radius;
}
