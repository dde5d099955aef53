#pragma once

#include <cstdint>

namespace sablor
{

/** One circular sample loop of a layer, over storage the layer owns.

    guardBefore samples precede data[0] and guardAfter follow data[length - 1], refreshed
    after every change, so a reader may take any window from data[position - 15] to
    data[position + 16] without wrapping. Voices and the command pipe read the fields
    directly. */
struct BlurNode
{
    static constexpr int guardBefore = 15;
    static constexpr int guardAfter = 16;
    static constexpr int guardTotal = guardBefore + guardAfter;

    /** Takes floatCount floats of storage (guards included); the loop is the full capacity,
        zeroed, at position 0. A null storage detaches the node. */
    void attachStorage (float* storage, int floatCount) noexcept;

    /** Length becomes n within 1..capacity; the loop is zeroed and the position reset. */
    void setLength (int n) noexcept;

    /** Zeroes the loop and resets the position. */
    void clear() noexcept;

    /** Zeroes the loop; the position stays. */
    void zero() noexcept;

    /** Takes min (capacity, count) samples; the position when it lies in the new length,
        else 0. Ignored for a null pointer or a count <= 0. */
    void assign (const float* samples, int count, int newPosition) noexcept;

    void refreshGuards() noexcept;

    float* data = nullptr;
    int32_t length = 0;
    int32_t position = 0;
    int32_t capacity = 0;
};

} // namespace sablor
