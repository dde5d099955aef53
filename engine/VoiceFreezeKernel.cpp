/*
 * Renders one block by reading every loop of the layer at its own fractional position with a
 * 32-tap interpolation and summing them into a single output, which is overwritten, not mixed
 * into. Positions are split into a whole index and a fraction, advanced by one shared rate per
 * sample, and joined again at the end so the next block continues from there.
 */
#include "engine/VoiceFreezeKernel.h"

#include "engine/BlurLayer.h"
#include "engine/FreezeInterpolationTable.h"

#include <cmath>

namespace sablor
{

void renderFreezeVoiceSide (const BlurLayer& layer, double* positions, float* destination, int numSamples,
                            const float* rates, float gain, float* scratch, int scratchCount) noexcept
{
    const float* data[numBlurNodes];
    int length[numBlurNodes];

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto* node = layer.getNode (0, k);
        data[k] = node != nullptr ? node->data : nullptr;
        length[k] = node != nullptr ? node->length : 0;
    }

    // Dividing scratchCount avoids the overflow that 32 * numSamples could cause.
    if (positions == nullptr || destination == nullptr || rates == nullptr || scratch == nullptr
        || numSamples < 1 || scratchCount / 32 < numSamples)
        return;

    int ip[numBlurNodes];
    double frac[numBlurNodes];

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto p = std::isfinite (positions[k]) ? positions[k] : 0.0;
        const auto whole = std::floor (p);
        frac[k] = p - whole;
        ip[k] = length[k] > 0 ? (int) std::fmod (whole, (double) length[k]) : 0;
    }

    for (int s = 0; s < numSamples; ++s)
    {
        // Each loop is read through the row of its own fraction; its window goes through the
        // sample's scratch.
        auto* w = scratch + 32 * s;
        float sum = 0.0f;

        for (int k = 0; k < numBlurNodes; ++k)
        {
            // Fires on the first sample if at all, so destination stays untouched.
            if (data[k] == nullptr || length[k] < 1)
                return;

            const auto choice = chooseFreezeRow (frac[k]);

            for (int t = 0; t < 32; ++t)
            {
                // Tap 15 lands on the base sample. The remainder can be negative: at index 0 with
                // offset 0 in a loop of 100, tap 0 gives -15, wrapped to 85.
                auto index = (ip[k] + choice.baseOffset + t - 15) % length[k];

                if (index < 0)
                    index += length[k];

                w[t] = data[k][index];
            }

            const auto* row = freezeInterpolationTable[choice.row];

            for (int t = 0; t < 32; ++t)
                sum += row[t] * w[t];
        }

        destination[s] = gain * sum;

        // An infinite rate would keep the carry loops below from ending.
        const double rate = std::isfinite (rates[s]) ? (double) rates[s] : 0.0;

        for (int k = 0; k < numBlurNodes; ++k)
        {
            auto f = rate + frac[k];
            // Carries whole samples into the index: fraction 0.75 plus rate 0.5 becomes 0.25, one
            // sample on.
            while (f >= 1.0) { f -= 1.0; ++ip[k]; }
            while (f < 0.0)  { f += 1.0; --ip[k]; }
            frac[k] = f;
            ip[k] %= length[k];

            if (ip[k] < 0)
                ip[k] += length[k];
        }
    }

    for (int k = 0; k < numBlurNodes; ++k)
        positions[k] = ip[k] + frac[k];
}

} // namespace sablor
