// The whole instrument at 48 kHz in blocks of 128: processBlock with sounding voices over
// filled Blur layers, stereo output, every parameter at its default but "Polyphony" (16).

#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

void fillLayer (sablor::BlurLayer& layer, int seed)
{
    std::vector<float> out (blockSize);

    for (int k = 0; k < sablor::numBlurNodes; ++k)
    {
        const auto length = layer.getNode (0, k)->length;
        std::vector<float> loop ((size_t) length);
        for (int i = 0; i < length; ++i)
            loop[(size_t) i] = 0.3f * (float) std::sin (0.013 * i * (seed + 1) + k);

        for (int start = 0; start < length; start += blockSize)
            layer.recordImpactBlock (loop.data() + start, out.data(), std::min (blockSize, length - start));
    }

    layer.setHasContent (0, true);
}

void setParameter (CorvaneAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.getParameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void renderCase (benchmark::State& state, int voices, int layers)
{
    static juce::ScopedJuceInitialiser_GUI juce;

    // The processor keeps its settings in a folder of its own, not the user's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("fellmoor-render-bench");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    std::unique_ptr<CorvaneAudioProcessor> processor (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));
    processor->prepareToPlay (rate, blockSize);
    setParameter (*processor, "polyphony", 15.0f); // the choice "16"

    for (int l = 0; l < layers; ++l)
    {
        fillLayer (*processor->getLayer (l), l);
        setParameter (*processor, "layer_has_content_" + juce::String (l + 1), 1.0f);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int v = 0; v < voices; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + v, 0.8f), 0);

    processor->processBlock (buffer, midi);
    for (int b = 0; b < 50; ++b)
    {
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);
    }

    if (processor->getActiveVoiceCount() != voices)
        state.SkipWithError ("not every note sounds");

    juce::MidiBuffer empty;
    for (auto _ : state)
    {
        empty.clear();
        processor->processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                       benchmark::Counter::kIsRate);
    processor->releaseResources();
}

void stereo1x1 (benchmark::State& state) { renderCase (state, 1, 1); }
void stereo16x8 (benchmark::State& state) { renderCase (state, 16, 8); }
} // namespace

BENCHMARK (stereo1x1)->Name ("render/stereo_1x1");
BENCHMARK (stereo16x8)->Name ("render/stereo_16x8");
