/*
 * Checks how a voice renders up to eight looped layers: which ones sound, at what level, pitch and
 * position, and into which channels. A test fills the provider's layers with constants or sines,
 * prepares the voice, marks its layers, starts a note and renders block by block. Fades, glides
 * and read positions carry over from one block to the next, so the order of setter calls and
 * renders is part of each test. Several tests drive two voices on one provider with different
 * KernelChoice switches and require matching output. Renders add to the channels they are given,
 * which is why fresh blocks start at zero.
 */
#include "AllocationCounting.h"
#include "VoiceTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace voicetest;

namespace
{
// At 44100 Hz one block outlasts the 88-sample note ramp, the 132-sample mute fade and the
// 220-sample pitch glide, so a single full render is enough to settle any of them.
constexpr int blockSize = 512;

/** A prepared voice at 44100 Hz sounding a note on the first count layers of provider. */
void startVoice (BlurVoice& voice, int count)
{
    // The note comes last: a voice that starts a note without having been prepared renders
    // silence.
    voice.prepare (44100.0, blockSize);
    markLayers (voice, count);
    voice.startNote (60, 0.8f);
}

// Returns a copy of the first channel. Each call also moves the voice on by n samples, so calls
// whose result is dropped serve to let time pass.
std::vector<float> renderMono (BlurVoice& voice, int n = blockSize)
{
    Block block (2, n);
    voice.renderNextBlock (block.get(), 2, n);
    return block.data[0];
}
} // namespace

TEST (BlurVoice, NotesStartEveryLoopAtTheStartPosition)
{
    TestLayers provider;
    BlurVoice voice (&provider);
    EXPECT_FALSE (voice.isRecentlyStarted());

    startVoice (voice, 8);

    for (int l = 0; l < 8; ++l)
    {
        // Loop 0 is 1117 samples long at this rate, so the default start at 558 is its middle. The
        // loops differ in length, so loop 7 starts at another sample.
        EXPECT_DOUBLE_EQ (voice.getReadPosition (l, 0), 558.0);
        EXPECT_DOUBLE_EQ (voice.getReadPosition (l, 7), 870.0);
    }

    voice.setLayerStartPosition (3, 2.0f);
    voice.startNote (61, 0.5f);
    // A start position of 2 lies beyond the loop and ends up on its last sample, 1116, instead of
    // wrapping round.
    EXPECT_DOUBLE_EQ (voice.getReadPosition (3, 0), 1116.0);
    EXPECT_TRUE (voice.isRecentlyStarted());

    // 150 ms at 44100 Hz is 6615 samples.
    for (int i = 0; i < 12; ++i)
        renderMono (voice);
    // Twelve blocks make 6144 samples, still short of 6615; the thirteenth reaches 6656 and ends
    // the period.
    EXPECT_TRUE (voice.isRecentlyStarted());
    renderMono (voice);
    EXPECT_FALSE (voice.isRecentlyStarted());

    voice.stopNote (false);
    EXPECT_EQ (voice.getNoteNumber(), -1);
    EXPECT_EQ (voice.getReadPosition (3, 0), 0.0);
}

