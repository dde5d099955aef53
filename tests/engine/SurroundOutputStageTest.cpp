/*
 * Tests the surround output stage from single buffers up to the metered output. In a block, layer
 * sources are prepared first and the monitor after them, then a mix snapshot is built from routing
 * and activity flags, applied to the panner scene, and rendered onto the speakers. Master gain and
 * metering come last. StageRig runs the middle part of that path and sets sources and flags
 * directly, so rendering can be checked without the preparing functions. Sources are numbered
 * through: layers are inputs 0 to 7 and delays are inputs 8 to 11.
 */
#include "engine/SurroundOutputStage.h"

#include "AllocationCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace sablor;

namespace surroundoutputstagetest
{
constexpr int blockSize = 64;

// With a value of 0 nothing is written after clear(), so the buffer keeps its cleared flag. Any
// other value goes through setSample, which drops the flag.
juce::AudioBuffer<float> mono (float value = 0.0f)
{
    juce::AudioBuffer<float> b (1, blockSize);
    b.clear();
    if (value != 0.0f)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (0, i, value);
    return b;
}

/** The output stage's buffers and a panner on one layout, with the default scene: every
    input enabled at the origin, so the block's base positions alone place the sources. */
struct StageRig
{
    explicit StageRig (ChannelLayoutType type, int outputChannels = 12)
        : output (outputChannels, blockSize)
    {
        panner.setSampleRateAndBlockSize (48000.0, blockSize);
        panner.setChannelLayout (makeChannelLayoutInfo (type));
        panner.resetScene (scene, 0);
        panner.setActiveInputCount (scene, maxPannerInputs);
        for (int i = 0; i < maxPannerInputs; ++i)
        {
            // Input i reads source i, which ties the panner's inputs to the numbering of layers
            // and delays.
            panner.setInputChannel (scene, i, i);
            panner.setInputPosition (scene, i, 0.0f, 0.0f, 0.0f);
            panner.setInputEnabled (scene, i, true);
        }
        panner.commitInputs (scene);

        for (int i = 0; i < numSurroundLayers; ++i)
        {
            layers[i] = mono();
            // These pointers lead to members of this same object, so a copied or moved rig would
            // still point at the old one. layerPointers and set.outputs share the same buffers.
            layerPointers[i] = &layers[i];
            set.outputs[i] = &layers[i];
        }
        for (int d = 0; d < numSurroundDelays; ++d)
        {
            delays[d] = mono();
            delayPointers[d] = &delays[d];
        }
        monitor = mono();
        set.monitor = &monitor;
        output.clear();
    }

    // Replaces the contents of the layer's buffer object, so the pointers taken in the constructor
    // stay valid. A value of 0 also switches the layer's flags off.
    void play (int layer, float value)
    {
        layers[layer] = mono (value);
        set.active[layer] = set.activeCopy[layer] = value != 0.0f;
    }

    /** A few blocks of the stage as the processor runs it: zero, snapshot, render. */
    SurroundMixSnapshot run (int blocks = 100)
    {
        // The default of 100 blocks of 64 samples is 6400 samples, about 0.13 s at 48 kHz, before
        // last() reads the end of the final block.
        SurroundMixSnapshot snapshot;
        for (int b = 0; b < blocks; ++b)
        {
            // The stage leaves the output alone when no source plays, so without this the previous
            // block's samples would remain.
            output.clear();
            // The order matters: the snapshot reads the current flags, the scene takes over the
            // snapshot, and only then does rendering use that scene.
            snapshot = buildSurroundMixSnapshot (routing, set, delayActive);
            applySurroundMixSnapshot (panner, scene, snapshot);
            renderSurroundOutput (panner, scene, set, layerPointers, delayPointers, delayActive, monitorGains,
                                  output.getArrayOfWritePointers(), output.getNumChannels(), blockSize);
        }
        return snapshot;
    }

    // Reads the newest sample, the one furthest from the start of the run.
    float last (int channel) const { return output.getSample (channel, blockSize - 1); }

