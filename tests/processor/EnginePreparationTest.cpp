/*
 * Checks what preparing, preparing again and releasing do to the processor's scratch buffers,
 * delay lines, level ramps and panner, and what its routing snapshot reports. A fixture owns one
 * processor for each test and lists the scratch buffers with the channel count each should have,
 * so that the tests can walk them in one loop. Apart from the snapshot test, they prepare the
 * processor and then read its state back through accessors; no audio is rendered. The last test
 * stands outside the fixture, because it needs a processor that accepts a layout without outputs.
 */
#include "engine/AllocationCounting.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/DelayOutputStage.h"
#include "support/TestSupport.h"
#include "processor/LayerBank.h"
#include "processor/BlockRender.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

namespace enginepreparationtest
{
using allocationcounting::allocationsDuring;

class EnginePreparation : public ::testing::Test
{
protected:
    /** Every scratch buffer with the shape preparation gives it. */
    struct Shape { const juce::AudioBuffer<float>* buffer; int channels; };
    // Collects pointers into the processor's own buffers, so a caller sees their present size and
    // not a copy. The order is fixed, which lets two lists be compared index by index. The channel
    // counts describe the prepared state and no longer match after a release.
    std::vector<Shape> shapes()
    {
        auto& s = processor.getBlockRender().getScratchBuffers();
        std::vector<Shape> all { { &s.captureInput, 12 }, { &s.captureOutput, 12 }, { &s.monitor, 1 } };
        for (int i = 0; i < 8; ++i)
        {
            all.push_back ({ &s.layerOutput[i], 12 });
            all.push_back ({ &s.layerMono[i], 1 });
            all.push_back ({ &s.layerRecordSource[i], 1 });
            all.push_back ({ &s.layerVoice[i], 12 });
        }
        for (auto& delay : s.delayWork)
            for (auto& b : delay)
                all.push_back ({ &b, 1 });
        return all;
    }

    // Members are built in this order and destroyed in reverse, so the user data folder is in
    // place before the processor's constructor runs and stays until its destructor is done.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
};

TEST_F (EnginePreparation, SizesEveryBufferLayerDelayAndReserve)
{
    processor.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.getPreparedBlockSize(), 256);
    EXPECT_EQ (processor.getSampleRateAsFloat(), 48000.0f);
    // For 256 samples this is 2304 + 2560 = 4864 bytes.
    EXPECT_EQ (processor.getBlockRender().getMidiReserveBytes(), 9 * 256 + 2560);
    EXPECT_EQ (processor.getBlockRender().getRenderOutputChannelCount(), 2);
    // The channel map narrows to one channel on preparation, although two channels are rendered.
    EXPECT_EQ (processor.getChannelMap().numChannels, 1);

    for (const auto& s : shapes())
    {
        // An assertion ends the test at the first wrong buffer instead of repeating the failure
        // for dozens of others.
        ASSERT_EQ (s.buffer->getNumChannels(), s.channels);
        ASSERT_EQ (s.buffer->getNumSamples(), 256);
    }
    // This reads JUCE's own cleared flag, which is lost as soon as a write pointer is taken, so
    // nothing may write to these buffers between preparation and this check.
    for (auto& delay : processor.getBlockRender().getScratchBuffers().delayWork)
        for (auto& b : delay)
            EXPECT_TRUE (b.hasBeenCleared());

    // Layer 1's capture-input lengths at 48 kHz, rounded from 53, 71, 97 and 131.
    const int expected[] = { 58, 77, 106, 143 };
    // The lengths scale with the sample rate: 53 * 48000 / 44100 = 57.7 becomes 58, while 71 gives
    // 77.3 and becomes 77.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (processor.getLayerBank().getRecordInputBuffers (0)[k].size, expected[k]);