TEST (BlurVoice, AMutedLayerFadesOutIn3msAndResumesWhereItStopped)
{
    TestLayers provider;
    fillConstantLayers (provider, 1);
    BlurVoice voice (&provider);
    startVoice (voice, 1);
    // This block uses up the note's start ramp, so the fade below is measured from a steady level
    // of 1.
    renderMono (voice);

    voice.setLayerMuted (0, true);
    const auto closing = renderMono (voice);

    // 3 ms at 44100 Hz is 132.3 samples, taken as 132 steps. The first sample is already one step
    // down, and the 132nd, at index 131, arrives at 0.
    EXPECT_NEAR (closing[0], 1.0f - 1.0f / 132.0f, 1e-4f);
    EXPECT_GT (closing[130], 0.0f);
    EXPECT_LT (closing[131], 1e-5f); // float steps land a hair above 0 at the 132nd sample
    for (int i = 132; i < blockSize; ++i)
        ASSERT_EQ (closing[(size_t) i], 0.0f) << i;
    EXPECT_EQ (voice.getFadeGain (0), 0.0f);
    EXPECT_EQ (voice.countActiveLayers(), 0);

    // A closed layer is not read, so its loops must stand still through a silent block. Reopening
    // then continues from this very position.
    const auto stoppedAt = voice.getReadPosition (0, 0);
    EXPECT_EQ (renderMono (voice), std::vector<float> (blockSize, 0.0f));
    EXPECT_EQ (voice.getReadPosition (0, 0), stoppedAt);

    // Reopening with 64 samples in the block ends the block part-way up the fade.
    voice.setLayerMuted (0, false);
    const auto opening = renderMono (voice, 64);
    // The fade rises by the same 1/132 a sample, so 64 samples reach about 0.485. The other 68
    // steps fit in the next full block.
    EXPECT_NEAR (voice.getFadeGain (0), 64.0f / 132.0f, 1e-4f);
    EXPECT_NEAR (opening[63], 64.0f / 132.0f, 1e-3f);
    EXPECT_DOUBLE_EQ (voice.getReadPosition (0, 0), stoppedAt + 64.0);

    renderMono (voice);
    EXPECT_EQ (voice.getFadeGain (0), 1.0f);
}

TEST (BlurVoice, SoloMuteAndEmptyDecideWhichLayersSound)
{
    // Here empty is the number of layers, counted from layer 0, that are marked as having content;
    // layers from that index on have none. Bit l of mask stands for layer l: muting layer 1 and
    // MIDI-muting layer 3 clears 0x02 and 0x08 from 0xff, leaving 0xf5. A layer both soloed and
    // muted stays silent, and the solo still shuts out the rest.
    struct Case { std::vector<int> solo, muted, midiMuted; int empty; uint32_t mask; };
    const Case cases[] = {
        { {}, {}, {}, 8, 0xff },
        { { 2 }, {}, {}, 8, 0x04 },
        { { 2, 5 }, {}, {}, 8, 0x24 },
        { { 2 }, { 2 }, {}, 8, 0x00 },
        { {}, { 1 }, { 3 }, 8, 0xf5 },
        { { 6 }, {}, {}, 5, 0x00 },   // a soloed empty layer still silences the others
        { {}, {}, {}, 3, 0x07 },
    };

    TestLayers provider;
    fillConstantLayers (provider);

    for (const auto& c : cases)
    {
        BlurVoice voice (&provider);
        startVoice (voice, c.empty);

        for (auto l : c.solo) voice.setLayerSolo (l, true);
        for (auto l : c.muted) voice.setLayerMuted (l, true);
        for (auto l : c.midiMuted) voice.setLayerMidiMuted (l, true);

        renderMono (voice);
        EXPECT_EQ (voice.getRenderableLayerMask(), c.mask) << "case with mask " << c.mask;
        // The switches were set after the note began, but a fade takes 132 samples, so by the end
        // of the 512-sample block no closing layer is still counted.
        EXPECT_EQ (voice.countActiveLayers(), __builtin_popcount (c.mask));
    }

    // Without a provider there are no layers to read: the mask stays 0 even though all eight were
    // marked, and rendering leaves the buffer silent.
    BlurVoice unprovided (nullptr);
    startVoice (unprovided, 8);
    EXPECT_EQ (unprovided.getRenderableLayerMask(), 0u);
    EXPECT_EQ (renderMono (unprovided), std::vector<float> (blockSize, 0.0f));
}

