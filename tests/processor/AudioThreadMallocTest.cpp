#include "LockCounting.h"
#include "MallocCounting.h"
#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"
#include "processor/BlockRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace audiothreadmalloctest
{
using malloccounting::mallocsDuring;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

struct AudioThreadMalloc : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    juce::AudioBuffer<float> buffer { 2, blockSize };

    void SetUp() override { processor->prepareToPlay (rate, blockSize); }
    void TearDown() override { processor->releaseResources(); }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor->getParameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void fillLayer (int layer)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize);

        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            const auto length = engineLayer.getNode (0, k)->length;
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = 0.3f * std::sin (0.013f * (float) i * (float) (layer + 1) + (float) k);

            for (int start = 0; start < length; start += blockSize)
                engineLayer.recordImpactBlock (loop.data() + start, out.data(), std::min (blockSize, length - start));
        }

        engineLayer.setHasContent (0, true);
        setParameter ("layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    /** The MIDI of each block, built before anything is counted: a 16-note MPE chord, each
        note on its own channel, struck in block 0, then bent and pressed in every block. */
    static std::vector<juce::MidiBuffer> playing (int blocks)
    {
        std::vector<juce::MidiBuffer> midi ((size_t) blocks);

        for (int b = 0; b < blocks; ++b)
        {
            auto& m = midi[(size_t) b];

            for (int v = 0; v < 16; ++v)
            {
                const auto channel = 2 + v % 15;
                const auto note = 40 + v * 2;

                if (b == 0)
                    m.addEvent (juce::MidiMessage::noteOn (channel, note, 0.8f), v);
                else
                {
                    m.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + 40 * (b % 50) * (v % 3 - 1)), 10 + v);
                    m.addEvent (juce::MidiMessage::channelPressureChange (channel, (b * 4 + v) % 128), 40 + v);
                }
            }
        }

        return midi;
    }
};

TEST_F (AudioThreadMalloc, AHeldChordWithBendsPressureVortaneAutomationAndRecordingCallsNoAllocator)
{
    if (! malloccounting::mallocsInterposed)
        GTEST_SKIP() << "the sanitizer keeps its own allocator";

    // The counter sees the C allocator itself, so a zero below means something.
    const auto direct = mallocsDuring ([]
    {
        void* volatile p = std::malloc (24);
        p = std::realloc (p, 4096);
        std::free (p);
    });
    ASSERT_EQ (direct, 3);

    for (int l = 0; l < 8; ++l)
        fillLayer (l);
    setParameter ("polyphony", 15.0f); // the choice "16"
    processor->setLayerRecording (7, true);

    // Units with taps whose keys are longer than a short string's inline room.
    auto& units = processor->getModulationHub().getVortaneDefinitions();
    for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
    {
        units[u].scope = u % 2;
        const juce::String layer (u % 8 + 1);
        units[u].addTap (ModulationTap (0.3f * (float) u, 0.2f, ("level_" + layer).toStdString()));
        units[u].addTap (ModulationTap (2.0f, 0.1f, ("delay_a_layer_" + layer + "_send").toStdString()));
    }
    processor->getModulationHub().rebuildModulationRouting();

    auto* beats = processor->getParameters().getParameter ("vortane_1_beats");
    ASSERT_NE (beats, nullptr);

    const auto midi = playing (400);
    // A host fills one buffer of its own for every block.
    juce::MidiBuffer host;

    const auto block = [&] (int b)
    {
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.1f * std::sin ((float) (b * blockSize + i) * 0.05f));
        beats->setValue ((float) (b % 64) / 64.0f);
        host.clear();
        host.addEvents (midi[(size_t) b], 0, -1, 0);
        processor->processBlock (buffer, host);
    };

    for (int b = 0; b < 40; ++b)
        block (b);

    // Processing moves to another thread, as hosts do when they restart their audio.
    int counted = -1, sounding = 0;
    std::thread audio ([&]
    {
        counted = mallocsDuring ([&]
        {
            for (int b = 40; b < 400; ++b)
                block (b);
        });
        sounding = processor->getActiveVoiceCount();
    });
    audio.join();

    EXPECT_EQ (counted, 0);
    EXPECT_EQ (sounding, 16);
}

/** A cycle of 32 blocks on all 16 channels: a 16-note chord, eight more notes that steal
    voices, bends and pressure throughout, a sustain pedal held over note-offs, a note struck
    twice without a note-off, and everything released before the next cycle. */
std::vector<juce::MidiBuffer> strikingAndReleasing (int blocks)
{
    std::vector<juce::MidiBuffer> midi ((size_t) blocks);

    for (int b = 0; b < blocks; ++b)
    {
        auto& m = midi[(size_t) b];
        const auto c = b % 32;
        const auto shift = (b / 32) % 5; // each cycle plays other pitches

        for (int v = 0; v < 16; ++v)
        {
            const auto channel = v + 1;
            const auto note = 36 + shift + v * 3;
            const auto extra = note + 1;

            if (c == 0)
                m.addEvent (juce::MidiMessage::noteOn (channel, note, 0.3f + 0.04f * (float) v), v * 7);
            if (c == 3 && v % 2 == 0)
                m.addEvent (juce::MidiMessage::noteOn (channel, extra, 0.9f), 5 + v * 3);
            if (c == 8)
                m.addEvent (juce::MidiMessage::controllerEvent (channel, 64, v < 8 ? 127 : 0), v);
            if (c == 10 && v % 4 == 1)
                m.addEvent (juce::MidiMessage::noteOn (channel, note, 0.5f), 90); // struck again, still held
            if (c == 12)
                m.addEvent (juce::MidiMessage::noteOff (channel, note, 0.4f), 20 + v);
            if (c == 18)
                m.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 3 + v);
            if (c == 22 && v % 2 == 0)
                m.addEvent (juce::MidiMessage::noteOff (channel, extra, 0.2f), 60 + v);

            if (c != 0)
            {
                m.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + 300 * ((b + v) % 9 - 4)), 30 + v);
                m.addEvent (juce::MidiMessage::channelPressureChange (channel, (b * 5 + v) % 128), 100 + v);
            }
        }
    }

    return midi;
}

