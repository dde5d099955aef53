// The layer's audio-thread paths: Blur and Impact capture and the Impact read. None of them
// allocates; they touch only the loops and the attached level smoother.

#include "engine/BlurLayer.h"

#include <algorithm>
#include <cmath>

namespace sablor
{

namespace
{
double wrapInto (double value, double total) noexcept
{
    value = std::fmod (value, total);

    if (value < 0.0)
        value += total;

    return value < total ? value : 0.0;
}

/** wrapInto for a value in [0, 2 * total], without the division: there value - total is
    exact, so one subtraction gives fmod's result. */
double wrapOnceInto (double value, double total) noexcept
{
    if (value >= total)
        value -= total;

    return value < total ? value : 0.0;
}
} // namespace

int BlurLayer::blockLength (int numSamples) const noexcept
{
    numSamples = std::max (0, numSamples);
    return maximumBlockSize > 0 ? std::min (maximumBlockSize, numSamples) : numSamples;
}

float BlurLayer::nextLevel() noexcept
{
    return levelSmoother != nullptr ? levelSmoother->getNextValue() : level.load();
}

void BlurLayer::recordBlurBlock (const float* const* input, float* const* output, int numChannels,
                                 int numSamples) noexcept
{
    if (numChannels < 1 || input == nullptr || output == nullptr)
        return;

    const auto n = blockLength (numSamples);
    auto* out = output[0];
    const auto* in = input[0];
    const bool silent = ! hasContentFlag && transportMode >= 0.5f;

    if (out == nullptr || in == nullptr || silent)
    {
        // The level ramp advances with time whether or not anything is captured.
        for (int i = 0; i < n; ++i)
            nextLevel();

        if (out != nullptr && silent)
            std::fill (out, out + n, 0.0f);

        return;
    }

    // Sample by sample across the nodes: each node sees the same sequence of positions as a
    // node-by-node pass would, so the loops come out identical without block-sized scratch.
    const float blockInputGain = inputGain;
    for (int i = 0; i < n; ++i)
    {
        const auto gain = nextLevel();
        const auto scaled = in[i] * blockInputGain;
        auto sum = 0.0f;

        for (size_t k = 0; k < nodes.size(); ++k)
        {
            auto& node = nodes[k];

            if (node.length <= 0)
                continue;

            const auto old = node.data[node.position];
            node.data[node.position] = old + scaled;

            if (++node.position >= node.length)
                node.position = 0;

            sum = k == 0 ? old : sum + old;
        }

        out[i] = gain * sum;
    }

    for (auto& node : nodes)
        node.refreshGuards();
}

void BlurLayer::recordImpactBlock (const float* input, float* output, int numSamples) noexcept
{
    if (input == nullptr || output == nullptr)
        return;

    const auto n = blockLength (numSamples);
    const auto total = getTotalLength();

    if (total <= 0)
    {
        std::fill (output, output + n, 0.0f);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto gain = nextLevel();
        const auto sample = input[i];
        auto local = capturePosition;

        for (auto& node : nodes)
        {
            if (local < node.length)
            {
                if (node.data != nullptr)
                {
                    node.data[local] += sample;
                    node.position = local;
                }

                break;
            }

            local -= node.length;
        }

        output[i] = sample * gain;
        capturePosition = (capturePosition + 1) % total;
    }

    for (auto& node : nodes)
        node.refreshGuards();
}

void BlurLayer::renderImpact (float* const* output, int numChannels, int numSamples, const float* rates,
                              double startOffset, double* phase, float gain) const noexcept
{
    if (numChannels <= 0 || output == nullptr || output[0] == nullptr)
        return;

    auto* out = output[0];
    const auto n = blockLength (numSamples);
    const auto total = (double) getTotalLength();

    if (! hasContentFlag || total <= 0.0 || phase == nullptr)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    const auto start = std::isfinite (startOffset) ? wrapInto (startOffset, total) : 0.0;

    // The loops laid end to end, found once per block rather than twice per sample; the
    // last loop found is tried first, as the read moves on slowly.
    int firstOf[numBlurNodes + 1];
    firstOf[0] = 0;
    for (int k = 0; k < numBlurNodes; ++k)
        firstOf[k + 1] = firstOf[k] + nodes[(size_t) k].length;

    const auto totalSamples = firstOf[numBlurNodes];
    int last = 0;

    const auto sampleAt = [&] (int index) noexcept
    {
        if (index >= totalSamples)
            index -= totalSamples;

        if (index < firstOf[last] || index >= firstOf[last + 1])
        {
            last = 0;
            while (index >= firstOf[last + 1])
                ++last;
        }

        const auto& node = nodes[(size_t) last];
        return node.data != nullptr ? node.data[index - firstOf[last]] : 0.0f;
    };

    for (int i = 0; i < n; ++i)
    {
        // Written as "not below" so that a NaN phase also ends the pass.
        if (! (*phase < total))
        {
            out[i] = 0.0f;
            continue;
        }

        // Both lie in [0, total) while the pass runs, so their sum wraps at most once.
        const auto x = *phase + start;
        const auto p = x >= 0.0 ? wrapOnceInto (x, total) : wrapInto (x, total);
        const auto f = std::floor (p);
        const auto a = (double) sampleAt ((int) f);
        const auto b = (double) sampleAt ((int) f + 1);
        out[i] = (float) (((b - a) * (p - f) + a) * gain);

        *phase += rates != nullptr ? std::abs ((double) rates[i]) : 1.0;
    }
}

} // namespace sablor