TEST (BlurVoice, StartRampAndStopFade)
{
    TestLayers provider;
    fillConstantLayers (provider, 1);
    BlurVoice voice (&provider);
    startVoice (voice, 1);

    const auto first = renderMono (voice);
    // The constant layer sums to 1, so the output shows the ramp gain itself: i / 88, starting at
    // exactly 0 and giving 44 / 88 = 0.5 at index 44.
    EXPECT_EQ (first[0], 0.0f);
    EXPECT_NEAR (first[44], 0.5f, 1e-4f);
    EXPECT_NEAR (first[88], 1.0f, 1e-4f);
    EXPECT_NEAR (first[300], 1.0f, 1e-4f);

    voice.beginStopFade (100);
    const auto fading = renderMono (voice);
    // Unlike the start ramp, the stop fade takes its first step before the first sample: index i
    // has gain 1 - (i + 1) / 100, which is 0.99 at index 0 and 0 at index 99.
    EXPECT_NEAR (fading[0], 0.99f, 1e-4f);
    EXPECT_NEAR (fading[49], 0.5f, 1e-4f);
    EXPECT_EQ (fading[99], 0.0f);
    EXPECT_EQ (fading[400], 0.0f);
    EXPECT_TRUE (voice.isStopFadeFinished());

    // A new note cancels the finished stop fade and starts its own ramp from 0; otherwise the
    // voice would stay silent.
    voice.startNote (62, 1.0f);
    EXPECT_FALSE (voice.isStopFadeFinished());
    EXPECT_EQ (renderMono (voice)[0], 0.0f);

    // A fade of zero samples is not finished by the call itself. The next render completes it, and
    // already its first sample is silent.
    voice.beginStopFade (0);
    EXPECT_FALSE (voice.isStopFadeFinished());
    EXPECT_EQ (renderMono (voice, 16)[0], 0.0f);
    EXPECT_TRUE (voice.isStopFadeFinished());
}

TEST (BlurVoice, SegmentKernelAndBlockPathGiveTheSameSamples)
{
    TestLayers provider;

    for (int l = 0; l < 8; ++l)
        fillLoops (provider.layers[(size_t) l], [l] (int k, int i, int) { return (float) std::sin (0.01 * i * (l + 1) + k) / 8.0f; });

    BlurVoice segment (&provider), block (&provider);
    BlurVoice::KernelChoice blockPath;
    // Switches one voice from the level segment kernel to the block path. The two must agree bit
    // for bit, so a change to the arithmetic or rounding of one has to be made in the other as
    // well.
    blockPath.levelSegmentKernel = false;
    block.setKernelChoice (blockPath);

    for (auto* voice : { &segment, &block })
    {
        voice->prepare (44100.0, blockSize);
        markLayers (*voice, 8);

        for (int l = 0; l < 8; ++l)
        {
            // Layers 3 and 7 get kind 0 and the others kind 1, layer 5 begins at level 0, and
            // layer 6 alone has the last flag set, so one run covers differing settings side by
            // side.
            const auto kind = l % 4 == 3 ? 0 : 1;
            voice->setLayerFilter (l, kind, l % 4, 300.0f + 500.0f * l, 12.5f * l, l == 6);
            voice->setLayerLevel (l, l == 5 ? 0.0f : 0.2f + 0.1f * l);
            voice->setLayerPitchRatio (l, 0.5f + 0.25f * l);
        }

        voice->startNote (64, 1.0f);
    }

    for (int b = 0; b < 12; ++b)
    {
        for (auto* voice : { &segment, &block })
        {
            voice->setLayerFilter (1, 1, 1, 200.0f + 300.0f * b, 90.0f, false);
            voice->setLayerFilter (3, 0, 3, 8000.0f - 500.0f * b, 10.0f * b, false);
            // Layer 5 stays at level 0 up to block 6 and jumps to 0.7 at block 7, which tests a
            // layer that becomes audible in the middle of a note.
            voice->setLayerLevel (5, b > 6 ? 0.7f : 0.0f);
            voice->setLayerPitchRatio (2, 1.0f + 0.1f * b);
        }

        // The 100-sample block is shorter than the 220-sample pitch glide begun in it, so the
        // glide has to carry on into the next block, where layer 2 gets yet another target.
        const auto n = b == 4 ? 100 : blockSize;
        const auto a = renderMono (segment, n);
        const auto c = renderMono (block, n);
        ASSERT_EQ (a, c) << "block " << b;
    }
}

