#include "HostedInstrument.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace hostedinstrument;

// The layer holds a 1 kHz sine (period 48 samples at 48 kHz); middle C plays it as recorded,
// other notes move it by their interval. Every block is checked for NaN and denormals.
TEST (Vst3Playing, AFilledLayerSoundsAtTheNotesPitchAndNoteOffReleasesIt)
{
    testsupport::ScopedUserDataFolder home;
    LocalInstrument local;
    ASSERT_TRUE (local.ok);
    local.fillLayer (0, 48.0f);

    juce::VST3PluginFormat format;
    HostedInstrument hosted (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (hosted.ready());
    hosted.restore (local.state());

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

// Decaying feedback through the delays and their filters is where denormals grow; the host's
// thread here runs without flush-to-zero, as many hosts' threads do.
TEST (Vst3Playing, DecayingDelayTailsNeverLeaveANonFiniteOrDenormalSample)
{
    testsupport::ScopedUserDataFolder home;
    LocalInstrument local;
    ASSERT_TRUE (local.ok);
    local.fillLayer (0, 48.0f);

    juce::VST3PluginFormat format;
    HostedInstrument hosted (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (hosted.ready());
    hosted.restore (local.state());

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
} // namespace
