#pragma once

#include <algorithm>
#include <cstdint>

namespace sablor
{

/** Writes count samples of a loop of sourceLength samples taken to another rate by linear
    interpolation: out[j] is the source at j / ratio, where ratio = new rate / old rate.

    sourceAt (i) is called at most once per index, for 0 <= i < sourceLength in increasing
    order, so it may read straight from a stream. Past the last sample a circular loop
    continues with its first sample (no click at the seam); one-shot material ends in
    silence. ratio must be positive and finite. */
template <typename SourceAt>
void resampleLoop (SourceAt&& sourceAt, int64_t sourceLength, double ratio, bool circular, float* out,
                   int count)
{
    if (out == nullptr || count <= 0)
        return;

    if (sourceLength <= 0)
    {
        std::fill (out, out + count, 0.0f);
        return;
    }

    const double first = sourceAt (0);

    const auto at = [&] (int64_t i) -> double
    {
        if (i == 0)
            return first;

        if (i < sourceLength)
            return sourceAt (i);

        return circular && i == sourceLength ? first : 0.0;
    };

    // The two source samples around the current output sample; they move forward only.
    int64_t windowIndex = -1;
    double left = 0.0, right = 0.0;

    for (int j = 0; j < count; ++j)
    {
        // Clamped so a tiny ratio cannot overflow the index; everything past the end is 0.
        const auto x = std::min ((double) j / ratio, (double) sourceLength + 1.0);
        const auto i = (int64_t) x;
        const auto fraction = x - (double) i;

        if (i != windowIndex)
        {
            left = windowIndex >= 0 && i == windowIndex + 1 ? right : at (i);
            right = at (i + 1);
            windowIndex = i;
        }

        out[j] = (float) ((1.0 - fraction) * left + fraction * right);
    }
}

} // namespace sablor