TEST (BlurVoice, TheSoundGoesToTheSlotTheMapNames)
{
    TestLayers provider;
    fillConstantLayers (provider, 2);

    for (const auto [slot, mapChannels] : { std::pair { 0, 4 }, { 3, 4 } })
    {
        provider.map = ChannelMap::setIdentity (mapChannels);
        // Redirects the map's first entry only. The two constant layers sum to 1 + 2 = 3, and that
        // sum must appear in the named slot and nowhere else.
        provider.map.channels[0] = slot;
        BlurVoice voice (&provider);
        startVoice (voice, 2);

        Block out (4, blockSize);
        voice.renderNextBlock (out.get(), 4, blockSize);

        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR (out.data[(size_t) ch][200], ch == slot ? 3.0f : 0.0f, 1e-4f) << ch;
    }

    // A map naming a channel the caller does not have writes nothing.
    provider.map.channels[0] = 5;
    BlurVoice voice (&provider);
    startVoice (voice, 2);
    Block out (2, blockSize);
    voice.renderNextBlock (out.get(), 2, blockSize);
    EXPECT_EQ (out.data[0], std::vector<float> (blockSize, 0.0f));
}

TEST (BlurVoice, PerLayerModeWritesEachLayerToItsOwnChannelsAndSumsToTheMix)
{
    TestLayers provider;
    fillConstantLayers (provider, 8);
    provider.layers[4].setLayerMode (1); // Impact: read once from its start

    BlurVoice mixed (&provider), perLayer (&provider);

    for (auto* voice : { &mixed, &perLayer })
    {
        startVoice (*voice, 8);
        voice->setLayerPitchRatio (2, 1.7f);
        voice->setLayerLevel (6, 0.5f);
    }

    Block mix (2, blockSize);
    // One pair of channels per layer. The blocks are not cleared between renders, so after three
    // renders each holds the sum of three passes.
    std::vector<Block> layerBlocks (8, Block (2, blockSize));
    std::vector<float* const*> layerOutputs;
    for (auto& b : layerBlocks)
        layerOutputs.push_back (b.get());

    for (int b = 0; b < 3; ++b)
    {
        mixed.renderNextBlock (mix.get(), 2, blockSize);
        perLayer.renderPerLayer (layerOutputs.data(), 2, blockSize);
    }

    for (int l = 0; l < 8; ++l)
    {
        // The Impact layer reads a single loop's sample; the freeze reads sum all eight.
        const auto expected = (l == 4 ? 5.0f / 8.0f : (float) (l + 1)) * (l == 6 ? 0.5f : 1.0f) * 3.0f;
        // Each of a layer's eight loops holds (l + 1) / 8. Layer 6 thus gives 7 * 0.5 * 3 = 10.5
        // after three renders, and the Impact layer 5 / 8 * 3 = 1.875. Index 300 lies past the
        // note's start ramp.
        EXPECT_NEAR (layerBlocks[(size_t) l].data[0][300], expected, 1e-3f) << l;
        EXPECT_EQ (layerBlocks[(size_t) l].data[1], std::vector<float> (blockSize, 0.0f));
    }

    for (int i = 0; i < blockSize; ++i)
    {
        float sum = 0;
        for (auto& b : layerBlocks)
            sum += b.data[0][(size_t) i];
        // The mix adds layer by layer within each block, this sum block by block within each
        // layer. Float rounding depends on that order, so the match is only approximate.
        ASSERT_NEAR (sum, mix.data[0][(size_t) i], 1e-4f) << i;
    }

    EXPECT_TRUE (mixed.isImpactPlaying());
    const auto length = provider.layers[2].getNode (0, 0)->length;
    // The ratio glides from 1 to 1.7 over the 220 samples of the 5 ms pitch ramp.
    const auto advance = 220.0 + 0.7 * 221.0 / 2.0 + (3 * blockSize - 220) * 1.7;
    // Glide sample i advances by 1 + 0.7 * i / 220, together 220 + 77.35. The remaining 1316
    // samples add 2237.2, which brings the position to 3092.55, or 858.55 once wrapped at 1117.
    EXPECT_NEAR (mixed.getReadPosition (2, 0), std::fmod (558.0 + advance, length), 1e-3);

    // A missing set of channels is skipped.
    layerOutputs[3] = nullptr;
    perLayer.renderPerLayer (layerOutputs.data(), 2, blockSize);
}

