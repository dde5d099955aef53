#pragma once

#include "processor/CorvaneAudioProcessor.h"

#include <atomic>

/** Reads of the processor's raw parameter values and its layer index check, shared by the
    processor's source files so that each reads a parameter the same way. */
namespace atomicparameterreads
{
inline bool isLayer (int layer) noexcept { return layer >= 0 && layer < CorvaneAudioProcessor::numLayers; }

/** The value (relaxed: a parameter is one float on its own), or the fallback while there is no
    parameter. */
inline float load (const std::atomic<float>* value, float fallback = 0.0f) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

inline bool isOn (const std::atomic<float>* value) noexcept { return load (value) >= 0.5f; }

/** As isOn, but an ordered (sequentially consistent) read, as the layer operations use. */
inline bool isOnInOrder (const std::atomic<float>* value) noexcept
{
    return value != nullptr && value->load() >= 0.5f;
}
} // namespace atomicparameterreads
