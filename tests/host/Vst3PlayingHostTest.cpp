#include "HostedInstrument.h"

#include "support/FreezeReadReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace vst3playinghosttest
{
using namespace hostedinstrument;

/** A hosted stereo instance restored from a local one whose first layer holds a 1 kHz sine
    (period 48 samples at 48 kHz). */
struct PlayingASine
{
    testsupport::ScopedUserDataFolder home;
    LocalInstrument local;
    juce::VST3PluginFormat format;
    HostedInstrument hosted { format, juce::AudioChannelSet::stereo() };
    bool ready = false;

    PlayingASine()
    {
        if (! local.ok || ! hosted.ready())
            return;

        local.fillLayer (0, 48.0f);
        hosted.restore (local.state());
        ready = true;
    }
};

// The layer holds a 1 kHz sine (period 48 samples at 48 kHz); middle C plays it as recorded,
// other notes move it by their interval. Every block is checked for NaN and denormals.
TEST (Vst3Playing, AFilledLayerSoundsAtTheNotesPitchAndNoteOffReleasesIt)
{
    PlayingASine playing;
    ASSERT_TRUE (playing.ready);
    auto& hosted = playing.hosted;

    struct Case
    {
        int note;
        double hz;
    };

    const Case cases[] = {
        { 60, 1000.0 },
        { 72, 2000.0 },
        { 55, 1000.0 * std::pow (2.0, -5.0 / 12.0) },
        { 64, 1000.0 * std::pow (2.0, 4.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto held = hosted.render (40, noteOn (c.note));
        // Past the attack: a window of 30 blocks.
        const int start = 10 * blockSize, length = 30 * blockSize;

        ASSERT_GT (held.getRMSLevel (0, start, length), 0.01f);

        // Each loop repeats whole cycles of a period near 48 samples (see fillLayer), so the
        // material's own pitch is 1 kHz within 2 %, a third of a semitone.
        EXPECT_NEAR (spectralPeak (held, 0, start, length, c.hz) / c.hz, 1.0, 0.02);
        EXPECT_NEAR (zeroCrossingFrequency (held, 0, start, length) / c.hz, 1.0, 0.02);

        // Released, the sound fades over a tail (not a cut) to far below the held level, then
        // to exact silence that lasts. The default release path ends near the centre, so the
        // last part of the tail is quiet rather than falling all the way.
        const auto heldLevel = held.getRMSLevel (0, start, length);
        const auto released = hosted.render (800, noteOff (c.note)); // 4.3 s
        int end = released.getNumSamples();
        while (end > 0 && released.getSample (0, end - 1) == 0.0f)
            --end;

        ASSERT_GT (end, 24000) << "cut, not released";
        ASSERT_LT (end, released.getNumSamples() - 20 * blockSize) << "still sounding after the release";
        EXPECT_LT (released.getRMSLevel (0, 0, 4800), heldLevel);
        EXPECT_LT (released.getRMSLevel (0, 4800, 4800), released.getRMSLevel (0, 0, 4800));
        EXPECT_LT (released.getRMSLevel (0, end - 24000, 24000), heldLevel * 0.01f); // -40 dB
    }
}

/** The share of a signal's energy, in dB, lying more than three bins away from its spectral
    peak: 32768 samples under a Hann window. What a pure tone leaves there is the window's
    leakage; distortion and a wandering read add to it. */
double offPeakEnergyDecibels (const std::vector<double>& signal)
{
    constexpr int order = 15, size = 1 << order;
    std::vector<std::complex<double>> bins ((size_t) size);
    const auto pi = juce::MathConstants<double>::pi;

    for (int i = 0; i < size; ++i)
        bins[(size_t) i] = signal[signal.size() - size + (size_t) i] * (0.5 - 0.5 * std::cos (2.0 * pi * i / (size - 1)));

    for (int i = 1, j = 0; i < size; ++i)
    {
        int bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (bins[(size_t) i], bins[(size_t) j]);
    }

    for (int length = 2; length <= size; length <<= 1)
    {
        const std::complex<double> step (std::cos (-2.0 * pi / length), std::sin (-2.0 * pi / length));
        for (int start = 0; start < size; start += length)
        {
            std::complex<double> w (1.0);
            for (int k = 0; k < length / 2; ++k)
            {
                const auto a = bins[(size_t) (start + k)], b = bins[(size_t) (start + k + length / 2)] * w;
                bins[(size_t) (start + k)] = a + b;
                bins[(size_t) (start + k + length / 2)] = a - b;
                w *= step;
            }
        }
    }

    int peak = 0;
    double total = 0.0;
    for (int i = 0; i <= size / 2; ++i)
    {
        total += std::norm (bins[(size_t) i]);
        if (std::norm (bins[(size_t) i]) > std::norm (bins[(size_t) peak]))
            peak = i;
    }

    double near = 0.0;
    for (int i = std::max (0, peak - 3); i <= std::min (size / 2, peak + 3); ++i)
        near += std::norm (bins[(size_t) i]);

    return 10.0 * std::log10 ((total - near) / total);
}

// Layer 1 holds eight loops of a 480 Hz sine (period 100 samples), 1100 to 1800 samples long,
// so no loop has a seam. Played away from its own pitch it must stay as pure as the read of
// the loops computed in double precision: each loop read at its own position, which the
// voice starts at the middle of its nominal loop length (a half sample for odd lengths).
TEST (Vst3Playing, NotesAwayFromTheMaterialsPitchStayAsPureAsTheExactRead)
{
    testsupport::ScopedUserDataFolder home;
    LocalInstrument local;
    ASSERT_TRUE (local.ok);

    std::vector<std::vector<float>> loops;
    std::vector<int> lengths;
    for (int k = 0; k < 8; ++k)
    {
        lengths.push_back (1100 + 100 * k);
        std::vector<float> loop ((size_t) lengths.back());
        for (size_t i = 0; i < loop.size(); ++i)
            loop[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * (double) i / 100.0));
        loops.push_back (std::move (loop));
    }
    local.setLayerLoops (0, loops);

    // Pitch bend reaches the pitch only through a control curve: curve 2 (pitch bend, an
    // identity table) to the voices' fine tune.
    auto bendCurve = local.processor->getCurveConfigTree (1).createCopy();
    auto output = bendCurve.getChild (0);
    output.setProperty ("outputParameterId", "voice_fine_tune", nullptr);
    output.setProperty ("amount", 1.0, nullptr);
    output.setProperty ("fineAmount", 0.0, nullptr);
    output.setProperty ("outputMode", 0, nullptr);
    local.processor->setCurveTrees (1, local.processor->getCurveEditorTree (1), bendCurve);

    juce::VST3PluginFormat format;
    constexpr int block = 128;
    HostedInstrument hosted (format, juce::AudioChannelSet::stereo(), block);
    ASSERT_TRUE (hosted.ready());
    hosted.restore (local.state());

    // The voice starts each loop at (nominal length - 1) / 2, the nominal lengths being the
    // first row of loop lengths at 48 kHz.
    std::vector<double> startPhases;
    for (const auto nominal : { 1117, 1217, 1297, 1409, 1483, 1567, 1637, 1741 })
        startPhases.push_back ((std::round (nominal * rate / 44100.0) - 1.0) * 0.5);

    struct Case
    {
        int note;
        int bend; // 14-bit pitch wheel, 8192 the centre; two semitones each way
        double ratio; // 0: whatever the bend gives, measured from the played pitch
    };
    const Case cases[] = {
        { 48, 8192, 0.5 },
        { 67, 8192, std::pow (2.0, 7.0 / 12.0) },
        { 60, 8192, 1.0 },
        { 72, 8192, 2.0 },
        { 60, 8192 + 4096, 0.0 },
    };

    const int heldBlocks = (int) (1.5 * rate) / block;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        SCOPED_TRACE (c.bend);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, c.note, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, c.bend), 1);
        const auto held = hosted.render (heldBlocks, midi);
        std::vector<double> played ((size_t) held.getNumSamples());
        for (size_t i = 0; i < played.size(); ++i)
            played[i] = held.getSample (0, (int) i);

        const auto start = held.getNumSamples() - 32768;
        auto ratio = c.ratio;

        if (ratio == 0.0)
        {
            // The peak to 1 ppm, so that the exact read plays the very same pitch.
            const auto coarse = spectralPeak (held, 0, start, 32768, 480.0);
            double best = -1.0;
            for (double f = coarse * 0.999; f < coarse * 1.001; f += coarse * 1.0e-6)
                if (const auto p = powerAt (held, 0, start, 32768, f); p > best)
                {
                    best = p;
                    ratio = f / 480.0;
                }
            EXPECT_GT (ratio, 1.001) << "the bend did not reach the pitch";
        }
        else
        {
            EXPECT_NEAR (spectralPeak (held, 0, start, 32768, 480.0 * ratio) / (480.0 * ratio), 1.0, 0.001);
        }

        const auto exact = freezereference::read ([&] (int k, int i) { return loops[(size_t) k][(size_t) i]; }, lengths,
                                                  startPhases, std::vector<float> (played.size(), (float) ratio));
        const auto playedDb = offPeakEnergyDecibels (played), exactDb = offPeakEnergyDecibels (exact);
        EXPECT_NEAR (playedDb, exactDb, 3.0) << "played " << playedDb << " dB, exact read " << exactDb << " dB";
        RecordProperty ("off_peak_db_note_" + std::to_string (c.note) + "_bend_" + std::to_string (c.bend),
                        std::to_string (playedDb) + " (exact " + std::to_string (exactDb) + ")");

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, c.note), 0);
        off.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
        hosted.render (1, off);
        hosted.render ((int) (5.0 * rate) / block);
    }
}