TEST (BlurVoice, TheUncheckedPerLayerMixMatchesTheGuardedMix)
{
    TestLayers provider;
    for (int l = 0; l < 8; ++l)
        fillLoops (provider.layers[(size_t) l], [l] (int k, int i, int) { return (float) std::sin (0.02 * i * (l + 1) + k) / 8.0f; });

    BlurVoice guarded (&provider), unchecked (&provider);
    BlurVoice::KernelChoice choice;
    // Only the per-layer mixing differs between the two voices, so their outputs must be identical
    // in both channels.
    choice.guardedPerLayerMix = false;
    unchecked.setKernelChoice (choice);

    for (auto* voice : { &guarded, &unchecked })
    {
        startVoice (*voice, 8);
        voice->setLayerLevel (3, 0.4f);
    }

    // The entries of outputs point to the channels of this object's own blocks. Blocks is declared
    // first and so is complete when the constructor collects them; copying a Targets would leave
    // the pointers on the original.
    struct Targets
    {
        std::vector<Block> blocks = std::vector<Block> (8, Block (2, blockSize));
        std::vector<float* const*> outputs;
        Targets()
        {
            for (auto& b : blocks)
                outputs.push_back (b.get());
        }
    };
    Targets a, b;

    for (int block = 0; block < 4; ++block)
    {
        // The last block has a layer without targets: both skip it.
        if (block == 3)
            a.outputs[5] = b.outputs[5] = nullptr;

        guarded.renderPerLayer (a.outputs.data(), 2, blockSize);
        unchecked.renderPerLayer (b.outputs.data(), 2, blockSize);
    }

    for (int l = 0; l < 8; ++l)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (a.blocks[(size_t) l].data[(size_t) ch], b.blocks[(size_t) l].data[(size_t) ch]) << l << " " << ch;

    // Two silent outputs would also compare equal, so this makes sure that something was actually
    // rendered.
    float peak = 0.0f;
    for (auto v : a.blocks[0].data[0])
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.0f);
}

TEST (BlurVoice, APitchedLayerPlaysAtItsRatio)
{
    TestLayers provider;
    // Loop 0 carries 20 whole cycles and the other loops are silent, so the output is one sine and
    // its zero crossings reveal the playing speed.
    fillLoops (provider.layers[0], [] (int k, int i, int length) { return k == 0 ? (float) std::sin (2.0 * 3.141592653589793 * 20 * i / length) : 0.0f; });

    for (const auto ratio : { 0.5f, 1.0f, 2.0f })
    {
        BlurVoice voice (&provider);
        // Set before the note starts, since the expected count assumes this ratio for the whole
        // run.
        voice.setLayerPitchRatio (0, ratio);
        startVoice (voice, 1);

        int crossings = 0;
        float previous = 0.0f;

        for (int b = 0; b < 8; ++b)
            for (auto v : renderMono (voice))
            {
                crossings += (previous < 0.0f) != (v < 0.0f) ? 1 : 0;
                previous = v;
            }

        // 4096 samples at 20 cycles per 1117 samples and the ratio, two crossings a cycle.
        EXPECT_NEAR (crossings, 2.0 * 20.0 * 4096.0 * ratio / 1117.0, 2.0) << ratio;
    }
}

