#include "engine/BlurLayer.h"

#include "engine/FreezeKeyboardKernel.h"

#include <algorithm>

namespace sablor
{

void BlurLayer::renderFreezeKeyboard (float* const* output, int numChannels, int numSamples, const float* rates,
                                      double* phases, float gain) const noexcept
{
    const auto n = blockLength (numSamples);

    if (numChannels <= 0 || output == nullptr || output[0] == nullptr || n <= 0)
        return;

    auto* out = output[0];

    if (! hasContentFlag || rates == nullptr || phases == nullptr)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    FreezeKeyboardNodes nodeSet;
    FreezeKeyboardState state;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        nodeSet.length[k] = std::max (1, nodes[(size_t) k].length);
        nodeSet.data[k] = nodes[(size_t) k].data;
        splitFreezePhase (phases[k], nodeSet.length[k], state.floor[k], state.fraction[k]);
    }

    renderFreezeKeyboardLegacy (out, n, nodeSet, state, rates);

    for (int k = 0; k < numBlurNodes; ++k)
        phases[k] = state.floor[k] + state.fraction[k];

    if (gain != 1.0f)
        for (int i = 0; i < n; ++i)
            out[i] *= gain;
}

} // namespace sablor
