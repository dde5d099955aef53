#include "engine/ILayerProvider.h"

namespace sablor
{

const ChannelMap& ILayerProvider::getChannelMap()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const ChannelMap identityOfTwo = ChannelMap::setIdentity (2);
    return identityOfTwo;
}

} // namespace sablor
