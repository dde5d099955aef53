// The freeze read is the engine's hottest loop: per output sample, eight 32-sample windows
// summed and one 32-tap row applied, for every sounding voice and layer.

#include "engine/BlurLayer.h"
#include "engine/BlurVoice.h"
#include "engine/FreezeKeyboardKernel.h"
#include "engine/ILayerProvider.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void fillLayer (sablor::BlurLayer& layer, int seed)
{
    layer.setMaximumBlockSize (blockSize);
    std::vector<float> block (blockSize), out (blockSize);
    const auto total = layer.getTotalLength();

    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            block[(size_t) i] = (float) std::sin (0.013 * (start + i) * (seed + 1));

        layer.recordImpactBlock (block.data(), out.data(), std::min (blockSize, total - start));
    }

    layer.setHasContent (0, true);
}

class BenchLayers : public sablor::ILayerProvider
{
public:
    BenchLayers()
    {
        for (int l = 0; l < 8; ++l)
            fillLayer (layers[(size_t) l], l);
    }

    sablor::BlurLayer* getLayer (int index) override    { return &layers[(size_t) index]; }

    std::array<sablor::BlurLayer, 8> layers;
};

/** With oneRow every loop starts at the same fraction; otherwise every other loop is half a
    sample apart, as the voices' start positions leave the loops at 48 kHz. Fractions such as
    0.3 have bits below any grid the rates reach, so the plan follows them step by step; the
    voices' start positions (halves and the like) are on the grid. */
void freezeRead (benchmark::State& state, sablor::FreezeSimdLevel level, bool oneRow = true, double fraction = 0.3)
{
    if (! sablor::isFreezeSimdLevelAvailable (level))
    {
        state.SkipWithError ("not available on this CPU");
        return;
    }

    sablor::BlurLayer layer;
    fillLayer (layer, 3);
    sablor::FreezeKeyboardNodes nodes;
    sablor::FreezeKeyboardState positions;

    for (int k = 0; k < 8; ++k)
    {
        nodes.length[k] = layer.getNode (0, k)->length;
        nodes.data[k] = layer.getNode (0, k)->data;
        positions.floor[k] = 100 * k;
        positions.fraction[k] = oneRow || k % 2 == 0 ? fraction : fraction + 0.5;
    }

    std::vector<float> out (blockSize), rates (blockSize, 1.2599f);

    for (auto _ : state)
    {
        sablor::renderFreezeKeyboardLegacy (out.data(), blockSize, nodes, positions, rates.data(), level);
        benchmark::DoNotOptimize (out.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** A voice's eight layers read together at one pitch, every other loop half a sample apart
    as the voices' start positions leave them; items are layer samples. */
void eightReadsTogether (benchmark::State& state, sablor::FreezeSimdLevel level)
{
    if (! sablor::isFreezeSimdLevelAvailable (level))
    {
        state.SkipWithError ("not available on this CPU");
        return;
    }

    BenchLayers provider;
    std::vector<std::vector<float>> outputs (8, std::vector<float> (blockSize));
    std::vector<sablor::FreezeKeyboardRead> reads (8);
    std::vector<sablor::FreezeKeyboardRead*> pointers;

    for (int l = 0; l < 8; ++l)
    {
        auto& read = reads[(size_t) l];
        read.output = outputs[(size_t) l].data();

        for (int k = 0; k < 8; ++k)
        {
            read.nodes.length[k] = provider.layers[(size_t) l].getNode (0, k)->length;
            read.nodes.data[k] = provider.layers[(size_t) l].getNode (0, k)->data;
            read.state.floor[k] = 100 * k + 37 * l;
            read.state.fraction[k] = k % 2 == 0 ? 0.25 : 0.75;
        }

        pointers.push_back (&read);
    }

    const std::vector<float> rates (blockSize, 1.2599f);

    for (auto _ : state)
    {
        sablor::renderFreezeKeyboardTogether (pointers.data(), 8, blockSize, rates.data(), level);
        benchmark::DoNotOptimize (outputs[7].data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize * 8);
}

void voiceOfEightBlurLayers (benchmark::State& state)
{
    BenchLayers provider;
    sablor::BlurVoice voice (&provider);
    voice.prepare (48000.0, blockSize);

    for (int l = 0; l < 8; ++l)
    {
        voice.setLayerEmpty (l, false);
        voice.setLayerPitchRatio (l, 0.75f + 0.125f * l);
        voice.setLayerFilter (l, l == 3 ? 0 : 1, l % 4, 2000.0f, 40.0f, false);
    }

    voice.startNote (60, 1.0f);
    std::vector<float> left (blockSize), right (blockSize);
    float* outputs[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        voice.renderNextBlock (outputs, 2, blockSize);
        benchmark::DoNotOptimize (left.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK_CAPTURE (freezeRead, scalar, sablor::FreezeSimdLevel::scalar);
BENCHMARK_CAPTURE (freezeRead, avx2_two_rows, sablor::FreezeSimdLevel::avx2, false);
BENCHMARK_CAPTURE (freezeRead, sse2, sablor::FreezeSimdLevel::sse2);
BENCHMARK_CAPTURE (freezeRead, avx2, sablor::FreezeSimdLevel::avx2);
BENCHMARK_CAPTURE (freezeRead, sse2_two_rows_on_grid, sablor::FreezeSimdLevel::sse2, false, 0.25);
BENCHMARK_CAPTURE (freezeRead, avx2_two_rows_on_grid, sablor::FreezeSimdLevel::avx2, false, 0.25);
BENCHMARK_CAPTURE (eightReadsTogether, sse2, sablor::FreezeSimdLevel::sse2);
BENCHMARK_CAPTURE (eightReadsTogether, avx2, sablor::FreezeSimdLevel::avx2);
BENCHMARK (voiceOfEightBlurLayers);
