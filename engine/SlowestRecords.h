#pragma once

#include <algorithm>
#include <vector>

namespace sablor
{
/** Keeps the slowest records within a reserved capacity: appends while there is room, then
    replaces the fastest one kept when the new record is slower. Allocates nothing once the
    vector has reserved `capacity`. */
template <typename Record, typename Duration>
void keepSlowest (std::vector<Record>& records, int capacity, const Record& r, Duration Record::*duration) noexcept
{
    if ((int) records.size() < capacity)
    {
        records.push_back (r); // within the reserved capacity
        return;
    }

    if (records.empty())
        return;

    auto fastest = std::min_element (records.begin(), records.end(),
                                     [duration] (const auto& a, const auto& b) { return a.*duration < b.*duration; });
    if (r.*duration > (*fastest).*duration)
        *fastest = r;
}
} // namespace sablor
