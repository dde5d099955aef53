// The whole instrument at 48 kHz in blocks of 128: processBlock with sounding voices over
// filled Blur layers, stereo output, every parameter at its default but "Polyphony" (16).
// Each case reports "layer_voice_renders", the layer reads per block that played material,
// and stops with an error when a block reads fewer than its voices times its layers; and
// "allocations" and "locks", the allocator and mutex calls per measured block (the processor
// tests' interposers count them), which should be 0.
// "read/bare_sse2_16x8" is the freeze read of 16 voices on 8 layers alone, for comparison;
// "render/full_blur_16x8_7.1.4" reads what stereo_16x8 reads, every layer in Blur, and adds
// the 7.1.4 output and the four delays, so that the two differ by the output's cost alone.

#include "LockCounting.h"
#include "MallocCounting.h"
#include "engine/BlurLayer.h"
#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationHub.h"
#include "processor/DelayOutputStage.h"
#include "processor/BlockRender.h"
#include "processor/OutputBusLayout.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <emmintrin.h>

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

enum class Load
{
    plain,
    delays,     // four delays that all receive every layer and feed each other and themselves
    everything  // the delays, half the layers in Impact mode, and nine Vortane units
};

void loadDelays (CorvaneAudioProcessor& processor)
{
    const char* letters[] = { "a", "b", "c", "d" };
    for (int d = 0; d < 4; ++d)
    {
        const auto delay = juce::String ("delay_") + letters[d];
        for (int l = 0; l < 8; ++l)
            setParameter (processor, delay + "_layer_" + juce::String (l + 1) + "_send", 0.3f);
        setParameter (processor, delay + "_time_ms", 90.0f + 40.0f * (float) d);
        setParameter (processor, delay + "_send_" + letters[(d + 1) % 4], 0.3f);
        setParameter (processor, delay + "_send_" + letters[d], 0.4f);
    }
}

/** The fully loaded instrument: the delays, half the layers in Impact mode, and nine Vortane
    units with taps on layer, pan and delay parameters (the odd units global). */
void loadEverything (CorvaneAudioProcessor& processor)
{
    for (int l = 0; l < 8; l += 2)
        setParameter (processor, "content_mode_" + juce::String (l + 2), 1.0f);

    loadDelays (processor);

    const char* letters[] = { "a", "b", "c", "d" };
    auto& units = processor.getModulationHub().getVortaneDefinitions();
    for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
    {
        units[u].scope = u % 2;
        const juce::String layer (u % 8 + 1);
        units[u].addTap (ModulationTap (0.3f * (float) u, 0.2f, ("level_" + layer).toStdString()));
        units[u].addTap (ModulationTap (1.0f, 0.3f, ("ch_pan_x_" + layer + "_0").toStdString()));
        units[u].addTap (ModulationTap (2.0f, 0.1f, (juce::String ("delay_") + letters[u % 4] + "_layer_1_send").toStdString()));
    }
    processor.getModulationHub().rebuildModulationRouting();
}

/** Layer reads of the last block that played material, over all voices. */
int soundingLayerVoiceRenders (CorvaneAudioProcessor& processor)
{
    auto& synth = processor.getBlockRender().getVoices().getSynthesiser();
    int renders = 0;

    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = dynamic_cast<BlurVoiceMPEAdapter*> (synth.getVoice (v)))
            renders += voice->getEngineVoice().getSoundingLayerReads();

    return renders;
}

/** Plays the Impact layers from their start again, as a player striking the notes anew would,
    so that their one pass never ends inside the measurement. */
void rewindImpactLayers (CorvaneAudioProcessor& processor)
{
    auto& synth = processor.getBlockRender().getVoices().getSynthesiser();

    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = dynamic_cast<BlurVoiceMPEAdapter*> (synth.getVoice (v)))
            for (int l = 0; l < 8; ++l)
                if (processor.getLayer (l)->getLayerMode() == 1)
                    voice->getEngineVoice().clearLayerState (l);
}

