#pragma once

#include "engine/MidiControllerState.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiLearnManager.h"
#include "processor/MidiMessageFifo.h"

#include <atomic>

/** MIDI that reaches the processor from the interface and tools rather than from the host:
    the queue the audio thread drains at the top of every block, the held-note table, the
    controller values the curves read, MIDI learn and the toolbar's test note. */
class MidiInputs
{
public:
    using HeldNote = CorvaneAudioProcessor::HeldNote;

    /** Gives MIDI learn its learnable parameters. Message thread. */
    explicit MidiInputs (juce::AudioProcessorValueTreeState& parameters);

    /** Records held notes and controller values, then queues the message for the audio
        thread; a full queue drops it. Any thread: producers are serialised here, and the audio
        thread, the queue's only reader, never waits for them. */
    void queueMidiMessage (const juce::MidiMessage& message);
    /** Updates the held-note table for a note message; other messages change nothing. Any
        thread. */
    void trackHeldNote (const juce::MidiMessage& message);
    /** Channel 1..16 and note 0..127; outside those a note that is not held. Any thread. */
    HeldNote getHeldNote (int channel, int note) const;
    /** Forgets every held note. Any thread. */
    void clearHeldNotes();
    /** Queues a note-off and a note-on again for every held note on a channel that the
        parameters leave enabled. Message thread. */
    void replayHeldNotes (const RawParameterCache& rawParameters);
    /** Calls fn (channel 0..15, note, velocity) for every held note, channel by channel, under
        the table's lock. Any thread but the audio thread. */
    template <typename Fn>
    void forEachHeldNote (Fn&& fn) const
    {
        const juce::ScopedLock sl (midiLock);

        for (int c = 0; c < 16; ++c)
            for (int n = 0; n < 128; ++n)
                if (heldNotes[c][n].held)
                    fn (c, n, heldNotes[c][n].velocity);
    }

    /** A controller message of the host's MIDI: its value for the curves, then MIDI learn.
        Audio thread. */
    void takeHostController (int number, float value) noexcept
    {
        controllerState.controllers[number].exchange (value);
        midiLearn.handleControllerChange (number, value);
    }

    /** Read by the audio thread at the top of every block. */
    MidiMessageFifo& getKeyboardMidiQueue() noexcept { return keyboardMidiQueue; }
    /** Written by the queue's producers and block processing; any thread reads. */
    MidiControllerState& getControllerState() noexcept { return controllerState; }
    const MidiControllerState& getControllerState() const noexcept { return controllerState; }
    MidiLearnManager& getMidiLearnManager() noexcept { return midiLearn; }

    /** Starts (note-on, channel 1, note 60, velocity 0.8) or stops the toolbar's test note.
        Each call queues its message, whatever the previous state. Any thread but the audio
        thread: the flag and the queued message change together. */
    void setToolbarPlayActive (bool on);
    /** Starts the test note unless it already sounds. Any thread but the audio thread. */
    void ensureToolbarPlayActive();
    /** Starts the test note unless it already sounds, when stillWanted() says so, asked while
        no other thread can start or stop it: a restore on a host thread asks the user's setting,
        which the message thread may switch off meanwhile. Any thread but the audio thread. */
    void startToolbarPlayIf (const std::function<bool()>& stillWanted);
    bool isToolbarPlayActive() const noexcept { return toolbarPlayActive.load(); }
    /** The test note was stopped with everything else; queues nothing. Any thread but the
        audio thread. */
    void forgetToolbarPlay();
    /** Forgets the test note and drops every note-on still waiting in the queue, as one step
        against a test note started on another thread. Any thread but the audio thread. */
    void forgetToolbarPlayAndWaitingNoteOns();

private:
    MidiMessageFifo keyboardMidiQueue;
    juce::CriticalSection midiQueueWriteLock; // serialises producers; the reader never takes it
    HeldNote heldNotes[16][128];
    juce::CriticalSection midiLock; // guards heldNotes
    MidiControllerState controllerState;
    // A host's restore on its own thread stops and starts the note too. The lock orders the
    // flag with the queued note-on or note-off; the audio thread never takes it.
    juce::CriticalSection toolbarPlayLock;
    std::atomic<bool> toolbarPlayActive { false };
    MidiLearnManager midiLearn;

    JUCE_DECLARE_NON_COPYABLE (MidiInputs)
};
