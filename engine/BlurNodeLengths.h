#pragma once

#include <cstdint>

namespace sablor
{

inline constexpr int numBlurNodes = 8;
inline constexpr int numBlurNodeLengthRows = 12;

/** Loop lengths in samples at 44100 Hz, all primes, one row per layer (rows 8 to 11 only
    through stored records). Column k is node k. Stored records name rows by index: never
    reorder or change them. */
extern const int32_t blurNodeLengthTable[numBlurNodeLengthRows][numBlurNodes];

/** A table entry scaled to a sample rate: entry x rate / 44100 rounded half away from zero,
    at least 1. A rate that is not positive and finite, or exactly 44100, gives the entry. */
int32_t blurNodeBaseLength (int32_t tableEntry, double sampleRate) noexcept;

} // namespace sablor