TEST (BlurVoice, TheVoiceSideFreezeKernelMatchesTheLayerRead)
{
    TestLayers provider;
    // The cosine does not complete whole cycles in loop 0, so its seam is a jump and a wrap at the
    // wrong sample would show. At ratio 1.3 the four blocks advance by more than 2600 samples,
    // past that seam more than once.
    fillLoops (provider.layers[0], [] (int k, int i, int) { return (float) std::cos (0.05 * i + k); });

    BlurVoice layerRead (&provider), voiceSide (&provider);
    BlurVoice::KernelChoice choice;
    choice.layerFreezeRead = false;
    voiceSide.setKernelChoice (choice);

    for (auto* voice : { &layerRead, &voiceSide })
    {
        voice->setLayerStartPosition (0, 0.37f);
        voice->setLayerPitchRatio (0, 1.3f);
        startVoice (*voice, 1);
    }

    for (int b = 0; b < 4; ++b)
    {
        const auto a = renderMono (layerRead), c = renderMono (voiceSide);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (a[(size_t) i], c[(size_t) i], 1e-5f) << b << " " << i;
    }

    // Positions get a much tighter limit than samples, because a small difference in advance would
    // build up from block to block.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR (layerRead.getReadPosition (0, k), voiceSide.getReadPosition (0, k), 1e-9);
}

// The layers a voice reads at one pitch are read together; whatever the pitches, glides, start
// positions and layer modes, each layer must sound as it does read alone, bit for bit, and
// leave its loops where the read alone leaves them.
TEST (BlurVoice, LayersReadTogetherSoundAsEachReadAlone)
{
    TestLayers provider;
    for (int l = 0; l < 8; ++l)
        fillLoops (provider.layers[(size_t) l], [l] (int k, int i, int) { return (float) std::sin (0.03 * i * (l + 1) + k) / 8.0f; });
    provider.layers[6].setLayerMode (1);

    BlurVoice together (&provider), alone (&provider);
    BlurVoice::KernelChoice choice;
    choice.layerReadsTogether = false;
    alone.setKernelChoice (choice);

    // The steps build on one another: both voices play straight through the list and keep earlier
    // changes, so layer 2 stays muted to the end. Moving a step alters what the later ones test.
    struct Step { const char* what; std::function<void (BlurVoice&)> change; int samples; bool perLayer; };
    const Step steps[] = {
        { "every layer at one pitch", [] (BlurVoice&) {}, blockSize, false },
        { "half the layers glide to another pitch", [] (BlurVoice& v) { for (int l = 0; l < 4; ++l) v.setLayerPitchRatio (l, 1.26f); }, blockSize, false },
        { "one layer glides alone", [] (BlurVoice& v) { v.setLayerPitchRatio (5, 0.7f); }, 100, true },
        { "one layer fades out", [] (BlurVoice& v) { v.setLayerMuted (2, true); }, blockSize, true },
        { "filters and levels", [] (BlurVoice& v) { v.setLayerFilter (1, 0, 0, 900.0f, 40.0f, false); v.setLayerLevel (3, 0.5f); }, 300, false },
        { "a new note from other start positions", [] (BlurVoice& v)
          {
              v.setLayerStartPosition (1, 0.37f);
              v.setLayerStartPosition (4, 0.37f);
              v.startNote (67, 0.9f);
          }, blockSize, false },
        { "the pitches come back together", [] (BlurVoice& v) { for (int l = 0; l < 8; ++l) v.setLayerPitchRatio (l, 1.5f); }, blockSize, true },
    };

    for (auto* voice : { &together, &alone })
        startVoice (*voice, 8);

    for (const auto& step : steps)
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            SCOPED_TRACE (std::string (step.what) + ", block " + std::to_string (repeat));
            // Blocks 0 to 7 belong to the voice that reads layers together, 8 to 15 to the one
            // that reads them alone. A mixed step writes only blocks 0 and 8; the other pairs then
            // compare as zeros.
            std::vector<Block> blocks (16, Block (2, step.samples));

            for (int v = 0; v < 2; ++v)
            {
                auto& voice = v == 0 ? together : alone;
                // The change is applied once and then rendered for three blocks, so both the
                // transition and what follows are compared. With 100-sample blocks, the 220-sample
                // glide of layer 5 ends only in the third.
                if (repeat == 0)
                    step.change (voice);

                std::vector<float* const*> layerOutputs;
                for (int l = 0; l < 8; ++l)
                    layerOutputs.push_back (blocks[(size_t) (8 * v + l)].get());

                if (step.perLayer)
                    voice.renderPerLayer (layerOutputs.data(), 2, step.samples);
                else
                    voice.renderNextBlock (layerOutputs[0], 2, step.samples);
            }

            for (int l = 0; l < 8; ++l)
                EXPECT_EQ (blocks[(size_t) l].data[0], blocks[(size_t) (8 + l)].data[0]) << "layer " << l;

            for (int l = 0; l < 8; ++l)
                for (int k = 0; k < 8; ++k)
                    ASSERT_EQ (together.getReadPosition (l, k), alone.getReadPosition (l, k)) << "layer " << l << ", loop " << k;
        }

    float peak = 0.0f;
    for (auto v : renderMono (together))
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.0f);
}

