#pragma once

namespace sablor
{

/** value within lo..hi; NaN gives lo, so one bad setting cannot poison a filter's smoothed
    values for good. */
inline float clampOrLow (float value, float lo, float hi) noexcept
{
    return value >= lo ? (value <= hi ? value : hi) : lo;
}

} // namespace sablor
