#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sablor
{
class BlurLayer;

/** The bytes BlurLayer::writeTo writes for the layer as it is now. Read while nothing else
    changes the loops' lengths (between blocks for a layer being recorded). */
int64_t layerRecordSize (const BlurLayer& layer) noexcept;

/** The bytes of the largest layer record any layer can use: eight loops at the capacity the
    largest adopted rate and length multiplier give. Whatever a longer record holds beyond that
    is skipped by BlurLayer::readFrom, so a container may refuse it unread. */
int64_t maximumUsefulLayerRecordSize() noexcept;

/** A damaged sample must not reach the output: a value that is not finite reads as silence,
    and magnitudes are held within a bound far above anything capture writes, so no sum or
    filter downstream overflows. Applies to every sample a layer takes from a file. */
inline float storedSampleValue (float value) noexcept
{
    constexpr float largestSample = 10000.0f;
    return std::isfinite (value) ? std::clamp (value, -largestSample, largestSample) : 0.0f;
}

} // namespace sablor
