#include "processor/VortaneVoiceExchange.h"

#include "persistence/VortaneVoiceState.h"

void VortaneVoiceExchange::request (int unit, uint32_t requests) noexcept
{
    if (unit < 0 || unit >= numUnits || requests == 0)
        return;

    auto& slot = slots[unit];
    const auto start = (uint64_t) slot.seenStart.load (std::memory_order_relaxed) << 32;
    auto pending = slot.requests.load (std::memory_order_relaxed);

    // Requests for an earlier start are replaced: that note is over.
    while (! slot.requests.compare_exchange_weak (pending,
                                                  ((pending & ~0xffffffffull) == start ? pending : start) | requests,
                                                  std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

bool VortaneVoiceExchange::read (int unit, VortaneVoiceRecord& out) const noexcept
{
    if (unit < 0 || unit >= numUnits)
        return false;

    const auto& slot = slots[unit];

    for (;;)
    {
        const auto before = slot.sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue; // the audio thread is between its two stores; it never stays there

        // Acquire loads: a value of a newer record makes the newer sequence visible below.
        constexpr auto order = std::memory_order_acquire;
        VortaneVoiceRecord record;
        const bool valid = slot.valid.load (order);
        record.rotationAngle = slot.rotationAngle.load (order);
        record.phase = slot.phase.load (order);
        record.isRotationActive = slot.isRotationActive.load (order);
        record.releasePathOffset = slot.releasePathOffset.load (order);
        record.releaseStartRadius = slot.releaseStartRadius.load (order);
        record.currentTurn = slot.currentTurn.load (order);
        record.cumulativeRotation = slot.cumulativeRotation.load (order);
        record.isSpiralComplete = slot.isSpiralComplete.load (order);
        record.voiceStart = slot.voiceStart.load (order);

        if (slot.sequence.load (std::memory_order_relaxed) != before)
            continue;

        if (! valid)
            return false;

        slot.seenStart.store (record.voiceStart, std::memory_order_relaxed);
        out = record;
        return true;
    }
}

void VortaneVoiceExchange::apply (VortaneVoiceState& state, uint32_t requests) noexcept
{
    if ((requests & resetState) != 0)
        state.reset(); // keeps the voice's own release path: nothing is freed here

    if ((requests & markComplete) != 0)
    {
        state.isRotationActive = false;
        state.phase = VortaneVoiceState::completePhase;
    }

    if ((requests & clearReleaseRescale) != 0)
        state.releaseFirstPointRadius = -1.0f;
}

void VortaneVoiceExchange::service (VortaneVoiceState* states, uint32_t voiceStart) noexcept
{
    for (int u = 0; u < numUnits; ++u)
    {
        auto& slot = slots[u];

        if (states == nullptr)
        {
            publish (slot, nullptr, voiceStart);
            continue;
        }

        // A request meant for a note that has ended is not applied to the one playing now.
        if (const auto pending = slot.requests.exchange (0, std::memory_order_acquire);
            pending != 0 && (uint32_t) (pending >> 32) == voiceStart)
            apply (states[u], (uint32_t) pending);

        publish (slot, states + u, voiceStart);
    }
}

void VortaneVoiceExchange::publish (Slot& slot, const VortaneVoiceState* state, uint32_t voiceStart) noexcept
{
    // Odd while the fields change. Release stores keep the odd mark ahead of every field, so
    // a reader that sees a new field also sees the sequence move.
    constexpr auto order = std::memory_order_release;
    const auto sequence = slot.sequence.load (std::memory_order_relaxed);
    slot.sequence.store (sequence + 1, std::memory_order_relaxed);

    slot.valid.store (state != nullptr, order);
    if (state != nullptr)
    {
        slot.rotationAngle.store (state->rotationAngle, order);
        slot.phase.store (state->phase, order);
        slot.isRotationActive.store (state->isRotationActive, order);
        slot.releasePathOffset.store (state->releasePathOffset, order);
        slot.releaseStartRadius.store (state->releaseFirstPointRadius, order);
        slot.currentTurn.store (state->currentTurn(), order);
        slot.cumulativeRotation.store (state->cumulativeRotation, order);
        slot.isSpiralComplete.store (state->isSpiralComplete(), order);
        slot.voiceStart.store (voiceStart, order);
    }

    slot.sequence.store (sequence + 2, std::memory_order_release);
}
