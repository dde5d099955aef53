#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace corvane
{

/** True when a and b differ by at most the smallest normal value of their type, or by at
    most its epsilon relative to the larger magnitude. Non-finite values compare exactly.

    JUCE 7's own version scales by max (a, b) rather than the larger magnitude, so it calls
    close negative values different; use this one wherever values are compared loosely. */
template <typename FloatType>
bool approximatelyEqual (FloatType a, FloatType b) noexcept
{
    static_assert (std::is_floating_point_v<FloatType>);

    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<FloatType>::min()
        || difference <= std::numeric_limits<FloatType>::epsilon() * std::max (std::abs (a), std::abs (b));
}

} // namespace corvane
