/*
 * Keeps one channel of past samples in a ring and reads them back at a fractional distance behind
 * the write position. prepare sets the size and rate that the other methods rely on; after that,
 * write stores a sample and read fetches the delayed one. A new delay time only sets a target, and
 * it is the reads that carry the fade forward.
 */
#include "engine/DelayBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Far beyond any delay the engine asks for; keeps the size within int and memory.
constexpr double largestBufferSamples = 1 << 26;
} // namespace

void DelayBuffer::prepare (double newSampleRate, float maximumDelayMs)
{
    sampleRate = newSampleRate;

    const auto wanted = std::ceil ((double) maximumDelayMs * 0.001 * newSampleRate);
    // One slot more than the longest delay, as delay 0 is the newest sample: 1000 ms at 48000 Hz
    // needs 48001. The limit applies before the cast, so the conversion cannot overflow; a NaN
    // gives size 1.
    size = (wanted > 0.0 ? (int32_t) std::min (wanted, largestBufferSamples) : 0) + 1;
    samples.assign ((size_t) size, 0.0f);
    crossfadeLength = newSampleRate > 0.0 ? (int32_t) std::min (newSampleRate * 0.02, largestBufferSamples) : 0;

    delayMs = std::max (0.0f, delayMs);
    writeIndex = 0;
    crossfadePosition = 0;
    crossfading = false;
    currentDelay = previousDelay = targetDelay;

    if (size > 1 && newSampleRate > 0.0)
    {
        valid = true;
        // toSamples depends on size and sampleRate, so both must be set by now. A time set before
        // prepare takes effect here.
        currentDelay = targetDelay = previousDelay = toSamples (delayMs);
    }
    else
    {
        valid = false;
    }
}

float DelayBuffer::toSamples (float ms) const noexcept
{
    const auto d = (float) ((double) ms * 0.001 * sampleRate);
    return std::min ((float) (size - 1), std::max (0.0f, d));
}

void DelayBuffer::setDelayMs (float ms) noexcept
{
    // NaN fails the comparison and becomes 0. The time is stored even without usable memory, for
    // the next prepare.
    delayMs = ms > 0.0f ? ms : 0.0f;

    if (size < 2 || ! (sampleRate > 0.0))
    {
        valid = false;
        return;
    }

    const auto d = toSamples (delayMs);

    if (! valid)
    {
        targetDelay = currentDelay = previousDelay = d;
        valid = true;
        return;
    }

    // Compared with the target, not the current delay, so repeating the same time during a fade
    // does not restart it.
    if (std::abs (d - targetDelay) > 0.001f)
    {
        if (crossfading)
        {
            // The new fade needs a single starting position, so the two old ones are mixed:
            // halfway from 100 to 200 samples it starts at 150.
            const auto t = (float) crossfadePosition / (float) crossfadeLength;
            previousDelay = (1.0f - t) * previousDelay + t * targetDelay;
        }
        else
        {
            previousDelay = currentDelay;
        }

        targetDelay = d;
        crossfadePosition = 0;
        crossfading = true;
    }
}

float DelayBuffer::read() noexcept
{
    if (! crossfading)
        return readAt (currentDelay);

    // A zero-length fade (a rate below 50 Hz) lands on the target at once.
    if (crossfadeLength <= 0)
    {
        currentDelay = targetDelay;
        crossfading = false;
        return readAt (currentDelay);
    }

    // The weight of the new position rises from 0 through 0.146 at a quarter to 0.5 at the middle.
    const auto w = (1.0f - std::cos (3.14159265358979f * (float) crossfadePosition / (float) crossfadeLength)) * 0.5f;
    const auto result = readAt (previousDelay) * (1.0f - w) + readAt (targetDelay) * w;

    if (++crossfadePosition >= crossfadeLength)
    {
        currentDelay = targetDelay;
        crossfading = false;
    }

    return result;
}

float DelayBuffer::readAt (float delaySamples) const noexcept
{
    if (size <= 0)
        return 0.0f;

    // A NaN or negative delay reads the newest sample rather than indexing at random.
    const auto d = std::min ((double) (size - 1), std::max (0.0, (double) delaySamples));
    auto p = (double) (writeIndex - 1) - (std::isnan (delaySamples) ? 0.0 : d);

    // p is never below -size, so one addition brings it into the ring.
    while (p < 0.0)
        p += size;

    const auto i = (int32_t) p;
    // A tiny negative p can round to exactly size after the addition; the remainder turns that
    // into 0. With writeIndex 10 and a delay of 2.5, p is 6.5, midway between samples 6 and 7.
    const auto a = samples[(size_t) (i % size)];
    const auto b = samples[(size_t) ((i + 1) % size)];
    return a + (b - a) * (float) (p - i);
}

void DelayBuffer::write (float x) noexcept
{
    if (size <= 0)
        return;

    samples[(size_t) writeIndex] = x;
    writeIndex = (writeIndex + 1) % size;
}

void DelayBuffer::advanceSilently (int count) noexcept
{
    if (count <= 0)
        return;

    // The 64-bit sum keeps a large count from overflowing before the remainder is taken.
    if (size > 0)
        writeIndex = (int32_t) (((int64_t) writeIndex + count) % size);

    if (! crossfading)
        return;

    if (crossfadeLength <= 0 || crossfadePosition + (int64_t) count >= crossfadeLength)
    {
        // read() stops counting where the fade ends.
        if (crossfadeLength > 0)
            crossfadePosition = crossfadeLength;

        currentDelay = targetDelay;
        crossfading = false;
        return;
    }

    crossfadePosition += count;
}

void DelayBuffer::reset() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    currentDelay = previousDelay = targetDelay;
    writeIndex = 0;
    crossfadePosition = 0;
    crossfading = false;
    // Makes the next setDelayMs jump to its time. Size, rate and the stored time survive.
    valid = false;
}
