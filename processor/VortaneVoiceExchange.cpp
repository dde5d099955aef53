#include "processor/VortaneVoiceExchange.h"

#include "persistence/VortaneVoiceState.h"

void VortaneVoiceExchange::request (int unit, uint32_t requests) noexcept
{
    if (unit >= 0 && unit < numUnits && requests != 0)
        slots[unit].requests.fetch_or (requests, std::memory_order_release);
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

        VortaneVoiceRecord record;
        const bool valid = slot.valid.load (std::memory_order_relaxed);
        record.rotationAngle = slot.rotationAngle.load (std::memory_order_relaxed);
        record.phase = slot.phase.load (std::memory_order_relaxed);
        record.isRotationActive = slot.isRotationActive.load (std::memory_order_relaxed);
        record.releasePathOffset = slot.releasePathOffset.load (std::memory_order_relaxed);
        record.releaseStartRadius = slot.releaseStartRadius.load (std::memory_order_relaxed);
        record.currentTurn = slot.currentTurn.load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);
        if (slot.sequence.load (std::memory_order_relaxed) != before)
            continue;

        if (! valid)
            return false;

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

void VortaneVoiceExchange::service (VortaneVoiceState* states) noexcept
{
    for (int u = 0; u < numUnits; ++u)
    {
        auto& slot = slots[u];

        if (states == nullptr)
        {
            publish (slot, nullptr);
            continue;
        }

        if (const auto pending = slot.requests.exchange (0, std::memory_order_acquire); pending != 0)
            apply (states[u], pending);

        publish (slot, states + u);
    }
}

void VortaneVoiceExchange::publish (Slot& slot, const VortaneVoiceState* state) noexcept
{
    const auto sequence = slot.sequence.load (std::memory_order_relaxed);
    slot.sequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    slot.valid.store (state != nullptr, std::memory_order_relaxed);
    if (state != nullptr)
    {
        slot.rotationAngle.store (state->rotationAngle, std::memory_order_relaxed);
        slot.phase.store (state->phase, std::memory_order_relaxed);
        slot.isRotationActive.store (state->isRotationActive, std::memory_order_relaxed);
        slot.releasePathOffset.store (state->releasePathOffset, std::memory_order_relaxed);
        slot.releaseStartRadius.store (state->releaseFirstPointRadius, std::memory_order_relaxed);
        slot.currentTurn.store (state->currentTurn(), std::memory_order_relaxed);
    }

    slot.sequence.store (sequence + 2, std::memory_order_release);
}
