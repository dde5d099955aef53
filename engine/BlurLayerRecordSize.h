#pragma once

#include <cstdint>

namespace sablor
{

/** The bytes of the largest layer record any layer can use: eight loops at the capacity the
    largest adopted rate and length multiplier give. Whatever a longer record holds beyond that
    is skipped by BlurLayer::readFrom, so a container may refuse it unread. */
int64_t maximumUsefulLayerRecordSize() noexcept;

} // namespace sablor
