// One block of the surround output at its widest: twelve sources on 7.1.4, once with every
// glide settled (a multiply-add per source and speaker) and once with every source moving.

#include "engine/SurroundPanner.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace sablor;

// Holds a panner, its scene and one block of audio, set up once so that the benchmarks time little
// more than run(). The in and out pointers refer to this object's own vectors, so a copy would
// still point at the original's samples.
struct PannerBlock
{
    explicit PannerBlock (int n) : numSamples (n)
    {
        panner.setSampleRateAndBlockSize (48000.0, n);
        panner.setChannelLayout (makeChannelLayoutInfo (ChannelLayoutType::surround714));
        panner.resetScene (scene, 0);
        panner.setActiveInputCount (scene, maxPannerInputs);
        for (int i = 0; i < maxPannerInputs; ++i)
        {
            panner.setInputChannel (scene, i, i);
            // Spreads the sources from x = -0.8 (i = 0) to 0.85 (i = 11), the last coordinate
            // cycling through 0, 0.1 and 0.2.
            panner.setInputPosition (scene, i, 0.15f * i - 0.8f, 0.3f, 0.1f * (i % 3));
            sources[i].assign (n, 0.25f);
            outputs[i].assign (n, 0.0f);
            in[i] = sources[i].data();
            out[i] = outputs[i].data();
        }
        panner.commitInputs (scene);
    }

    void run() { panner.process (in, maxPannerInputs, out, maxPannerInputs, numSamples, scene); }

    int numSamples;
    SurroundPanner panner;
    SurroundPannerScene scene;
    std::vector<float> sources[maxPannerInputs], outputs[maxPannerInputs];
    const float* in[maxPannerInputs];
    float* out[maxPannerInputs];
};

void settledBlock (benchmark::State& s)
{
    PannerBlock block (static_cast<int> (s.range (0)));
    // Lets the glides run out before timing starts: 2000 blocks are about 2.7 s of audio at 64
    // samples, 21 s at 512.
    for (int i = 0; i < 2000; ++i)
        block.run();
    for (auto _ : s)
    {
        block.run();
        benchmark::DoNotOptimize (block.outputs[0].data());
    }
}
BENCHMARK (settledBlock)->Arg (64)->Arg (512);

void movingBlock (benchmark::State& s)
{
    PannerBlock block (static_cast<int> (s.range (0)));
    block.run();
    float x = 0.0f;
    for (auto _ : s)
    {
        // Gives each block a new offset to glide to: x climbs by 0.01 until it passes 0.5, then
        // jumps back to -0.5.
        x = x > 0.5f ? -0.5f : x + 0.01f;
        block.panner.setOffset (block.scene, x, 0.0f, 0.0f);
        block.run();
        benchmark::DoNotOptimize (block.outputs[0].data());
    }
}
BENCHMARK (movingBlock)->Arg (64)->Arg (512);
} // namespace
