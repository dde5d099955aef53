#pragma once

#include "BlurLayerTesting.h"

#include "engine/BlurVoice.h"
#include "engine/ILayerProvider.h"

#include <array>
#include <vector>

namespace voicetest
{
using namespace blurtest;
using sablor::BlurVoice;
using sablor::ChannelMap;

/** Eight layers and a channel map, as the processor provides them. */
class TestLayers : public sablor::ILayerProvider
{
public:
    BlurLayer* getLayer (int index) override            { return &layers[(size_t) index]; }
    const ChannelMap& getChannelMap() override          { return map; }

    std::array<BlurLayer, 8> layers;
    ChannelMap map = ChannelMap::setIdentity (2);
};

/** Every loop of layer l holds the constant value (l + 1) / 8, so the freeze read gives l + 1. */
inline void fillConstantLayers (TestLayers& provider, int count = 8)
{
    for (int l = 0; l < count; ++l)
        fillLoops (provider.layers[(size_t) l], [l] (int, int, int) { return (float) (l + 1) / 8.0f; });
}

inline void markLayers (BlurVoice& voice, int count)
{
    for (int l = 0; l < 8; ++l)
        voice.setLayerEmpty (l, l >= count);
}

/** A block of channels that renders add into. */
struct Block
{
    Block (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples, 0.0f))
    {
        point();
    }

    Block (const Block& other) : data (other.data)
    {
        point();
    }

    Block& operator= (const Block&) = delete;

    void point()
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    float* const* get() { return pointers.data(); }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};
} // namespace voicetest
