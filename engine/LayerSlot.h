#pragma once

#include "common/IBiquadFilter.h"
#include "engine/BlurLayer.h"
#include "engine/ChannelFilter.h"
#include "common/IParameterSmoother.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** One layer's processing chain: its captured sound, the smoother of its level, two biquads,
    one filter per output channel and its trim gain with a per-block ramp.

    The trim gain is the only field written off the audio thread (an atomic store from the
    parameter listener); the slot takes no lock. */
class LayerSlot
{
public:
    static constexpr int numChannelFilters = 12;

    LayerSlot();
    ~LayerSlot();

    LayerSlot (const LayerSlot&) = delete;
    LayerSlot& operator= (const LayerSlot&) = delete;

    /** Erases the layer's content and the channel filters' history. */
    void clear() noexcept;

    void readLayer (juce::InputStream& stream);
    void writeLayer (juce::MemoryOutputStream& stream) const;

    /** Places the level smoother at the layer's level and attaches it to the layer. */
    void prepareLevelSmoother (double sampleRate, float rampSeconds);
    /** Ramp length floor (sampleRate x rampSeconds); the ramp rests at the stored trim gain. */
    void prepareTrim (double sampleRate, float rampSeconds) noexcept;
    void prepareChannelFilters (double sampleRate) noexcept;

    /** Modes 1 and 2 are kept, any other becomes 0; then cutoff, resonance and enable. */
    void setChannelFilterParameters (int mode, float cutoff, float resonance, int enabled) noexcept;

    /** Stores 10^(dB / 20) as the trim gain and hands the decibels to the layer. Any thread. */
    void setTrimDecibels (float decibels) noexcept;
    float getTrimGain() const noexcept { return trimGain.load (std::memory_order_relaxed); }

    /** Makes the stored trim gain the ramp's target. Audio thread. */
    void updateTrimTarget() noexcept;
    /** The trim for this block's first sample; advances the ramp over the whole block.
        Audio thread. */
    float nextTrimGain (int numSamples) noexcept;

    sablor::BlurLayer& getLayer() noexcept                         { return *layer; }
    const sablor::BlurLayer& getLayer() const noexcept             { return *layer; }
    penfrid::IParameterSmoother& getLevelSmoother() noexcept       { return *levelSmoother; }
    penfrid::IBiquadFilter& getBiquad (int index) noexcept         { return index == 0 ? *biquadA : *biquadB; }
    sablor::ChannelFilter& getChannelFilter (int index) noexcept   { return *channelFilters[index]; }
    const sablor::ChannelFilter& getChannelFilter (int index) const noexcept { return *channelFilters[index]; }
    int getChannelFilterMode (int index) const noexcept            { return channelFilterModes[index]; }

    struct TrimRamp
    {
        float current = 1.0f;
        float target = 1.0f;
        int32_t remaining = 0;
        float stepFactor = 1.0f;
        int32_t length = 0;
    };
    const TrimRamp& getTrimRamp() const noexcept { return trimRamp; }

private:
    std::unique_ptr<sablor::BlurLayer> layer;
    std::unique_ptr<penfrid::IParameterSmoother> levelSmoother;
    std::unique_ptr<penfrid::IBiquadFilter> biquadA, biquadB;
    std::unique_ptr<sablor::ChannelFilter> channelFilters[numChannelFilters];
    int32_t channelFilterModes[numChannelFilters] {};
    TrimRamp trimRamp;
    std::atomic<float> trimGain { 1.0f };
};
