#pragma once

#include <atomic>
#include <cstdint>

namespace juce
{
class AudioProcessorValueTreeState;
}

/** Direct pointers to the raw values (own units) of the parameters the engine reads, and the
    modulation indices of those modulation can move, resolved once so the audio thread never
    looks a parameter up by id. Filled once on the constructing thread, read-only afterwards;
    values are read with plain atomic loads. Arrays are indexed from 0: layer n is element
    n - 1, delay a is element 0, axes are x, y, z. A pointer is null only when its id names no
    parameter; an index is -1 when its id has no modulation index. */
struct RawParameterCache
{
    using Value = std::atomic<float>*;

    // Per layer.
    Value level[8] {}, coarseTune[8] {}, filterCutoff[8] {}, filterResonance[8] {}, filterMode[8] {},
        filterEnabled[8] {}, solo[8] {}, mute[8] {}, midiMute[8] {}, layerHasContent[8] {}, blurTrim[8] {},
        contentMode[8] {}, impactStartPosition[8] {}, blurStartPosition[8] {}, fineTune[8] {}, transpose[8] {};

    // Per Vortane unit.
    Value vortaneSync[9] {}, vortaneBeats[9] {}, vortaneTime[9] {};

    Value standaloneBpm {}, masterVolume {}, masterTune {}, masterTranspose {}, masterFineTune {};

    /** The master panner's x, y, z, extent x, y, z, repeated for every layer. */
    Value layerPanner[6][8] {};
    Value layerChannelPan[3][8][12] {};
    Value layerSpeakerEnable[8][11] {};
    int32_t layerPannerIndex[3][8] {};
    int32_t layerChannelPanIndex[3][8][12] {};

    Value surroundStandard {}, recordFadeMs {};
    Value midiChannel[16] {};

    // Per delay; [sending delay][layer or receiving delay].
    Value delayLayerSend[4][8] {};
    Value delayLayerPostFilter[4][8] {};
    Value delayFilterFreq[4] {}, delayFilterType[4] {}, delayFilterEnabled[4] {}, delaySync[4] {},
        delaySyncDivision[4] {}, delayNoteDotted[4] {}, delayNoteTriplet[4] {}, delayTimeMs[4] {}, delayFeedback[4] {};
    Value delaySend[4][4] {};
    Value delaySendPostFilter[4][4] {};
    Value delayOutputLevel[4] {}, delayMute[4] {}, delaySolo[4] {};

    /** The master panner's six values, repeated for every delay. */
    Value delayPanner[6][4] {};
    int32_t delayPannerIndex[3][4] {};
    int32_t delaySendIndex[4][8] {};
    int32_t delayFilterFreqIndex[4] {};
    int32_t delayOutputLevelIndex[4] {};
    Value delaySpeakerEnable[4][11] {};
    Value delayChannelPan[3][4][12] {};
    int32_t delayChannelPanIndex[3][4][12] {};
};

/** Fills every field of the cache from the tree. Call once, before any block is processed. */
void cacheParameterPointers (RawParameterCache& cache, juce::AudioProcessorValueTreeState& tree);
