/*
 * Holds one loop inside caller-supplied storage, with copies of its wrapped samples before and
 * after it so that reads slightly past either end stay continuous. The methods here refresh those
 * guards after changing samples; code that writes through data directly must call refreshGuards
 * itself.
 */
#include "engine/BlurNode.h"

#include <algorithm>

namespace sablor
{

void BlurNode::attachStorage (float* storage, int floatCount) noexcept
{
    if (storage == nullptr || floatCount <= guardTotal)
    {
        data = nullptr;
        length = capacity = position = 0;
        return;
    }

    data = storage + guardBefore;
    length = capacity = floatCount - guardTotal;
    position = 0;
    zero();
}

void BlurNode::setLength (int n) noexcept
{
    // A request of 0 becomes 1, but without storage the capacity of 0 wins.
    length = std::min (capacity, std::max (1, n));
    position = 0;
    zero();
}

void BlurNode::clear() noexcept
{
    position = 0;
    zero();
}

void BlurNode::zero() noexcept
{
    if (data != nullptr && length > 0)
        std::fill (data, data + length, 0.0f);

    refreshGuards();
}

// The samples must not lie in this node's own loop, which is zeroed before the copy.
void BlurNode::assign (const float* samples, int count, int newPosition) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    length = std::min (capacity, count);
    position = 0;
    zero();

    if (data == nullptr || length <= 0)
        return;

    std::copy (samples, samples + length, data);
    position = (newPosition >= 0 && newPosition < length) ? newPosition : 0;
    refreshGuards();
}

void BlurNode::refreshGuards() noexcept
{
    if (data == nullptr || length <= 0)
        return;

    // Handles loops shorter than the guards: with length 2 and k = 3, index -1 wraps to 1.
    const auto wrap = [this] (int index) { return ((index % length) + length) % length; };

    for (int k = 1; k <= guardBefore; ++k)
        data[-k] = data[wrap (length - k)];

    for (int k = 0; k < guardAfter; ++k)
        data[length + k] = data[wrap (k)];
}

} // namespace sablor
