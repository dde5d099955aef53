#pragma once

#include "engine/ChannelLayouts.h"

namespace sablor
{

class BlurLayer;

/** How each engine voice reaches the eight layers and the channel map. Called on the audio
    thread; implementations take no lock. */
class ILayerProvider
{
public:
    virtual ~ILayerProvider() = default;

    /** The layer of index 0..7; callers never pass anything else. */
    virtual BlurLayer* getLayer (int index) = 0;

    /** The base map is the identity of two channels, one object shared by every instance. */
    virtual const ChannelMap& getChannelMap();
};

} // namespace sablor