// Without a filter, a gate or a note ramp, a layer's level is applied as the layer is added
// in: each sample is the read times the level, rounded, then added, layer after layer, just as
// when the level step writes the scaled layer first.
TEST (BlurVoice, ALevelWithoutFilterScalesEachReadSampleBeforeItIsAdded)
{
    TestLayers provider;
    for (int l = 0; l < 8; ++l)
        fillLoops (provider.layers[(size_t) l], [l] (int k, int i, int) { return (float) std::sin (0.013 * i * (l + 2) + k) / 3.0f; });

    const float levels[] = { 1.0f, 0.8f, 0.3f, 1.7f, 0.55f, 1.0f, 0.999f, 0.125f };
    // The first voice keeps every level at 1, so its per-layer output is the bare read. The second
    // plays the same pitches with the levels applied and gives the mix to compare.
    BlurVoice unity (&provider), levelled (&provider);

    for (auto* voice : { &unity, &levelled })
    {
        startVoice (*voice, 8);
        for (int l = 0; l < 8; ++l)
            voice->setLayerPitchRatio (l, 0.75f + 0.1f * l);
    }

    for (int l = 0; l < 8; ++l)
        levelled.setLayerLevel (l, levels[l]);

    for (int b = 0; b < 4; ++b)
    {
        std::vector<Block> reads (8, Block (2, blockSize));
        std::vector<float* const*> layerOutputs;
        for (auto& r : reads)
            layerOutputs.push_back (r.get());

        // Both voices must render even in the block that is skipped below, or their positions
        // would no longer match in the later ones.
        unity.renderPerLayer (layerOutputs.data(), 2, blockSize);
        const auto mix = renderMono (levelled);

        // The first block still has the note's start ramp.
        if (b == 0)
            continue;

        // Rebuilds the mix in the voice's own order, layer 0 first, because float sums depend on
        // order. The comparison is exact: fusing the multiply and add on one side would round once
        // instead of twice and could break it.
        std::vector<float> expected ((size_t) blockSize, 0.0f);
        for (int l = 0; l < 8; ++l)
            for (int i = 0; i < blockSize; ++i)
                expected[(size_t) i] += reads[(size_t) l].data[0][(size_t) i] * levels[l];

        EXPECT_EQ (mix, expected) << "block " << b;
    }
}

// What the render benchmarks count to know that their voices still sound: every Blur layer
// with content, and an Impact layer only until its one pass has ended.
TEST (BlurVoice, SoundingLayerReadsCountBlurLayersAndImpactLayersUntilTheirEnd)
{
    TestLayers provider;
    fillConstantLayers (provider, 3);
    provider.layers[2].setLayerMode (1);
    const auto impactLength = provider.layers[2].getTotalLength();

    BlurVoice voice (&provider);
    EXPECT_EQ (voice.getSoundingLayerReads(), 0);
    startVoice (voice, 3);

    int blocks = 0;
    // Runs for every block that starts before the end of the Impact pass. With a length of 1100,
    // for example, blocks start at 0, 512 and 1024; the next would start at 1536 and read nothing
    // from that layer.
    for (; blocks * blockSize < impactLength; ++blocks)
    {
        renderMono (voice);
        ASSERT_EQ (voice.getSoundingLayerReads(), 3) << "block " << blocks;
    }

    renderMono (voice);
    EXPECT_EQ (voice.getSoundingLayerReads(), 2);

    voice.setLayerMuted (0, true);
    for (int b = 0; b < 2; ++b)
        renderMono (voice); // the 3 ms fade, then no read at all
    EXPECT_EQ (voice.getSoundingLayerReads(), 1);

    voice.stopNote (false);
    renderMono (voice);
    EXPECT_EQ (voice.getSoundingLayerReads(), 0);
}

