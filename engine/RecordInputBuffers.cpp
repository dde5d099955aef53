/*
 * Sizes and clears the four circular buffers of a layer's capture input. Base lengths are scaled
 * to the sample rate at allocation, and clearing later reuses that memory.
 */
#include "engine/RecordInputBuffers.h"

#include <algorithm>
#include <cmath>

namespace sablor
{

const int recordInputBufferLengths[8][numRecordInputBuffers] = {
    { 53, 71, 97, 131 },
    { 53, 71, 89, 131 },
    { 53, 73, 97, 113 },
    { 53, 71, 97, 131 },
    { 53, 71, 101, 127 },
    { 53, 67, 97, 131 },
    { 53, 73, 97, 131 },
    { 53, 71, 97, 131 },
};

namespace
{
int32_t scaledLength (int base, double sampleRate) noexcept
{
    // Written as a negated comparison so that NaN also keeps the base length.
    if (sampleRate == 44100.0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return std::max (1, base);

    // Held below a million samples: a wild rate must not ask for gigabytes.
    const auto scaled = std::round ((double) base * sampleRate / 44100.0);
    // A base of 53 at 48000 Hz gives 57.69, rounded to 58.
    return (int32_t) std::max (1.0, std::min (scaled, 1.0e6));
}
} // namespace

void RecordInputBuffers::allocateRecordInputBuffers (double sampleRate, const int (&lengths)[numRecordInputBuffers])
{
    // All four are allocated before any member changes, so a throw midway leaves the old buffers
    // intact.
    Buffer fresh[numRecordInputBuffers];

    for (int b = 0; b < numRecordInputBuffers; ++b)
    {
        fresh[b].size = scaledLength (lengths[b], sampleRate);
        fresh[b].data = std::make_unique<float[]> ((size_t) fresh[b].size);
    }

    for (int b = 0; b < numRecordInputBuffers; ++b)
        buffers[b] = std::move (fresh[b]);
}

void RecordInputBuffers::clearRecordInputBuffers() noexcept
{
    for (auto& buffer : buffers)
    {
        if (buffer.data != nullptr)
            std::fill (buffer.data.get(), buffer.data.get() + buffer.size, 0.0f);

        buffer.writeIndex = 0;
    }
}

} // namespace sablor
