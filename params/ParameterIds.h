#pragma once

#include <juce_core/juce_core.h>

/** Id building blocks and the modulation index.

    Ids are lower-case ASCII snake_case. Layers are numbered 1 to 8, delays by letter a to d,
    channels 0 to 11 and speakers 0 to 10. The modulation index (0 to 523) is a numbering of
    the modulatable parameters only; it is unrelated to the host's creation order. */
namespace parameterids
{
constexpr int numLayers = 8;
constexpr int numDelays = 4;
constexpr int numChannels = 12;
constexpr int numSpeakers = 11;
constexpr int numVortaneUnits = 9;
constexpr int numMidiChannels = 16;

/** Slots of every per-parameter modulation table. */
constexpr int numModulationIndices = 524;
} // namespace parameterids

/** "a" to "d", the delay letter by delay number. */
extern const char* const delayLetters[4];

/** The per-layer families a layer's reset returns to their defaults, in reset order. */
extern const char* const layerResetFamilies[8];

/** The per-layer families a layer copy transfers, in copy order. */
extern const char* const layerCopyFamilies[14];

/** "delay_a_layer_" to "delay_d_layer_": the prefixes of a layer's sends. */
extern const char* const delayLayerPrefixes[4];

/** The modulation index of an id, or -1 when it has none. Pure; any thread. */
int parameterIndexFromId (const juce::String& id);