TEST (BlurVoice, IdleUnpreparedAndOverlongRendersAddNothingBeyondTheirLimit)
{
    TestLayers provider;
    fillConstantLayers (provider, 1);

    BlurVoice idle (&provider);
    idle.prepare (44100.0, blockSize);
    markLayers (idle, 1);
    EXPECT_EQ (renderMono (idle), std::vector<float> (blockSize, 0.0f));

    BlurVoice unprepared (&provider);
    markLayers (unprepared, 1);
    unprepared.startNote (60, 1.0f);
    EXPECT_EQ (renderMono (unprepared), std::vector<float> (blockSize, 0.0f));

    BlurVoice small (&provider);
    // Prepared for 128 samples but asked for 256: only the first 128 are written. Index 127 lies
    // past the 88-sample start ramp, so it must be audible.
    small.prepare (44100.0, 128);
    markLayers (small, 1);
    small.startNote (60, 1.0f);
    const auto out = renderMono (small, 256);
    EXPECT_NE (out[127], 0.0f);
    EXPECT_EQ (out[128], 0.0f);
}

TEST (BlurVoice, RenderingAllocatesNothing)
{
    TestLayers provider;
    fillConstantLayers (provider);
    provider.layers[7].setLayerMode (1);
    BlurVoice voice (&provider);
    BlurVoice voiceSide (&provider);
    // Sets the first three switches to false in their order of declaration and leaves any later
    // one at its default. Reordering the members would change what this voice covers.
    BlurVoice::KernelChoice alternative { false, false, false };
    voiceSide.setKernelChoice (alternative);
    startVoice (voice, 8);
    startVoice (voiceSide, 8);

    // All buffers and pointer lists are built before counting starts, so that only the voices' own
    // work is measured.
    Block mix (2, blockSize);
    std::vector<Block> layerBlocks (8, Block (2, blockSize));
    std::vector<float* const*> layerOutputs;
    for (auto& b : layerBlocks)
        layerOutputs.push_back (b.get());

    const auto allocations = allocationcounting::allocationsDuring ([&]
    {
        for (int b = 0; b < 40; ++b)
        {
            for (auto* v : { &voice, &voiceSide })
            {
                // The remainders use different periods, so over 40 blocks the filter, pitch, solo,
                // mute and level changes meet in varying combinations. In block 23, for instance,
                // layer 3 is soloed while layer 1 is muted.
                v->setLayerFilter (b % 8, b % 2, b % 4, 500.0f + 100.0f * b, 30.0f, b % 5 == 0);
                v->setLayerPitchRatio (b % 8, 0.5f + 0.05f * b);
                v->setLayerSolo (3, b % 10 == 3);
                v->setLayerMuted (1, b % 7 == 2);
                v->setLayerLevel (2, b % 3 == 0 ? 0.0f : 0.8f);

                if (b % 2 == 0)
                    v->renderNextBlock (mix.get(), 2, blockSize);
                else
                    v->renderPerLayer (layerOutputs.data(), 2, blockSize);

                v->isImpactPlaying();
                v->countActiveLayers();
            }

            if (b == 20)
            {
                // Halfway through, one voice has a stop fade overtaken by a new note and the other
                // is reset. Both calls are counted, as are the renders after them.
                voice.beginStopFade (64);
                voice.startNote (70, 0.5f);
                voiceSide.reset();
            }
        }
    });

    EXPECT_EQ (allocations, 0);
}
