/*
 * Samples, interpolates and publishes control curves. The plain lookup functions and the published
 * table share one interpolation, which gets its samples through a callable, so it works on a float
 * array as well as on atomics. A publish fills the copy that is not current and then switches the
 * index; the read methods go through readConsistently, which repeats a read that a writer
 * disturbed.
 */
#include "engine/ControlCurveTable.h"

#include <cmath>

ControlCurveTable ControlCurveTable::identity() noexcept
{
    ControlCurveTable t;
    for (int i = 0; i < numSamples; ++i)
        t.samples[i] = (float) i / 256.0f;
    return t;
}

namespace
{
// For x = 0.3 the position is 76.8, so the result lies 0.8 of the way from sample 76 to sample 77.
template <typename SampleAt>
float interpolate (SampleAt&& sampleAt, float x) noexcept
{
    if (! (x >= 0.0f)) // also NaN
        return sampleAt (0);

    // Limiting x before the cast keeps huge inputs within the range of int.
    const auto p = std::fmin (x, 1.0f) * 256.0f;
    const auto i = (int) p;

    // Without this exit x = 1 would read sample 257, past the end.
    if (i >= 256)
        return sampleAt (256);

    const auto a = sampleAt (i);
    return a + (sampleAt (i + 1) - a) * (p - (float) i);
}
} // namespace

float lookupCurveTable (const float* samples, float x) noexcept
{
    return interpolate ([samples] (int i) { return samples[i]; }, x);
}

// With the identity curve x comes back unchanged: 0.5 reads at 0.75 and returns 0.5.
float lookupBipolarCurveTable (const float* samples, float x) noexcept
{
    return 2.0f * lookupCurveTable (samples, (x + 1.0f) * 0.5f) - 1.0f;
}

void PublishedCurveTable::publish (const ControlCurveTable& table) noexcept
{
    const auto target = 1 - published.load (std::memory_order_relaxed);
    auto& copy = copies[target];
    const auto seq = copy.sequence.load (std::memory_order_relaxed);

    copy.sequence.store (seq + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the sample writes: a reader that sees a new sample also sees
    // that the sequence changed.
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < ControlCurveTable::numSamples; ++i)
        copy.samples[i].store (table.samples[i], std::memory_order_relaxed);
    copy.valid.store (table.valid, std::memory_order_relaxed);

    copy.sequence.store (seq + 2, std::memory_order_release);
    published.store (target, std::memory_order_release);
}

// The reader may run several times and on half-written data, so it must have no side effects. Its
// return type is deduced, so this definition has to precede its uses.
template <typename Reader>
auto PublishedCurveTable::readConsistently (Reader&& reader) const noexcept
{
    // A retry is only needed when the writer started on the copy being read, which takes a
    // completed publish during the read: the reader is held up only by a writer that keeps
    // making progress, never by one that stalls.
    decltype (reader (copies[0])) result {};

    for (;;)
    {
        const auto& copy = copies[published.load (std::memory_order_acquire)];
        const auto before = copy.sequence.load (std::memory_order_acquire);

        // Starting over loads published again, which may by now name the other copy.
        if ((before & 1u) != 0)
            continue;

        result = reader (copy);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (copy.sequence.load (std::memory_order_relaxed) == before)
            break;
    }

    return result;
}

ControlCurveTable PublishedCurveTable::read() const noexcept
{
    return readConsistently ([] (const Copy& c) {
        ControlCurveTable t;
        for (int i = 0; i < ControlCurveTable::numSamples; ++i)
            t.samples[i] = c.samples[i].load (std::memory_order_relaxed);
        t.valid = c.valid.load (std::memory_order_relaxed);
        return t;
    });
}

// A later lookup may already see a newer table; use read when the flag and the samples must belong
// together.
bool PublishedCurveTable::isValid() const noexcept
{
    return readConsistently ([] (const Copy& c) { return c.valid.load (std::memory_order_relaxed); });
}

float PublishedCurveTable::lookup (float x) const noexcept
{
    // Both neighbouring samples are loaded within one checked read, so they come from the same
    // curve.
    return readConsistently ([x] (const Copy& c) {
        return interpolate ([&c] (int i) { return c.samples[i].load (std::memory_order_relaxed); }, x);
    });
}

float PublishedCurveTable::lookupBipolar (float x) const noexcept
{
    return 2.0f * lookup ((x + 1.0f) * 0.5f) - 1.0f;
}
