// Layer material made at one sample rate and loaded at another, through every path that reads
// layer records: layer files, the host state and (through the same reader) presets.

#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "engine/BlurLayerTesting.h"
#include "processor/ProcessorStateStore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double toneHz = 300.0;
constexpr int layerIndex = 2;

double tone (double seconds, int node)
{
    return std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * seconds + node);
}

/** Fills an empty layer's loops (multiplier 4, the longest) with a 300 Hz sine per node. */
void fillWithTone (sablor::BlurLayer& layer, double rate)
{
    layer.setLengthMultiplier (4.0f);
    blurtest::fillLoops (layer, [rate] (int k, int i, int) { return (float) tone (i / rate, k); });
}

/** Expects every loop to last as long as the stored one and to hold the same tone. */
void expectWholeTone (const sablor::BlurLayer& layer, const std::vector<int>& storedLengths, double storedRate,
                      double rate)
{
    ASSERT_TRUE (layer.hasContent (0));

    for (int k = 0; k < sablor::numBlurNodes; ++k)
    {
        SCOPED_TRACE (testing::Message() << "node " << k);
        const auto loop = blurtest::loopSamples (layer, k);
        const auto stored = (double) storedLengths[(size_t) k];
        EXPECT_NEAR ((double) loop.size() / rate, stored / storedRate, 3.0 / rate);

        // Sample j is the stored loop at j x stored / new length.
        for (size_t j = 0; j < loop.size(); j += 7)
        {
            const auto storedIndex = (double) j * stored / (double) loop.size();

            if (storedIndex <= stored - 1)
                ASSERT_NEAR (loop[j], tone (storedIndex / storedRate, k), 1.0e-3) << "sample " << j;
        }
    }
}

class LayerSampleRate : public ::testing::Test
{
protected:
    LayerSampleRate()
    {
        for (auto* p : { &source, &target })
            p->getStateStore().setShiftKeyReader ([] { return false; });
    }

    ~LayerSampleRate() override
    {
        source.releaseResources();
        target.releaseResources();
    }

    /** The source processor, prepared at a rate, with a layer full of tone. */
    std::vector<int> recordAt (double rate)
    {
        source.prepareToPlay (rate, 256);
        fillWithTone (*source.getLayer (layerIndex), rate);
        source.setLayerHasContent (layerIndex, true);
        return blurtest::nodeLengths (*source.getLayer (layerIndex));
    }

    juce::MemoryBlock stateOfSource()
    {
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }

    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    CorvaneAudioProcessor source, target;
};
} // namespace

TEST_F (LayerSampleRate, HostStateReadAfterPreparingIsResampledToTheCurrentRate)
{
    for (const auto [stored, current] : { std::pair { 96000.0, 48000.0 }, std::pair { 44100.0, 48000.0 },
                                          std::pair { 48000.0, 44100.0 } })
    {
        SCOPED_TRACE (testing::Message() << stored << " Hz to " << current << " Hz");
        const auto lengths = recordAt (stored);
        const auto state = stateOfSource();

        target.prepareToPlay (current, 256);
        target.setStateInformation (state.getData(), (int) state.getSize());
        expectWholeTone (*target.getLayer (layerIndex), lengths, stored, current);

        source.releaseResources();
        target.releaseResources();
        source.getLayer (layerIndex)->clear();
    }
}

TEST_F (LayerSampleRate, HostStateReadBeforePreparingIsConvertedOnceWhenPrepared)
{
    const auto lengths = recordAt (96000.0);
    const auto state = stateOfSource();

    // Hosts commonly restore a session before they prepare the plug-in.
    target.setStateInformation (state.getData(), (int) state.getSize());
    target.prepareToPlay (48000.0, 256);
    expectWholeTone (*target.getLayer (layerIndex), lengths, 96000.0, 48000.0);

    // At the session's own rate the material comes back sample for sample.
    CorvaneAudioProcessor same;
    same.getStateStore().setShiftKeyReader ([] { return false; });
    same.setStateInformation (state.getData(), (int) state.getSize());
    same.prepareToPlay (96000.0, 256);

    for (int k = 0; k < sablor::numBlurNodes; ++k)
        EXPECT_EQ (blurtest::loopSamples (*same.getLayer (layerIndex), k),
                   blurtest::loopSamples (*source.getLayer (layerIndex), k)) << k;

    same.releaseResources();
}

TEST_F (LayerSampleRate, LayerFilesFromAnotherRateLoadWhole)
{
    const auto lengths = recordAt (96000.0);
    const auto file = folder["tone.cvl"];
    ASSERT_TRUE (source.saveLayerFile (layerIndex, file, true).ok);

    target.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (target.loadLayerFile (5, file).ok);
    expectWholeTone (*target.getLayer (5), lengths, 96000.0, 48000.0);

    // A copy stays at the rate both layers run at.
    target.copyLayer (5, 6);
    for (int k = 0; k < sablor::numBlurNodes; ++k)
        EXPECT_EQ (blurtest::loopSamples (*target.getLayer (6), k), blurtest::loopSamples (*target.getLayer (5), k)) << k;
}