    for (int d = 0; d < 4; ++d)
    {
        auto& line = processor.getDelayOutputStage().getDelayLine (d);
        EXPECT_EQ (line.getSampleRate(), 48000.0);
        EXPECT_EQ (line.getPreparedBlockSize(), 256);
        auto& ramp = processor.getDelayOutputStage().getOutputLevelRamp (d);
        // 2400 samples are 50 ms at 48 kHz. The ramp starts settled at its target, so there is no
        // fade-in after preparing.
        EXPECT_EQ (ramp.rampLengthSamples, 2400);
        EXPECT_EQ (ramp.currentValue, 1.0f);
        EXPECT_FALSE (ramp.isSmoothing());
        EXPECT_EQ (processor.getDelayOutputStage().getLimiterGain (d), 1.0f);
        // NaN is unequal to every number, so an equality test against the last level cannot find
        // the first real level unchanged.
        EXPECT_TRUE (std::isnan (processor.getDelayOutputStage().getChangeDetection().lastOutputLevel[d]));
        EXPECT_TRUE (processor.getDelayOutputStage().getChangeDetection().sendsSilent[d]);
    }
    // One-pole coefficient for a time constant of 2400 samples, about 0.000417.
    EXPECT_FLOAT_EQ (processor.getDelayOutputStage().getLimiterRelease(), (float) (1.0 - std::exp (-1.0 / 2400.0)));

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (processor.getLayerBank().getLayerSlot (i).getTrimRamp().length, 2400);
        // Compares addresses: both routes must lead to the same layer object, not to two equal
        // ones.
        EXPECT_EQ (processor.getLayer (i), &processor.getLayerBank().getLayerSlot (i).getLayer());
    }

    ASSERT_NE (processor.getSurroundScene().getPanner(), nullptr);
    EXPECT_EQ (processor.getSurroundScene().getPanner()->getSampleRate(), 48000.0);
    EXPECT_EQ (processor.getSurroundScene().getPanner()->getBlockSize(), 256);
}

TEST_F (EnginePreparation, PreparingAgainWithTheSameSizesKeepsTheStorage)
{
    processor.prepareToPlay (48000.0, 256);
    // Channel 0's address stands for the whole buffer; a reallocation would normally move it.
    std::vector<const float*> before;
    for (const auto& s : shapes())
        before.push_back (s.buffer->getReadPointer (0));
    auto* panner = processor.getSurroundScene().getPanner();

    processor.prepareToPlay (48000.0, 256);
    const auto after = shapes();
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ (after[i].buffer->getReadPointer (0), before[i]) << i;
    EXPECT_EQ (processor.getSurroundScene().getPanner(), panner);

    // A different block size must still get through: the storage is kept only while the sizes
    // match.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getBlockRender().getScratchBuffers().layerVoice[3].getNumSamples(), 512);
}

TEST_F (EnginePreparation, ReleaseEmptiesEveryScratchBuffer)
{
    processor.prepareToPlay (44100.0, 128);
    processor.releaseResources();

    EXPECT_FALSE (processor.isPrepared());
    EXPECT_FALSE (processor.getMidiInputs().isToolbarPlayActive());
    EXPECT_EQ (processor.getBlockRender().getMidiReserveBytes(), 0);
    // Only the buffer pointers are of use here, since the listed channel counts are those of the
    // prepared state.
    for (const auto& s : shapes())
    {
        ASSERT_EQ (s.buffer->getNumChannels(), 0);
        ASSERT_EQ (s.buffer->getNumSamples(), 0);
    }

    // The layout survives a release.
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().numChannels, 2);
}

TEST_F (EnginePreparation, EnsurePreparedPreparesOnlyOnce)
{
    // With no earlier preparation, 44.1 kHz and 512 samples are the defaults it falls back on.
    processor.ensurePrepared();
    EXPECT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.getPreparedSampleRate(), 44100.0);
    EXPECT_EQ (processor.getPreparedBlockSize(), 512);

    processor.prepareToPlay (96000.0, 64);
    // Now it must do nothing: running again with the defaults would replace 96 kHz and 64 samples.
    processor.ensurePrepared();
    EXPECT_EQ (processor.getPreparedSampleRate(), 96000.0);
    EXPECT_EQ (processor.getPreparedBlockSize(), 64);
}

