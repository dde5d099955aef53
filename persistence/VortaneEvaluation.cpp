// Tap evaluation of VortaneData: runs on the audio thread for every tap of every active unit
// in each block. The transformed paths live in per-thread scratch slots so that no call
// allocates. A slot remembers what it was made from: the taps of one unit are read one after
// another from the same path, and rebuilding its outline for each of them would cost the
// audio thread an outline build per tap for an identical result.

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

    /** What a transformed path was made from. A revision is stamped afresh for every change,
        so equal revisions mean equal points; the rest guards against a wrapped counter. */
    struct SourceKey
    {
        int32_t revision = 0;
        int count = -1;
        bool closed = false;
        int32_t closure = 0;
        float firstX = 0.0f, firstY = 0.0f;
        float a = 0.0f, b = 0.0f;

        static SourceKey of (const VortanePath& p, float a, float b) noexcept
        {
            const auto first = p.getPoint (0);
            return { p.getRevision(), p.getPointCount(), p.isClosed(), p.getClosureIndex(), first.x, first.y, a, b };
        }

        bool operator== (const SourceKey& o) const noexcept
        {
            return revision == o.revision && count == o.count && closed == o.closed && closure == o.closure
                && firstX == o.firstX && firstY == o.firstY && a == o.a && b == o.b;
        }
    };

    /** One per-thread scratch path. */
    struct ScratchPath
    {
        VortanePath path;
        SourceKey key;

        const VortanePath& scaledAndBiased (const VortanePath& source, float scale, float bias) noexcept
        {
            const auto wanted = SourceKey::of (source, scale, bias);

            if (! (key == wanted))
            {
                path = source.withScaleAndBias (scale, bias);
                key = wanted;
            }

            return path;
        }

        const VortanePath& startingAt (const VortanePath& source, float startRadius) noexcept
        {
            const auto wanted = SourceKey::of (source, startRadius, 0.0f);

            if (! (key == wanted))
            {
                path = source.scaledToStartRadius (startRadius);
                key = wanted;
            }

            return path;
        }
    };

    float normalised (float radius) noexcept
    {
        return (radius - VortanePath::INNER_RADIUS) / VortanePath::RADIUS_SPAN;
    }

    /** The voice reading shared by evaluateTapForVoice and tapRadiusForVoice. */
    bool readVoiceTap (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex,
                       ScratchPath& first, ScratchPath& second, float& radius) noexcept
    {
        if (tapIndex < 0 || tapIndex >= unit.getNumTaps())
            return false;

        const bool releasing = state.phase == VortaneVoiceState::releasePhase;

        if (state.phase != VortaneVoiceState::attackPhase && ! releasing)
            return false;

        const auto& path = releasing ? unit.releasePath : unit.attackPath;

        if (path.getPointCount() < 2)
            return false;

        const auto& transformed = first.scaledAndBiased (path, unit.scale, unit.bias);
        const VortanePath* read = &transformed;

        // The release path begins at the radius where the attack was left.
        if (releasing && state.releaseFirstPointRadius >= 0.0f)
        {
            const float start = VortanePath::applyScaleAndBiasToRadius (state.releaseFirstPointRadius,
                                                                        unit.scale, unit.bias);
            read = &second.startingAt (transformed, start);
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

    static thread_local ScratchPath scratch;
    const auto& path = scratch.scaledAndBiased (unit.attackPath, unit.scale, unit.bias);

    // Global scope does not tell the turns of a spiral apart.
    float radius = 0.0f;

    if (! path.intersectRay (rayAngle (phase + unit.taps[(size_t) tapIndex].angle), radius))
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
    static thread_local ScratchPath transformed, rescaled;
    float radius = 0.0f;

    if (! readVoiceTap (unit, state, tapIndex, transformed, rescaled, radius))
        return 0.0f;

    return normalised (radius);
}

float VortaneData::tapRadiusForVoice (const VortaneData& unit, const VortaneVoiceState& state, int tapIndex) noexcept
{
    static thread_local ScratchPath transformed, rescaled;
    float radius = 0.0f;

    if (! readVoiceTap (unit, state, tapIndex, transformed, rescaled, radius))
        return -1.0f;

    return radius;
}
