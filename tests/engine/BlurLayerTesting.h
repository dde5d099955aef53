#pragma once

#include "engine/BlurLayer.h"

#include <functional>
#include <vector>

namespace blurtest
{
using sablor::BlurLayer;
using sablor::numBlurNodes;

inline std::vector<int> nodeLengths (const BlurLayer& layer)
{
    std::vector<int> lengths;

    for (int k = 0; k < numBlurNodes; ++k)
        lengths.push_back (layer.getNode (0, k)->length);

    return lengths;
}

inline std::vector<float> loopSamples (const BlurLayer& layer, int node)
{
    const auto* n = layer.getNode (0, node);
    return { n->data, n->data + n->length };
}

/** Writes samples through the concatenated loops from the capture position with level 1 and
    no smoother, in blocks of the layer's maximum size. */
inline void captureImpact (BlurLayer& layer, const std::vector<float>& samples, int blockSize = 512)
{
    std::vector<float> out ((size_t) blockSize);

    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, samples.size() - start);
        layer.recordImpactBlock (samples.data() + start, out.data(), n);
    }
}

/** Fills every loop of an empty layer with value (node, index, length) and marks content. */
inline void fillLoops (BlurLayer& layer, const std::function<float (int, int, int)>& value)
{
    std::vector<float> all;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto length = layer.getNode (0, k)->length;

        for (int i = 0; i < length; ++i)
            all.push_back (value (k, i, length));
    }

    layer.setMaximumBlockSize (512);
    captureImpact (layer, all);
    layer.setHasContent (0, true);
}
} // namespace blurtest