TEST_F (EnginePreparation, TheDefaultSceneLinesUpLayersAndDelays)
{
    processor.prepareToPlay (48000.0, 256);
    const auto& live = processor.getSurroundScene().getPanner()->getLiveInputs (processor.getSurroundScene().getScene());

    ASSERT_EQ (live.activeInputCount, 12);

    // Inputs 0 to 7 are the layers (kind 1) and 8 to 11 the delays (kind 2), each with a key that
    // counts from 0 within its kind. Layers are spread evenly from -0.7 to 0.7, so input 3 sits at
    // 3 / 7 * 1.4 - 0.7 = -0.1; delays are 0.26 apart.
    struct Expected { int input; float x, y; uint8_t kind; int key; };
    const Expected cases[] = {
        { 0, -0.7f, -0.32f, 1, 0 },  { 7, 0.7f, -0.32f, 1, 7 },   { 3, 3.0f / 7.0f * 1.4f - 0.7f, -0.32f, 1, 3 },
        { 8, -0.39f, -0.6f, 2, 0 },  { 9, -0.13f, -0.6f, 2, 1 },  { 10, 0.13f, -0.6f, 2, 2 },
        { 11, 0.39f, -0.6f, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        // Only x gets a tolerance, because the evenly spread positions are computed and may differ
        // in the last bits.
        EXPECT_NEAR (live.inputs[c.input].x, c.x, 1.0e-6f);
        EXPECT_EQ (live.inputs[c.input].y, c.y);
        EXPECT_EQ (live.inputs[c.input].z, 0.0f);
        EXPECT_TRUE (live.inputs[c.input].enabled);
        EXPECT_EQ (live.sourceChannels[c.input], c.input);
        EXPECT_EQ (live.identities[c.input].kind, c.kind);
        EXPECT_EQ (live.identities[c.input].key, c.key);
    }
}

//==============================================================================
TEST_F (EnginePreparation, RoutingSnapshotFollowsSoloMuteAndPitch)
{
    // Takes the plain value and converts it to the 0 to 1 scale that the host call expects. A
    // failed assertion leaves only the lambda; the test itself goes on.
    auto set = [this] (const juce::String& id, float value)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    set ("solo_3", 1.0f);
    set ("mute_5", 1.0f);
    set ("level_3", 80.0f);
    // Halfway between two semitones on purpose: 2.5 must come out as 3.
    set ("transpose_2", 2.5f);
    set ("delay_b_mute", 1.0f);
    set ("delay_b_solo", 1.0f);
    for (int k = 0; k < 11; ++k)
        set ("spk_en_4_" + juce::String (k), 0.0f);

    // Ids count from 1 and the snapshot arrays from 0, so solo_3 shows up at index 2. The snapshot
    // is read here without any preparation.
    const auto s = processor.buildRoutingSnapshot();

    EXPECT_TRUE (s.anyLayerSoloed);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (s.layerGates[i].silenced, i != 2) << i;
    EXPECT_TRUE (s.layerGates[4].mute);
    EXPECT_FLOAT_EQ (s.layerGates[2].effectiveLevel, 0.8f);

    EXPECT_EQ (s.layerPitch[1].transpose, 3.0f);
    EXPECT_FLOAT_EQ (s.layerPitch[1].pitchRatio, std::pow (2.0f, 3.0f / 12.0f));
    EXPECT_FLOAT_EQ (processor.getLayerPitchRatio (1), std::pow (2.0f, 3.0f / 12.0f));
    // Index 8 is one past the last layer and yields the neutral ratio.
    EXPECT_EQ (processor.getLayerPitchRatio (8), 1.0f);

    EXPECT_TRUE (s.anyDelaySoloed);
    EXPECT_TRUE (s.delayPlacement[1].silenced); // mute and solo both on
    EXPECT_TRUE (s.delayPlacement[0].silenced); // another delay soloed

    // With its eleven speaker switches off, layer 4 has no speaker left in its mask; layer 1 was
    // not touched and keeps some.
    EXPECT_EQ (s.layerPlacement[3].speakerMask, 0);
    EXPECT_NE (s.layerPlacement[0].speakerMask, 0);
}
} // namespace

namespace enginepreparationtest
{
/** A host that offers no output bus at all. */
struct ProcessorWithoutOutput : CorvaneAudioProcessor
{
    // The base class refuses a disabled output, so without this override setBusesLayout would fail
    // and the fallback could not be reached.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

TEST (EnginePreparationWithoutOutput, AFirstPreparationFallsBackToStereo)
{
    testsupport::ScopedUserDataFolder home;
    ProcessorWithoutOutput processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::disabled());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // Confirms that there really is no output before preparing, so the stereo layout found below
    // can only come from the fallback.
    ASSERT_EQ (processor.getMainBusNumOutputChannels(), 0);

    processor.prepareToPlay (44100.0, 64);

    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().layoutType, (int) sablor::ChannelLayoutType::stereo);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().numChannels, 2);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentOutputChannelCount(), 2);
    EXPECT_FALSE (processor.shouldOfferOutputLayoutChoice());
}
} // namespace