TEST_F (AudioThreadMalloc, StrikingReleasingAndStealingSixteenVoicesCallsNoAllocator)
{
    if (! malloccounting::mallocsInterposed)
        GTEST_SKIP() << "the sanitizer keeps its own allocator";

    for (int l = 0; l < 8; ++l)
        fillLayer (l);
    setParameter ("polyphony", 15.0f); // the choice "16"

    const auto midi = strikingAndReleasing (32 * 6);
    // The host's own buffer, with the room a host keeps for a block's events.
    juce::MidiBuffer host;
    host.ensureSize ((size_t) processor->getBlockRender().getMidiReserveBytes());
    int mostSounding = 0, fewestStolen = 16;
    auto& synth = processor->getBlockRender().getVoices().getSynthesiser();

    const auto block = [&] (int b)
    {
        buffer.clear();
        host.clear();
        host.addEvents (midi[(size_t) b], 0, -1, 0);
        processor->processBlock (buffer, host);
        mostSounding = std::max (mostSounding, processor->getActiveVoiceCount());

        if (b % 32 == 3)
        {
            // The eight extra notes, one semitone above a chord note, took voices.
            int extras = 0;
            for (int i = 0; i < synth.getNumFrameworkVoices(); ++i)
            {
                const auto* v = synth.getFrameworkVoice (i);
                const auto note = v->getCurrentlyPlayingNote();
                extras += v->isActive() && note.isValid() && (note.initialNote - 37 - (b / 32) % 5) % 6 == 0 ? 1 : 0;
            }
            fewestStolen = std::min (fewestStolen, extras);
        }
    };

    // The first prepared block, with nothing played yet.
    processor->processBlock (buffer, host);

    const auto counted = mallocsDuring ([&]
    {
        for (int b = 0; b < (int) midi.size(); ++b)
            block (b);
    });

    EXPECT_EQ (counted, 0);
    // 24 notes were held on 16 voices: eight were stolen for the extra notes.
    EXPECT_EQ (mostSounding, 16);
    EXPECT_EQ (fewestStolen, 8);
}

TEST_F (AudioThreadMalloc, ANewHostBufferForEveryBlockCallsNoAllocator)
{
    if (! malloccounting::mallocsInterposed)
        GTEST_SKIP() << "the sanitizer keeps its own allocator";

    fillLayer (0);

    // Some hosts hand over a buffer made for each block, with only the room its events took.
    constexpr int blocks = 200;
    std::vector<juce::MidiBuffer> midi ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        auto& m = midi[(size_t) b];
        const auto note = 48 + b % 24;
        m.addEvent (juce::MidiMessage::noteOn (1 + b % 4, note, 0.7f), 3);
        m.addEvent (juce::MidiMessage::pitchWheel (1 + b % 4, 8192 + 20 * (b % 40)), 50);
        m.addEvent (juce::MidiMessage::noteOff (1 + (b + 3) % 4, 48 + (b + 21) % 24), 90);
    }

    for (int b = 0; b < 8; ++b)
        processor->processBlock (buffer, midi[(size_t) b]);

    const auto counted = mallocsDuring ([&]
    {
        for (int b = 8; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi[(size_t) b]);
        }
    });

    EXPECT_EQ (counted, 0);
    EXPECT_GT (processor->getActiveVoiceCount(), 0);
}

// A mutex on the audio thread can stall a block for as long as another thread holds it.
// Playing, bending, pedalling and stealing must take none: neither the processor's nor the
// MPE instrument's and synthesiser's in JUCE.
TEST_F (AudioThreadMalloc, StrikingReleasingAndStealingSixteenVoicesTakesNoMutex)
{
    if (! lockcounting::locksInterposed)
        GTEST_SKIP() << "the sanitizer keeps its own mutex interceptors";

    // The counter sees JUCE's lock itself, so a zero below means something.
    juce::CriticalSection probe;
    const auto direct = lockcounting::locksDuring ([&]
    {
        const juce::ScopedLock held (probe);
        const juce::ScopedTryLock tried (probe);
    });
    ASSERT_EQ (direct, 2);

    for (int l = 0; l < 8; ++l)
        fillLayer (l);
    setParameter ("polyphony", 15.0f); // the choice "16"

    const auto midi = strikingAndReleasing (32 * 3);
    juce::MidiBuffer host;
    host.ensureSize ((size_t) processor->getBlockRender().getMidiReserveBytes());
    int mostSounding = 0;

    processor->processBlock (buffer, host);

    const auto counted = lockcounting::locksDuring ([&]
    {
        for (const auto& events : midi)
        {
            buffer.clear();
            host.clear();
            host.addEvents (events, 0, -1, 0);
            processor->processBlock (buffer, host);
            mostSounding = std::max (mostSounding, processor->getActiveVoiceCount());
        }
    });

    EXPECT_EQ (counted, 0);
    EXPECT_EQ (mostSounding, 16);
}
} // namespace
