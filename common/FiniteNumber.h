#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

/** A number from outside data as a float. What no float holds as a finite value (NaN, an
    infinity, a magnitude past the float range) reads as the fallback: clamping passes NaN
    through, and every later sum, file and display would carry it. */
inline float finiteFloatOr (const juce::var& value, float fallback) noexcept
{
    const auto number = static_cast<double> (value);
    return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max()
               ? static_cast<float> (number)
               : fallback;
}
