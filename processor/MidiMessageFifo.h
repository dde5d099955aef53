#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** A ring of 256 MIDI messages with their sample positions, 255 usable, for one producer and
    one consumer on different threads. Its read and write positions are published atomically;
    neither side locks or allocates for short messages. A producer that may share its side
    with another thread serialises its pushes itself. */
class MidiMessageFifo
{
public:
    static constexpr int capacity = 256;

    /** Producer side. False, and nothing stored, when the ring is full. */
    bool push (const juce::MidiMessage& message, int samplePosition)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        slot.message = message;
        slot.samplePosition = samplePosition;
        pushed.fetch_add (1, std::memory_order_release);
        return true;
    }

    /** Any thread: every note-on pushed so far and not yet drained is dropped by the consumer
        instead of delivered; other messages, and everything pushed afterwards, are delivered. */
    void dropWaitingNoteOns() noexcept { dropBefore.store (pushed.load (std::memory_order_acquire), std::memory_order_release); }

    /** Consumer side: calls fn (const juce::MidiMessage&, int samplePosition) for every waiting
        message, oldest first, then frees their slots. */
    template <typename Fn>
    void drain (Fn&& fn)
    {
        const auto ready = fifo.getNumReady();
        if (ready == 0)
            return;

        const auto scope = fifo.read (ready);
        for (int i = 0; i < scope.blockSize1; ++i)
            call (fn, scope.startIndex1 + i);
        for (int i = 0; i < scope.blockSize2; ++i)
            call (fn, scope.startIndex2 + i);
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Empties the ring. Only while neither side is in use. */
    void reset() noexcept
    {
        fifo.reset();
        drained = pushed.load();
        dropBefore.store (drained);
    }

private:
    struct Slot
    {
        juce::MidiMessage message;
        int samplePosition = 0;
    };

    template <typename Fn>
    void call (Fn& fn, int index)
    {
        // Counts wrap; the signed difference stays right across the wrap.
        const bool beforeDrop = (std::int32_t) (drained++ - dropBefore.load (std::memory_order_acquire)) < 0;
        const auto& slot = slots[(size_t) index];

        if (! (beforeDrop && slot.message.isNoteOn()))
            fn (slot.message, slot.samplePosition);
    }

    juce::AbstractFifo fifo { capacity };
    std::array<Slot, capacity> slots;
    std::atomic<std::uint32_t> pushed { 0 }, dropBefore { 0 };
    std::uint32_t drained = 0; // consumer only
};