// Decaying feedback through the delays and their filters is where denormals grow; the host's
// thread here runs without flush-to-zero, as many hosts' threads do.
TEST (Vst3Playing, DecayingDelayTailsNeverLeaveANonFiniteOrDenormalSample)
{
    PlayingASine playing;
    ASSERT_TRUE (playing.ready);
    auto& local = playing.local;
    auto& hosted = playing.hosted;

    const std::pair<const char*, float> sends[] = {
        { "delay_a_layer_1_send", 1.0f }, { "delay_a_send_a", 0.6f },    { "delay_a_send_b", 0.3f },
        { "delay_b_send_a", 0.3f },       { "delay_a_time_ms", 30.0f }, { "delay_b_time_ms", 7.0f },
    };
    for (const auto& [id, plain] : sends)
        hosted.set (id, local.normalised (id, plain));

    const auto held = hosted.render (20, noteOn (60));
    EXPECT_GT (held.getMagnitude (0, 0, held.getNumSamples()), 0.0f);
    hosted.render (1, noteOff (60));
    hosted.set ("delay_a_layer_1_send", 0.0f);

    // 8 s of tail, every block checked as it leaves the module: the delays ring on, fade, and
    // once idle the bus is exactly silent.
    const auto tail = hosted.render (1500);
    EXPECT_GT (tail.getMagnitude (0, 0, 48000), 0.0f);
    EXPECT_EQ (tail.getMagnitude (tail.getNumSamples() - 96000, 96000), 0.0f);
}
// The wrapper's bypass drops the MIDI of bypassed blocks, note-offs included: a note released
// while bypassed must not sound on once bypass is lifted.
TEST (Vst3Playing, ANoteReleasedWhileBypassedIsSilentAfterBypassEnds)
{
    PlayingASine playing;
    ASSERT_TRUE (playing.ready);
    auto& hosted = playing.hosted;
    auto* bypass = hosted.plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    EXPECT_GT (hosted.render (40, noteOn (60)).getRMSLevel (0, 0, 40 * blockSize), 0.01f);
    bypass->setValueNotifyingHost (1.0f);
    const auto bypassed = hosted.render (40, noteOff (60));
    EXPECT_EQ (bypassed.getMagnitude (0, 0, bypassed.getNumSamples()), 0.0f);
    bypass->setValueNotifyingHost (0.0f);

    const auto after = hosted.render (800);
    EXPECT_LT (after.getRMSLevel (0, after.getNumSamples() - 50000, 50000), 1.0e-4f);

    // And the instrument still plays once bypass is lifted.
    EXPECT_GT (hosted.render (40, noteOn (64)).getRMSLevel (0, 10 * blockSize, 30 * blockSize), 0.01f);
}
} // namespace
