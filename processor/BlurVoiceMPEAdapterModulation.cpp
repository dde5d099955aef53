/*
 * Turns the routed modulation units into tap values for one voice, once per block, then passes
 * them on to the parameter code. Units of scope 0 follow state that the voice keeps for itself,
 * while units of scope 1 copy values from the processor's hub. Both kinds end in currentTapValues
 * and smoothedTapValues, and the smoothed ones drive the parameters. updateModulation has to run
 * before the block's audio, because it also refreshes the tap table and the flags that the render
 * reports.
 */
#include "processor/BlurVoiceMPEAdapter.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationHub.h"

void BlurVoiceMPEAdapter::rebuildTapTable (const ModulationRoutingSnapshot* routing) noexcept
{
    // The routing decoded every key when it was built; the audio thread only copies.
    if (routing == nullptr)
        voiceTapTable.reset();
    else
        voiceTapTable = routing->voiceTaps;
}

void BlurVoiceMPEAdapter::updateModulation (int numSamples) noexcept
{
    // Counted before the early returns, so blocks without a routing still bring the next tick
    // closer.
    controlCountdown -= numSamples;
    const bool tick = controlCountdown <= 0;
    routingHadTaps = false;

    if (processor == nullptr)
        return;

    const auto* routing = processor->getModulationHub().getCurrentRouting();
    if (routing == nullptr)
        return;

    routingHadTaps = routing->totalTapCount > 0;

    // The table is copied again only when the serial or the tap count moves; an edit that changes
    // neither is not picked up here.
    if (routing->serial != cachedRoutingSerial || routing->totalTapCount != cachedTapCount)
    {
        rebuildTapTable (routing);
        cachedRoutingSerial = routing->serial;
        cachedTapCount = routing->totalTapCount;
    }

    // Undoes this block's subtraction: from 0, a block of 64 gives -64, ticks and returns to 0, so
    // the next block ticks too.
    if (tick)
        controlCountdown += numSamples;

    const bool displayed = isLastStartedVoice();
    auto& display = processor->getModulationHub().getModulationTapValues();
    const auto& global = processor->getModulationHub().getGlobalTapValues();

    for (int u = 0; u < numUnits; ++u)
    {
        // The processor's own copy of a unit is message-thread data; without a runtime unit
        // the routing's copy stands in for it.
        const auto* runtime = processor->getModulationHub().getRuntimeUnit (u);
        const auto& unit = runtime != nullptr ? *runtime : routing->units[u];
        const auto n = unit.getNumTaps();

        if (n == 0)
        {
            // Both values jump to 0.5 without a glide, so a tap added later starts smoothing from
            // the middle.
            for (int t = 0; t < numTapSlots; ++t)
                currentTapValues[u][t] = smoothedTapValues[u][t] = 0.5f;
            continue;
        }

        if (unit.scope == 0)
        {
            // Advanced on blocks without a tick too, so the position keeps pace with the audio;
            // only the reading of taps waits.
            voiceStates[u].advance (numSamples, getSampleRate() > 0.0 ? getSampleRate() : 44100.0,
                                    processor->getModulationHub().getCurrentTempo(), &unit);
            if (tick)
                calculateVoiceTaps (u, unit);
        }
        else if (unit.scope == 1 && tick)
        {
            for (int t = 0; t < std::min (n, numTapSlots); ++t)
            {
                const auto v = global[u][t];
                if (displayed)
                    display[u][t] = v;
                currentTapValues[u][t] = v;
                // One smoothing step per tick: with a coefficient of 0.25, a move from 0 to 1
                // gives 0.25, then 0.4375.
                smoothedTapValues[u][t] += (v - smoothedTapValues[u][t]) * smoothingCoefficient;
            }
        }
    }

    applyParameters (routing, numSamples);
}

void BlurVoiceMPEAdapter::calculateVoiceTaps (int u, const VortaneData& unit) noexcept
{
    auto& state = voiceStates[u];
    const auto releasePoints = unit.releasePath.getPointCount();
    const auto n = unit.getNumTaps();
    const bool inAttack = state.phase == VortaneVoiceState::attackPhase;
    // A stopped attack repeats its stored values instead of reading the path, unless the note is
    // released and the release path has fewer than two points to follow.
    const bool hold = ! state.isRotationActive && inAttack && ! (released && releasePoints < 2);
    const bool displayed = isLastStartedVoice();
    auto& display = processor->getModulationHub().getModulationTapValues();
    bool anyPositive = false;

    for (int t = 0; t < n; ++t)
    {
        auto held = t < VortaneVoiceState::numTapValues ? state.tapValues[t] : 0.0f;
        float raw;

        if (hold)
        {
            raw = held;
        }
        else
        {
            // The attack keeps tap 0's radius too: one ray gives both. A reading's radius is
            // never below the inner radius, and no reading is -1.
            const bool keepsRadius = t == 0 && inAttack;
            const auto radius = keepsRadius ? VortaneData::tapRadiusForVoice (unit, state, 0) : -1.0f;

            if (keepsRadius)
                raw = radius >= 0.0f ? (radius - VortanePath::INNER_RADIUS) / VortanePath::RADIUS_SPAN : 0.0f;
            else
                raw = VortaneData::evaluateTapForVoice (unit, state, t);

            // A reading exactly on the inner radius gives 0 and counts as nothing, like a missed
            // ray.
            if (raw > 0.0f)
            {
                anyPositive = true;

                if (inAttack && t < VortaneVoiceState::numTapValues)
                {
                    state.tapValues[t] = raw;
                    held = raw;

                    if (t == 0)
                        state.lastAttackRadius = radius;
                }
            }
        }

        auto value = raw;
        // During the attack a tap that momentarily reads nothing keeps its last positive value.
        if (! rawVoiceTaps && ! hold && raw <= 0.0f && inAttack && held > 0.0f)
            value = held;

        // Taps beyond the slots are still read, since they count towards anyPositive, but have
        // nowhere to be stored.
        if (t < numTapSlots)
        {
            if (displayed)
                display[u][t] = value;
            currentTapValues[u][t] = value;
            smoothedTapValues[u][t] += (value - smoothedTapValues[u][t]) * smoothingCoefficient;
        }
    }

    // An open path read to its end stops the unit; in the release that completes it.
    if (state.isRotationActive && n > 0 && ! anyPositive)
    {
        const VortanePath* path = state.phase == VortaneVoiceState::attackPhase   ? &unit.attackPath
                                  : state.phase == VortaneVoiceState::releasePhase ? &unit.releasePath
                                                                                   : nullptr;

        if (path != nullptr && ! path->isClosed())
        {
            // anyPositive is judged on raw readings, so a held value cannot keep an open path
            // running. A stopped attack then falls into the hold above on the next tick.
            state.isRotationActive = false;

            if (state.phase == VortaneVoiceState::releasePhase || (inAttack && released && releasePoints < 2))
                state.phase = VortaneVoiceState::completePhase;
        }
    }
}