    SurroundPanner panner;
    SurroundPannerScene scene;
    RoutingSnapshot routing;
    LayerSourceSet set;
    juce::AudioBuffer<float> layers[numSurroundLayers], delays[numSurroundDelays], monitor, output;
    juce::AudioBuffer<float>* layerPointers[numSurroundLayers] {};
    juce::AudioBuffer<float>* delayPointers[numSurroundDelays] {};
    bool delayActive[numSurroundDelays] {};
    float monitorGains[numSurroundLayers] { 1, 1, 1, 1, 1, 1, 1, 1 };
};

// Sets the source's own position and its mask and leaves x, y and z of the record alone. Mask bits
// count speakers without the LFE: in 5.1 the right surround is channel 5 but bit 4, or 0x10.
void placeLayer (RoutingSnapshot& routing, int layer, float x, float y, float z, uint16_t mask)
{
    auto& p = routing.layerPlacement[layer];
    p.channelX = x;
    p.channelY = y;
    p.channelZ = z;
    p.speakerMask = mask;
    p.extentX = p.extentY = p.extentZ = 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Buffer helpers

TEST (SurroundOutputBuffers, ClearSignalAndDownmix)
{
    clearSamples (nullptr, 10); // no crash
    // A buffer without channels must count as silent, and clearing it must not reach for a
    // channel.
    juce::AudioBuffer<float> none;
    clearSamples (&none, 10);
    EXPECT_FALSE (hasSignal (&none, 10));
    EXPECT_FALSE (hasSignal (nullptr, 10));

    auto b = mono (0.5f);
    EXPECT_TRUE (hasSignal (&b, blockSize));
    // A count of zero looks at no samples, so even a full buffer has no signal.
    EXPECT_FALSE (hasSignal (&b, 0));
    clearSamples (&b, 10);
    EXPECT_EQ (b.getSample (0, 9), 0.0f);
    EXPECT_EQ (b.getSample (0, 10), 0.5f);
    // Clearing only a part must not mark the whole buffer as cleared, or the samples still at 0.5
    // would be taken for silence.
    EXPECT_FALSE (b.hasBeenCleared());
    EXPECT_FALSE (hasSignal (&b, 10));
    // Sample 10 is the first one left at 0.5: ten samples look silent, eleven do not.
    EXPECT_TRUE (hasSignal (&b, 11));
    // A count beyond the length is limited to the buffer, and as that covers all of it the cleared
    // flag is set.
    clearSamples (&b, blockSize * 2);
    EXPECT_TRUE (b.hasBeenCleared());

    auto nan = mono();
    // A NaN fails ordinary comparisons, so a test such as "greater than zero" would miss it. It
    // has to count as signal.
    nan.setSample (0, 3, std::nanf (""));
    EXPECT_TRUE (hasSignal (&nan, blockSize));

    // Twelve channels of 1.0 average to 1.0; a longer source than target stays in bounds.
    juce::AudioBuffer<float> twelve (12, blockSize * 2);
    for (int ch = 0; ch < 12; ++ch)
        juce::FloatVectorOperations::fill (twelve.getWritePointer (ch), 1.0f, blockSize * 2);
    auto target = mono (7.0f);
    // Asks for 256 samples from a source of 128 into a target of 64, so the shortest length has to
    // win.
    downmixToMono (twelve, blockSize * 4, target);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (target.getSample (0, i), 1.0f);

    juce::AudioBuffer<float> one (1, blockSize);
    juce::FloatVectorOperations::fill (one.getWritePointer (0), 0.25f, blockSize);
    downmixToMono (one, blockSize, target);
    EXPECT_FLOAT_EQ (target.getSample (0, 0), 0.25f); // a single channel is not divided
}

TEST (SurroundOutputBuffers, SplitToTargetsDownmixesForOneAndCopiesChannelsForSeveral)
{
    juce::AudioBuffer<float> input (2, blockSize);
    juce::FloatVectorOperations::fill (input.getWritePointer (0), 1.0f, blockSize);
    juce::FloatVectorOperations::fill (input.getWritePointer (1), 3.0f, blockSize);

    juce::AudioBuffer<float> t[numSurroundLayers];
    juce::AudioBuffer<float>* targets[numSurroundLayers];
    for (int i = 0; i < numSurroundLayers; ++i)
    {
        // The start value of 9 makes untouched targets visible, because both cleared and written
        // ones differ from it.
        t[i] = mono (9.0f);
        targets[i] = &t[i];
    }

    bool one[numSurroundLayers] { false, false, true };
    // One selected target gets the mean of the input channels, (1 + 3) / 2 = 2.
    splitToTargets (input, one, blockSize, targets);
    EXPECT_FLOAT_EQ (t[2].getSample (0, 5), 2.0f);
    EXPECT_EQ (t[0].getSample (0, 5), 0.0f); // unselected targets are cleared

    bool several[numSurroundLayers] { true, false, true, false };
    // With several targets each takes the channel of its own number. Target 2 therefore does not
    // receive channel 1 as the next one in line, which would give 3. It finds no channel and is
    // cleared.
    splitToTargets (input, several, blockSize, targets);
    EXPECT_FLOAT_EQ (t[0].getSample (0, 5), 1.0f);
    EXPECT_EQ (t[2].getSample (0, 5), 0.0f); // the input has no channel 2
}

// ---------------------------------------------------------------------------------------------
// Layer and monitor sources

TEST (LayerSources, SelectorGainAndActivity)
{
    juce::AudioBuffer<float> a[numSurroundLayers], b[numSurroundLayers], out[numSurroundLayers];
    juce::AudioBuffer<float>*setA[numSurroundLayers], *setB[numSurroundLayers];
    LayerSourceSet set;
    auto monitor = mono (1.0f);
    set.monitor = &monitor;
    // The monitor starts switched on so that the reset below can be seen.
    set.monitorSignal = true;
    set.monitorLayer = 2;
    set.monitorMode = 1;

    for (int i = 0; i < numSurroundLayers; ++i)
    {
        a[i] = mono (2.0f);
        b[i] = mono (3.0f);
        out[i] = mono (5.0f);
        setA[i] = &a[i];
        setB[i] = &b[i];
        set.outputs[i] = &out[i];
    }
    b[4] = mono(); // silent voice buffer
    setB[5] = nullptr;

    const bool selectors[numSurroundLayers] { true, false, false, false, false, false, false, false };
    // Layers 2, 3 and 6 fail through their gain: zero, negative and NaN. Layers 4 and 5 have a
    // gain of 1 but a silent or absent input.
    const float gains[numSurroundLayers] { 0.5f, 0.5f, 0.0f, -1.0f, 1.0f, 1.0f, std::nanf (""), 1.0f };
    prepareLayerSources (blockSize, selectors, gains, setA, setB, set);

    EXPECT_FLOAT_EQ (out[0].getSample (0, 7), 1.0f); // set A, 2 x 0.5
    EXPECT_FLOAT_EQ (out[1].getSample (0, 7), 1.5f); // set B, 3 x 0.5
    EXPECT_TRUE (set.active[0] && set.activeCopy[0] && set.active[1] && set.active[7]);

    // A layer whose level is 0 (or not a number) produces no source.
    for (int i : { 2, 3, 4, 5, 6 })
    {
        EXPECT_FALSE (set.active[i]) << i;
        EXPECT_EQ (out[i].getSample (0, 7), 0.0f) << i;
    }

    // Preparing the layers also resets the monitor, so the monitor has to be prepared after the
    // layers in each block. In the other order its signal would be lost.
    EXPECT_FALSE (set.monitorSignal);
    EXPECT_EQ (set.monitorLayer, -1);
    EXPECT_EQ (set.monitorMode, 0);
    EXPECT_EQ (monitor.getSample (0, 0), 0.0f);
}

// The one-pass alternative gives the same samples and flags, NaN and short inputs included.
TEST (LayerSources, OnePassAlternativeMatchesTheStageBitForBit)
{
    // Each function gets its own buffers and flags, so neither can see what the other has written.
    struct Set
    {
        juce::AudioBuffer<float> a[numSurroundLayers], b[numSurroundLayers], out[numSurroundLayers];
        juce::AudioBuffer<float>*setA[numSurroundLayers] {}, *setB[numSurroundLayers] {};
        juce::AudioBuffer<float> monitor;
        LayerSourceSet set;
    };

    const auto fill = [] (Set& s)
    {
        for (int i = 0; i < numSurroundLayers; ++i)
        {
            s.a[i] = mono();
            // Layer 6 has an input of only 32 samples, which tests what happens to the rest of a
            // 64-sample output.
            s.b[i].setSize (1, i == 6 ? blockSize / 2 : blockSize);
            s.b[i].clear();
            for (int k = 0; k < s.b[i].getNumSamples(); ++k)
            {
                s.a[i].setSample (0, k, std::sin (0.1f * (float) (k + i)));
                s.b[i].setSample (0, k, std::cos (0.07f * (float) (k * (i + 1))));
            }
            s.out[i] = mono (4.0f);
            s.setA[i] = &s.a[i];
            s.setB[i] = &s.b[i];
            s.set.outputs[i] = &s.out[i];
        }
        s.b[2].setSample (0, 5, std::nanf (""));
        s.b[3] = mono(); // silent
        // A negative zero equals zero, so the layer must stay inactive, although its bits are not
        // all zero.
        s.b[3].setSample (0, 9, -0.0f);
        s.setB[4] = nullptr;
        // Layer 7 has no output buffer, so both functions have to cope with a null target.
        s.set.outputs[7] = nullptr;
        s.monitor = mono (1.0f);
        s.set.monitor = &s.monitor;
    };

    // Layers 0 and 5 read the first set and the others the second. Layer 5 has a gain of 0, so a
    // selected source is silenced as well.
    const bool selectors[numSurroundLayers] { true, false, false, false, false, true, false, false };
    const float gains[numSurroundLayers] { 0.5f, 1.0f, 0.7f, 1.0f, 1.0f, 0.0f, 1.3f, 1.0f };

    Set stage, alternative;
    fill (stage);
    fill (alternative);
    prepareLayerSources (blockSize, selectors, gains, stage.setA, stage.setB, stage.set);
    prepareLayerSourcesInOnePass (blockSize, selectors, gains, alternative.setA, alternative.setB, alternative.set);

    for (int i = 0; i < numSurroundLayers; ++i)
    {
        // Bytes are compared because a NaN is unequal to itself under ==, while == would also hide
        // a difference between 0 and -0.
        EXPECT_EQ (std::memcmp (stage.out[i].getReadPointer (0), alternative.out[i].getReadPointer (0),
                                sizeof (float) * blockSize),
                   0)
            << i;
        EXPECT_EQ (stage.set.active[i], alternative.set.active[i]) << i;
        EXPECT_EQ (stage.set.activeCopy[i], alternative.set.activeCopy[i]) << i;
    }
    EXPECT_TRUE (alternative.set.active[2]) << "a NaN counts as signal";
    EXPECT_FALSE (alternative.set.active[3]);
    EXPECT_EQ (alternative.monitor.getSample (0, 0), 0.0f);
    EXPECT_EQ (alternative.set.monitorMode, 0);
}

TEST (LayerSources, MonitorNeedsAValidLayerAndSignal)
{
    juce::AudioBuffer<float> input (2, blockSize);
    juce::FloatVectorOperations::fill (input.getWritePointer (0), 0.5f, blockSize);
    // Only one of two channels carries signal, so the downmix gives (0.5 + 0) / 2 = 0.25.
    input.clear (1, 0, blockSize);
    auto monitor = mono();
    LayerSourceSet set;
    set.monitor = &monitor;

    prepareMonitorSource (&input, true, 3, blockSize, set);
    EXPECT_TRUE (set.monitorSignal);
    EXPECT_EQ (set.monitorLayer, 3);
    EXPECT_EQ (set.monitorMode, 1);
    EXPECT_FLOAT_EQ (monitor.getSample (0, 1), 0.25f);

    struct Case
    {
        bool enabled;
        int layer;
        bool silent;
    };
    // The same set is used again after a successful call, so each refused call must leave no
    // earlier monitor state behind. Layer 8 is one past the last valid index.
    for (const auto& c : { Case { false, 3, false }, Case { true, 8, false }, Case { true, -1, false },
                           Case { true, 3, true } })
    {
        juce::AudioBuffer<float> in (1, blockSize);
        in.clear();
        if (! c.silent)
            juce::FloatVectorOperations::fill (in.getWritePointer (0), 0.5f, blockSize);
        prepareMonitorSource (&in, c.enabled, c.layer, blockSize, set);
        EXPECT_FALSE (set.monitorSignal) << c.layer;
        EXPECT_EQ (set.monitorLayer, -1);
        EXPECT_EQ (monitor.getSample (0, 1), 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Mix snapshot

TEST (SurroundMixSnapshot, NothingPlayingGivesDefaultsAndMaskZero)
{
    RoutingSnapshot routing;
    // Layer 0 has a position and a full mask but is not active, so neither may reach the snapshot.
    routing.layerPlacement[0].x = 0.4f;
    routing.layerPlacement[0].speakerMask = 0x7FF;
    LayerSourceSet set;
    const bool delays[numSurroundDelays] {};
    const auto s = buildSurroundMixSnapshot (routing, set, delays);

    EXPECT_EQ (s.offsetX, 0.0f);
    EXPECT_EQ (s.extentX, 1.0f);
    EXPECT_EQ (s.extentZ, 1.0f);
    EXPECT_EQ (s.speakerMask, 0);
    for (const auto& source : s.sources)
        EXPECT_EQ (source.gain, 0.0f);
}

TEST (SurroundMixSnapshot, FocusMaskAndGains)
{
    RoutingSnapshot routing;
    // Every record gets its own values, so a result shows which record it came from: layer i has x
    // at 0.1 x i and only mask bit i.
    for (int i = 0; i < numSurroundLayers; ++i)
    {
        routing.layerPlacement[i].x = 0.1f * (float) i;
        routing.layerPlacement[i].extentY = 0.5f + 0.01f * (float) i;
        routing.layerPlacement[i].channelX = -0.5f;
        routing.layerPlacement[i].speakerMask = (uint16_t) (1u << i);
    }
    for (int d = 0; d < numSurroundDelays; ++d)
    {
        routing.delayPlacement[d].x = -0.2f * (float) (d + 1);
        routing.delayPlacement[d].extentZ = 0.25f;
        routing.delayPlacement[d].channelY = 0.75f;
        // The delays' bits follow those of the eight layers, from 0x100 for the first to 0x800 for
        // the fourth.
        routing.delayPlacement[d].speakerMask = (uint16_t) (0x100u << d);
    }

    // Only delay b sounds: offset and extent come from its record.
    {
        LayerSourceSet set;
        const bool delays[numSurroundDelays] { false, true, false, false };
        const auto s = buildSurroundMixSnapshot (routing, set, delays);
        // The second delay has x at -0.2 x 2 = -0.4. It is source 8 + 1 = 9, and its mask is 0x100
        // shifted by one, 0x200.
        EXPECT_FLOAT_EQ (s.offsetX, -0.4f);
        EXPECT_FLOAT_EQ (s.extentZ, 0.25f);
        EXPECT_EQ (s.sources[9].gain, 1.0f);
        EXPECT_FLOAT_EQ (s.sources[9].y, 0.75f);
        EXPECT_EQ (s.speakerMask, 0x200);
    }

    // Layers 1 and 5 play: the lowest active layer is the focus; both masks count.
    {
        LayerSourceSet set;
        set.active[1] = set.active[5] = true;
        // A delay sounds as well. It adds its bit to the mask, but an active layer comes before it
        // as the focus.
        const bool delays[numSurroundDelays] { true, false, false, false };
        const auto s = buildSurroundMixSnapshot (routing, set, delays);
        EXPECT_FLOAT_EQ (s.offsetX, 0.1f);
        EXPECT_FLOAT_EQ (s.extentY, 0.51f);
        EXPECT_EQ (s.sources[1].gain, 1.0f);
        EXPECT_EQ (s.sources[5].gain, 1.0f);
        EXPECT_EQ (s.sources[0].gain, 0.0f);
        EXPECT_FLOAT_EQ (s.sources[5].x, -0.5f);
        // The combined mask is the union of all sounding sources, 0x122 here.
        EXPECT_EQ (s.speakerMask, 0x2 | 0x20 | 0x100);
        // Each source keeps its own speakers within that mask.
        EXPECT_EQ (s.sources[1].speakerMask, 0x2);
        EXPECT_EQ (s.sources[5].speakerMask, 0x20);
        EXPECT_EQ (s.sources[8].speakerMask, 0x100);
    }

    // Monitoring layer 3 while 1 and 5 play: all three get gain 1, only layer 3's mask and
    // the delays' count, and the focus is layer 3.
    {
        LayerSourceSet set;
        set.active[1] = set.active[5] = true;
        set.monitorSignal = true;
        set.monitorLayer = 3;
        set.monitorMode = 1;
        const bool delays[numSurroundDelays] { false, false, false, true };
        const auto s = buildSurroundMixSnapshot (routing, set, delays);
        EXPECT_FLOAT_EQ (s.offsetX, 0.3f);
        EXPECT_EQ (s.sources[1].gain, 1.0f);
        EXPECT_EQ (s.sources[3].gain, 1.0f);
        EXPECT_EQ (s.sources[5].gain, 1.0f);
        // 0x8 belongs to layer 3 and 0x800 to the fourth delay. The bits of layers 1 and 5 are
        // absent although both still have gain 1.
        EXPECT_EQ (s.speakerMask, 0x8 | 0x800);
    }

    // Monitoring mode without a signal has no focus layer and no fallback to other layers.
    {
        LayerSourceSet set;
        set.active[2] = true;
        set.monitorMode = 1;
        const bool delays[numSurroundDelays] {};
        const auto s = buildSurroundMixSnapshot (routing, set, delays);
        EXPECT_EQ (s.offsetX, 0.0f);
        EXPECT_EQ (s.extentY, 1.0f);
        EXPECT_EQ (s.speakerMask, 0);
        // The playing layer keeps its gain even though the combined mask is empty, so the two
        // values must not be derived from each other.
        EXPECT_EQ (s.sources[2].gain, 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering onto the speakers

TEST (SurroundOutputRender, LayerOnASpeakerIsLoudestThereAndLfeSilent)
{
    const auto info = makeChannelLayoutInfo (ChannelLayoutType::surround51);
    // Eight outputs for a layout of six channels leave channels 6 and 7 without a speaker.
    StageRig rig (ChannelLayoutType::surround51, 8);

    // Index 3 is left out because it is the LFE, which gets no panned signal and is checked for
    // exact silence below.
    for (int speaker : { 0, 1, 2, 4, 5 })
    {
        // 0x1F allows all five speakers, so the position alone must bring the full 0.5 to one of
        // them and almost nothing to the rest.
        placeLayer (rig.routing, 0, info.speakers[speaker].x, info.speakers[speaker].y, info.speakers[speaker].z, 0x1F);
        rig.play (0, 0.5f);
        rig.output.setSample (6, 0, 9.0f); // beyond the layout: zeroed
        rig.run();

        EXPECT_NEAR (rig.last (speaker), 0.5f, 1.0e-3f) << speaker;
        for (int ch = 0; ch < 8; ++ch)
            if (ch != speaker)
                EXPECT_NEAR (rig.last (ch), 0.0f, 1.0e-3f) << speaker << " on " << ch;
        EXPECT_EQ (rig.last (info.lfeIndex), 0.0f);
        EXPECT_EQ (rig.output.getSample (6, 0), 0.0f);
    }
}

TEST (SurroundOutputRender, NoSourceKeepsTheOutputAndMaskZeroAddsNothing)
{
    StageRig rig (ChannelLayoutType::stereo, 2);

    // Nothing plays and no monitor: the stage leaves the output as it was.
    rig.output.setSample (0, 3, 0.25f);
    // Rendered directly because run() clears the output first, and the sample written above would
    // be gone for that reason alone.
    renderSurroundOutput (rig.panner, rig.scene, rig.set, rig.layerPointers, rig.delayPointers, rig.delayActive,
                          rig.monitorGains, rig.output.getArrayOfWritePointers(), 2, blockSize);
    EXPECT_EQ (rig.output.getSample (0, 3), 0.25f);

    // A playing layer whose speakers are all disabled adds nothing.
    placeLayer (rig.routing, 4, 0.0f, 1.0f, 0.0f, 0);
    // The layer is active at full level, so the silence below can only come from its empty mask.
    rig.play (4, 1.0f);
    rig.run();
    EXPECT_EQ (rig.output.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_EQ (rig.output.getMagnitude (1, 0, blockSize), 0.0f);
}

// Another source enabling a speaker never puts a source there that disabled it.
TEST (SurroundOutputRender, EachSourceSoundsOnlyOnItsOwnSpeakers)
{
    // 5.1 mask bits: L, R, C, LS, RS (channels 0, 1, 2, 4, 5).
    StageRig rig (ChannelLayoutType::surround51, 6);
    placeLayer (rig.routing, 0, 0.0f, 0.0f, 0.0f, 0x1);  // L only
    placeLayer (rig.routing, 1, 0.0f, 0.0f, 0.0f, 0x0);  // every speaker off
    placeLayer (rig.routing, 2, 0.0f, 0.0f, 0.0f, 0x1F); // all
    auto& delay = rig.routing.delayPlacement[0];
    delay.speakerMask = 0x10; // RS only
    delay.extentX = delay.extentY = delay.extentZ = 1.0f;
    rig.delays[0] = mono (0.25f);
    rig.delayActive[0] = true;

    rig.play (0, 0.5f);
    rig.play (1, 1.0f);
    // Layer 0 may use only the left speaker and must bring its whole 0.5 there, though it sits in
    // the centre. Layer 1 is the loudest source and must not be heard through the speakers that
    // the others enable.
    rig.run();
    EXPECT_NEAR (rig.last (0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (rig.last (5), 0.25f, 1.0e-6f);
    for (int ch : { 1, 2, 3, 4 })
        EXPECT_EQ (rig.last (ch), 0.0f) << ch;

    // Layer 3 spreads over all five speakers; the other sources stay where they were.
    rig.play (2, 0.125f);
    rig.run();
    // A second rig playing only layer 2 supplies the expected values, so the test needs no
    // knowledge of the panner's exact gains. Sources add up, so the left channel must be 0.5 plus
    // what this rig has there.
    StageRig alone (ChannelLayoutType::surround51, 6);
    placeLayer (alone.routing, 2, 0.0f, 0.0f, 0.0f, 0x1F);
    alone.play (2, 0.125f);
    alone.run();
    EXPECT_NEAR (rig.last (0), 0.5f + alone.last (0), 1.0e-6f);
    EXPECT_NEAR (rig.last (5), 0.25f + alone.last (5), 1.0e-6f);
    for (int ch : { 1, 2, 4 })
        EXPECT_NEAR (rig.last (ch), alone.last (ch), 1.0e-6f) << ch;
    // Makes sure the reference is not silent, as the comparisons above would prove little against
    // zeros.
    EXPECT_GT (alone.last (1), 0.0f);
}

TEST (SurroundOutputRender, DelaysPlayAsInputsEightToEleven)
{
    StageRig rig (ChannelLayoutType::stereo, 2);
    const auto info = makeChannelLayoutInfo (ChannelLayoutType::stereo);
    // The third delay is input 8 + 2 = 10. It is placed on speaker 1, so only the second channel
    // may sound.
    auto& p = rig.routing.delayPlacement[2];
    p.channelX = info.speakers[1].x;
    p.channelY = info.speakers[1].y;
    p.speakerMask = 0x3;
    p.extentX = p.extentY = p.extentZ = 1.0f;
    rig.delays[2] = mono (0.5f);
    rig.delayActive[2] = true;
    rig.run();
    EXPECT_NEAR (rig.last (1), 0.5f, 1.0e-3f);
    EXPECT_NEAR (rig.last (0), 0.0f, 1.0e-3f);

    // An inaudible delay is not an input, however loud its buffer.
    rig.delayActive[2] = false;
    // The buffer still holds 0.5. Only the flag has changed, and it alone must silence the delay.
    rig.run (40);
    EXPECT_NEAR (rig.last (1), 0.0f, 1.0e-6f);
}

TEST (SurroundOutputRender, ReplacingMonitorStandsForItsLayerOnly)
{
    StageRig rig (ChannelLayoutType::stereo, 2);
    const auto info = makeChannelLayoutInfo (ChannelLayoutType::stereo);
    placeLayer (rig.routing, 1, info.speakers[0].x, info.speakers[0].y, 0.0f, 0x3); // plays, but is replaced
    placeLayer (rig.routing, 3, info.speakers[1].x, info.speakers[1].y, 0.0f, 0x3);
    rig.play (1, 1.0f);
    rig.monitor = mono (0.25f);
    rig.set.monitorSignal = true;
    rig.set.monitorLayer = 3;
    // Mode 1 puts the monitor in the place of the layers. Layer 1 is still active and the snapshot
    // gives it gain 1, so its silence has to come from the rendering step.
    rig.set.monitorMode = 1;
    rig.run();

    // The monitor sounds at the position of layer 3, the right speaker, though that layer itself
    // is not playing.
    EXPECT_NEAR (rig.last (1), 0.25f, 1.0e-3f);
    EXPECT_NEAR (rig.last (0), 0.0f, 1.0e-3f); // layer 1's own source is not rendered
}

TEST (SurroundOutputRender, SpreadingMonitorAddsEquallyToTheDrivenChannels)
{
    StageRig rig (ChannelLayoutType::stereo, 3);
    rig.monitor = mono (1.0f);
    rig.set.monitorSignal = true;
    rig.set.monitorLayer = 2;
    // In mode 2 the monitor is not panned, so this test applies no snapshot before it renders.
    rig.set.monitorMode = 2;
    rig.monitorGains[2] = 0.5f;
    // The third output has no speaker in a stereo layout. Old contents there must be replaced by
    // silence.
    rig.output.setSample (2, 0, 4.0f);
    renderSurroundOutput (rig.panner, rig.scene, rig.set, rig.layerPointers, rig.delayPointers, rig.delayActive,
                          rig.monitorGains, rig.output.getArrayOfWritePointers(), 3, blockSize);

    // The layer's gain of 0.5 is divided by the square root of the two driven channels, about
    // 0.354 each. The summed power then stays at 0.5 squared: 2 x 0.125 = 0.25.
    EXPECT_NEAR (rig.output.getSample (0, 10), 0.5f / 1.4142135f, 1.0e-6f);
    EXPECT_NEAR (rig.output.getSample (1, 10), 0.5f / 1.4142135f, 1.0e-6f);
    EXPECT_EQ (rig.output.getSample (2, 0), 0.0f); // not a speaker of the layout
}

TEST (SurroundOutputRender, FewerOutputsThanTheLayoutWritesOnlyThoseChannels)
{
    const auto info = makeChannelLayoutInfo (ChannelLayoutType::surround714);
    // The layout has twelve channels but only four output pointers are passed on, so the channel
    // count has to limit every write. 0x7FF covers the eleven speakers other than the LFE.
    StageRig rig (ChannelLayoutType::surround714, 4);
    placeLayer (rig.routing, 0, info.speakers[0].x, info.speakers[0].y, info.speakers[0].z, 0x7FF);
    rig.play (0, 1.0f);
    rig.run();
    EXPECT_NEAR (rig.last (0), 1.0f, 1.0e-3f);
    EXPECT_EQ (rig.last (3), 0.0f); // the LFE
}

TEST (SurroundOutputRender, NoSourceIsReadPastItsLength)
{
    StageRig rig (ChannelLayoutType::stereo, 2);
    // The output is now twice as long as the 64-sample sources, so a render of 128 samples asks
    // for more than they hold.
    rig.output.setSize (2, blockSize * 2);
    rig.play (0, 1.0f);
    rig.routing.layerPlacement[0].speakerMask = 0x3;
    // Resizing does not promise zeroed samples, so the buffer is cleared before its second half is
    // checked for silence.
    rig.output.clear();
    const auto snapshot = buildSurroundMixSnapshot (rig.routing, rig.set, rig.delayActive);
    applySurroundMixSnapshot (rig.panner, rig.scene, snapshot);
    renderSurroundOutput (rig.panner, rig.scene, rig.set, rig.layerPointers, rig.delayPointers, rig.delayActive,
                          rig.monitorGains, rig.output.getArrayOfWritePointers(), 2, blockSize * 2);
    EXPECT_GT (rig.output.getMagnitude (0, 0, blockSize), 0.0f);
    // The second half must be silent instead of showing whatever lies behind the source's memory.
    EXPECT_EQ (rig.output.getMagnitude (0, blockSize, blockSize), 0.0f);
}

TEST (SurroundOutputRender, AllocatesNothing)
{
    StageRig rig (ChannelLayoutType::surround714, 12);
    placeLayer (rig.routing, 0, 0.3f, 0.3f, 0.0f, 0x7FF);
    rig.play (0, 1.0f);
    rig.delays[0] = mono (0.5f);
    rig.delayActive[0] = true;
    // The rig and its buffers are made before counting starts, so only the block work counts:
    // building the snapshot, applying it and rendering. An allocation there could stall the audio
    // thread.
    EXPECT_EQ (allocationcounting::allocationsDuring ([&] { rig.run (5); }), 0);
}

// ---------------------------------------------------------------------------------------------
// Master gain and meters

TEST (OutputMeters, GainAndPeaks)
{
    // Fourteen channels are two more than the meters cover, so gain and metering can be checked
    // apart.
    juce::AudioBuffer<float> out (14, blockSize);
    out.clear();
    for (int ch = 0; ch < 14; ++ch)
        out.setSample (ch, 5, 0.1f * (float) (ch + 1));
    // Channel 2 falls from -0.2 to -0.83 and has no positive sample, so a peak taken from the
    // maximum alone would be wrong. The expected level is 0.5 x 0.83 = 0.415.
    for (int i = 0; i < blockSize; ++i)
        out.setSample (2, i, -0.2f - 0.01f * (float) i); // all negative

    float levels[maxMeteredChannels] {};
    const auto m = applyMasterGainAndMeasure (out.getArrayOfWritePointers(), 14, blockSize, 0.5f, levels);
    // The return value is the number of metered channels, limited to 12 for an output of 14.
    EXPECT_EQ (m, 12);
    // Levels are measured after the gain: the peak of 0.1 reads as 0.05.
    EXPECT_FLOAT_EQ (levels[0], 0.05f);
    EXPECT_FLOAT_EQ (levels[2], 0.5f * (0.2f + 0.01f * 63.0f)); // magnitude of the most negative sample
    EXPECT_FLOAT_EQ (levels[11], 0.6f);
    // Channel 13 has no meter but is still scaled, from 1.4 to 0.7.
    EXPECT_FLOAT_EQ (out.getSample (13, 5), 0.7f); // the gain reaches every channel

    // Unity gain leaves the samples bit-exact.
    out.setSample (0, 0, 0.1234567f);
    applyMasterGainAndMeasure (out.getArrayOfWritePointers(), 14, blockSize, 1.0f, levels);
    // Compared exactly, not within a tolerance, because a gain of 1 must not change a single bit.
    EXPECT_EQ (out.getSample (0, 0), 0.1234567f);
}
} // namespace
