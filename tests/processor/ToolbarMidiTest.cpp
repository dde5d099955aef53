/*
 * Checks what happens to MIDI that does not come from the host's buffer: each message is put in a
 * queue, and the same call updates the held notes and controller values. No audio is rendered; the
 * tests empty the queue themselves, as its one reader. The two results are checked separately,
 * because a message dropped by a full queue still has to change the held notes. The last test runs
 * two writers against one reader to show that nothing is lost or put out of order.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace toolbarmiditest
{
class ToolbarMidi : public ::testing::Test
{
protected:
    // Empties the queue and returns its messages in order, so a second call sees only what was
    // queued in between. Each message is expected at sample position 0.
    std::vector<juce::MidiMessage> drain()
    {
        std::vector<juce::MidiMessage> out;
        processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int position)
                                                {
                                                    EXPECT_EQ (position, 0);
                                                    out.push_back (m);
                                                });
        return out;
    }

    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
};

TEST_F (ToolbarMidi, EveryCallQueuesItsNoteAndEnsureStartsItOnlyOnce)
{
    processor.setToolbarPlayActive (true);
    processor.setToolbarPlayActive (true);
    processor.ensureToolbarPlayActive();

    auto queued = drain();
    // Two notes from the two direct calls. The ensure call adds none, because play is already
    // active.
    ASSERT_EQ (queued.size(), 2u);
    for (const auto& m : queued)
    {
        EXPECT_TRUE (m.isNoteOn());
        EXPECT_EQ (m.getChannel(), 1);
        EXPECT_EQ (m.getNoteNumber(), 60);
        EXPECT_EQ (m.getVelocity(), 102);
        EXPECT_EQ (m.getTimeStamp(), 0.0);
    }
    EXPECT_TRUE (processor.getMidiInputs().getHeldNote (1, 60).held);

    processor.setToolbarPlayActive (false);
    queued = drain();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOff());
    EXPECT_FALSE (processor.getMidiInputs().isToolbarPlayActive());
    EXPECT_FALSE (processor.getMidiInputs().getHeldNote (1, 60).held);

    processor.ensureToolbarPlayActive();
    // After the switch-off the same ensure call does start a note.
    EXPECT_EQ (drain().size(), 1u);
}

TEST_F (ToolbarMidi, HeldNotesAndControllersFollowTheQueuedMessages)
{
    processor.queueMidiMessage (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    EXPECT_TRUE (processor.getMidiInputs().getHeldNote (3, 60).held);
    EXPECT_FLOAT_EQ (processor.getMidiInputs().getHeldNote (3, 60).velocity, 100.0f / 127.0f);

    // A note-on with velocity 0 is a release in MIDI, so it has to clear the held note and its
    // velocity.
    processor.queueMidiMessage (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 0));
    EXPECT_FALSE (processor.getMidiInputs().getHeldNote (3, 60).held);
    EXPECT_EQ (processor.getMidiInputs().getHeldNote (3, 60).velocity, 0.0f);

    processor.queueMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 127));
    processor.queueMidiMessage (juce::MidiMessage::pitchWheel (1, 8192));
    processor.queueMidiMessage (juce::MidiMessage::channelPressureChange (1, 64));

    const auto& state = processor.getMidiInputs().getControllerState();
    EXPECT_EQ (state.controllers[7].load(), 1.0f);
    // The wheel has 14 bits, 0 to 16383, so its centre 8192 maps to slightly more than 0.5.
    EXPECT_FLOAT_EQ (state.pitchBend.load(), 8192.0f / 16383.0f);
    EXPECT_FLOAT_EQ (state.channelPressure.load(), 64.0f / 127.0f);
    // Two note messages and three controller messages: the one treated as a release was queued as
    // well.
    EXPECT_EQ (drain().size(), 5u);
}

TEST_F (ToolbarMidi, FullQueueDropsTheMessageButStillTracksTheNote)
{
    // 255 messages fill the queue. The modulo keeps the controller value within MIDI's 0 to 127.
    for (int i = 0; i < 255; ++i)
        processor.queueMidiMessage (juce::MidiMessage::controllerEvent (1, 1, i % 128));

    processor.queueMidiMessage (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));
    EXPECT_TRUE (processor.getMidiInputs().getHeldNote (2, 64).held);

    const auto queued = drain();
    ASSERT_EQ (queued.size(), 255u);
    // The last message is still a controller, so the note was dropped and did not push out an
    // older one.
    EXPECT_TRUE (queued.back().isController());
}

TEST_F (ToolbarMidi, TwoProducersAndTheAudioReaderLoseNothingAndCorruptNothing)
{
    constexpr int perProducer = 2000;
    std::atomic<bool> producing { true };
    // One list per channel, and so per producer. Only the reader thread touches them until it is
    // joined.
    std::vector<int> received[2];

    std::thread reader ([&]
                        {
                            auto take = [&]
                            {
                                processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int)
                                                                        { received[m.getChannel() - 1].push_back (m.getNoteNumber()); });
                            };
                            while (producing.load())
                                take();
                            // One more pass after the flag drops, for messages queued after the
                            // loop's last drain.
                            take();
                        });

    auto produce = [&] (int channel)
    {
        for (int i = 0; i < perProducer; ++i)
        {
            // Retry while full: only the reader frees slots.
            while (processor.getMidiInputs().getKeyboardMidiQueue().getNumReady() >= 250)
                std::this_thread::yield();
            // The channel names the producer and the note number its position in the sequence.
            // Velocity is 1 because 0 would make it a release.
            processor.queueMidiMessage (juce::MidiMessage::noteOn (channel, i % 128, (juce::uint8) 1));
        }
    };

    std::thread host (produce, 2);
    produce (1);
    host.join();
    // Cleared only when both producers are done, so the reader's final pass finds everything that
    // is left.
    producing.store (false);
    reader.join();

    for (int c = 0; c < 2; ++c)
    {
        // The size is checked as well as the order, because losing exactly 128 messages in a row
        // would leave the note pattern looking intact.
        ASSERT_EQ ((int) received[c].size(), perProducer) << c;
        for (int i = 0; i < perProducer; ++i)
            ASSERT_EQ (received[c][(size_t) i], i % 128);
    }
}
} // namespace