void renderCase (benchmark::State& state, int voices, int layers, const juce::AudioChannelSet& output = juce::AudioChannelSet::stereo(),
                 Load load = Load::plain)
{
    const bool delays = load != Load::plain;

    std::unique_ptr<CorvaneAudioProcessor> processor (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));
    auto buses = processor->getBusesLayout();
    buses.outputBuses.getReference (0) = output;
    if (! processor->setBusesLayout (buses))
        state.SkipWithError ("output layout refused");
    processor->prepareToPlay (rate, blockSize);
    setParameter (*processor, "polyphony", 15.0f); // the choice "16"

    for (int l = 0; l < layers; ++l)
    {
        fillLayer (*processor->getLayer (l), l);
        setParameter (*processor, "layer_has_content_" + juce::String (l + 1), 1.0f);
    }

    if (load == Load::everything)
        loadEverything (*processor);
    else if (load == Load::delays)
        loadDelays (*processor);

    juce::AudioBuffer<float> buffer (std::max (2, output.size()), blockSize);
    juce::MidiBuffer midi;
    for (int v = 0; v < voices; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + v, 0.8f), 0);

    processor->processBlock (buffer, midi);

    // One MIDI buffer for every later block, as a host keeps its own: the processor trades
    // buffers with the host's, and a new empty one would cost it an allocation.
    juce::MidiBuffer empty;
    for (int b = 0; b < (delays ? 200 : 50); ++b)
    {
        empty.clear();
        processor->processBlock (buffer, empty);
    }

    if (processor->getActiveVoiceCount() != voices)
        state.SkipWithError ("not every note sounds");
    if (processor->getOutputBusLayout().getCurrentOutputChannelCount() != output.size())
        state.SkipWithError ("the output bus is not the one asked for");
    for (int d = 0; delays && d < 4; ++d)
        if (! processor->getDelayOutputStage().isAudible (d))
            state.SkipWithError ("a delay is silent");

    // Every block must still read every layer of every voice: a case that went quiet would
    // measure nothing. The shortest Impact pass (the highest note) lasts over 9000 samples.
    const int expectedRenders = voices * layers;
    constexpr int impactRewindBlocks = 32;
    double renders = 0.0;
    int64_t blocks = 0;

    rewindImpactLayers (*processor);

    int64_t allocations = 0, locks = 0;
    for (auto _ : state)
    {
        empty.clear();
        allocations += malloccounting::mallocsDuring ([&]
        {
            locks += lockcounting::locksDuring ([&] { processor->processBlock (buffer, empty); });
        });
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);

        const auto sounding = soundingLayerVoiceRenders (*processor);
        renders += sounding;

        if (sounding < expectedRenders)
        {
            state.SkipWithError ("a voice or layer went quiet inside the measurement");
            break;
        }

        if (++blocks % impactRewindBlocks == 0)
            rewindImpactLayers (*processor);
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                       benchmark::Counter::kIsRate);
    state.counters["layer_voice_renders"] = benchmark::Counter (blocks > 0 ? renders / (double) blocks : 0.0);
    state.counters["allocations"] = benchmark::Counter (blocks > 0 ? (double) allocations / (double) blocks : 0.0);
    state.counters["locks"] = benchmark::Counter (blocks > 0 ? (double) locks / (double) blocks : 0.0);
    processor->releaseResources();
}

/** The freeze read alone, written apart from the engine in plain SSE2: per block, 16 voices
    times 8 layers times 128 samples, each gathering a 32-sample window from all eight loops of
    its layer, summing the windows, applying the 32-tap row its fraction picks and advancing
    its position. The engine reads at least this much for render/stereo_16x8, so this case's
    x_realtime is the yardstick for that one's. */
void bareSse2Read (benchmark::State& state)
{
    constexpr int voices = 16, layers = 8, loops = 8, taps = 32, rows = 64;
    constexpr int loopLength = 40000, loopStride = 97, padded = loopLength + loopStride * loops + taps;

    std::vector<float> material ((size_t) (layers * loops * padded));
    for (size_t i = 0; i < material.size(); ++i)
        material[i] = 0.3f * (float) std::sin (0.013 * (double) i);

    alignas (16) static float table[rows][taps];
    for (int r = 0; r < rows; ++r)
        for (int m = 0; m < taps; ++m)
        {
            const auto x = (double) (m - 15) - (double) r / rows;
            table[r][m] = (float) (x == 0.0 ? 1.0 : std::sin (3.14159265 * x) / (3.14159265 * x));
        }

    double position[voices][layers];
    double step[voices];
    for (int v = 0; v < voices; ++v)
    {
        step[v] = std::pow (2.0, (v - 8) / 12.0);
        for (int l = 0; l < layers; ++l)
            position[v][l] = 1000.0 * l + 37.25 * v;
    }

    std::vector<float> out ((size_t) blockSize);

    for (auto _ : state)
    {
        for (int v = 0; v < voices; ++v)
            for (int l = 0; l < layers; ++l)
            {
                const float* base = material.data() + (size_t) l * loops * padded;
                auto& p = position[v][l];

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto whole = (int) p;
                    const float* row = table[(int) ((p - whole) * rows)];
                    __m128 window[taps / 4];

                    for (int j = 0; j < taps / 4; ++j)
                        window[j] = _mm_loadu_ps (base + whole + 4 * j);

                    for (int k = 1; k < loops; ++k)
                        for (int j = 0; j < taps / 4; ++j)
                            window[j] = _mm_add_ps (window[j], _mm_loadu_ps (base + (size_t) k * padded + whole + k * loopStride + 4 * j));

                    auto sum = _mm_setzero_ps();
                    for (int j = 0; j < taps / 4; ++j)
                        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (row + 4 * j), window[j]));

                    sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
                    sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
                    out[(size_t) i] += _mm_cvtss_f32 (sum);

                    p += step[v];
                    if (p >= loopLength)
                        p -= loopLength;
                }
            }

        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                       benchmark::Counter::kIsRate);
}

void stereo1x1 (benchmark::State& state) { renderCase (state, 1, 1); }
void stereo16x8 (benchmark::State& state) { renderCase (state, 16, 8); }
void full16x8Surround714 (benchmark::State& state)
{
    renderCase (state, 16, 8, juce::AudioChannelSet::create7point1point4(), Load::everything);
}
void fullBlur16x8Surround714 (benchmark::State& state)
{
    renderCase (state, 16, 8, juce::AudioChannelSet::create7point1point4(), Load::delays);
}
} // namespace

BENCHMARK (stereo1x1)->Name ("render/stereo_1x1");
BENCHMARK (stereo16x8)->Name ("render/stereo_16x8");
BENCHMARK (full16x8Surround714)->Name ("render/full_16x8_7.1.4");
BENCHMARK (fullBlur16x8Surround714)->Name ("render/full_blur_16x8_7.1.4");
BENCHMARK (bareSse2Read)->Name ("read/bare_sse2_16x8");

// JUCE lives for the run only: a static initialiser would be torn down after the statics its
// shutdown still uses, and the program would crash on the way out.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // The processors keep their settings in a folder of the run's own, not the user's, and
    // the run leaves nothing behind.
    const auto home = juce::File::createTempFile ("fellmoor-render-bench");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
