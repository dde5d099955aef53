// MIDI that reaches the processor from the interface and tools rather than from the host.

#include "processor/MidiInputs.h"

#include <cmath>
#include <vector>

namespace
{
/** The ids MIDI learn may bind, in learnable-index order. */
juce::StringArray learnableParameterIds()
{
    // Three master ids and nine for each of the eight layers make 75: level_1 has index 3,
    // coarse_tune_1 index 4 and level_2 index 12. MIDI learn binds controllers to these indices
    // but saves the ids themselves.
    juce::StringArray ids { "master_transpose", "master_fine_tune", "master_volume" };

    for (int n = 1; n <= 8; ++n)
        for (auto* prefix : { "level_", "coarse_tune_", "fine_tune_", "transpose_", "filter_cutoff_", "filter_resonance_",
                              "mute_", "solo_", "filter_enabled_" })
            ids.add (prefix + juce::String (n));

    return ids;
}
} // namespace

MidiInputs::MidiInputs (juce::AudioProcessorValueTreeState& parameters)
{
    midiLearn.setLearnableParameters (parameters, learnableParameterIds());
}

void MidiInputs::setToolbarPlayActive (bool on)
{
    const juce::ScopedLock sl (toolbarPlayLock);
    toolbarPlayActive.store (on);
    // The message also passes through trackHeldNote, so the test note enters and leaves the
    // held-note table like a played one.
    queueMidiMessage (on ? juce::MidiMessage::noteOn (1, 60, 0.8f)
                         : juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));
}

void MidiInputs::ensureToolbarPlayActive()
{
    // The check and the start share one hold of the lock, so two threads cannot both queue a
    // note-on. setToolbarPlayActive takes the lock a second time, which works because
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (toolbarPlayLock);
    if (! toolbarPlayActive)
        setToolbarPlayActive (true);
}

void MidiInputs::startToolbarPlayIf (const std::function<bool()>& stillWanted)
{
    const juce::ScopedLock sl (toolbarPlayLock);
    // stillWanted runs with the lock held, and only if the note is not sounding; it must not wait
    // for a thread that needs this lock.
    if (! toolbarPlayActive && stillWanted())
        setToolbarPlayActive (true);
}

void MidiInputs::forgetToolbarPlay()
{
    const juce::ScopedLock sl (toolbarPlayLock);
    toolbarPlayActive.store (false);
}

void MidiInputs::forgetToolbarPlayAndWaitingNoteOns()
{
    const juce::ScopedLock sl (toolbarPlayLock);
    toolbarPlayActive.store (false);
    keyboardMidiQueue.dropWaitingNoteOns();
}

void MidiInputs::trackHeldNote (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    if (size < 2)
        return;

    const int status = data[0];
    const int note = data[1];
    if (status < 0x80 || status > 0x9F || note >= 128)
        return;

    // A note-on with velocity 0 is a release, as MIDI defines it. The bytes 0x93, 60, 100 mark
    // heldNotes[3][60] as held at 100 / 127 = 0.787; with 0 as the last byte they clear it.
    const int velocity = size >= 3 ? juce::jmin ((int) data[2], 127) : 0;
    const bool on = (status & 0xF0) == 0x90 && velocity != 0;

    const juce::ScopedLock sl (midiLock);
    heldNotes[status & 0x0F][note] = { on, on ? (float) velocity / 127.0f : 0.0f };
}

MidiInputs::HeldNote MidiInputs::getHeldNote (int channel, int note) const
{
    if (channel < 1 || channel > 16 || note < 0 || note > 127)
        return {};

    const juce::ScopedLock sl (midiLock);
    // Channels count from 1 in the argument and from 0 in the table: channel 4 reads row 3.
    return heldNotes[channel - 1][note];
}

void MidiInputs::clearHeldNotes()
{
    const juce::ScopedLock sl (midiLock);

    for (auto& channel : heldNotes)
        for (auto& note : channel)
            note = {};
}

void MidiInputs::queueMidiMessage (const juce::MidiMessage& message)
{
    trackHeldNote (message);

    if (message.isController())
    {
        const auto number = message.getControllerNumber();
        if (number >= 0 && number < 128)
        {
            const auto value = (float) message.getControllerValue() / 127.0f;
            controllerState.controllers[number].store (value);
            midiLearn.handleControllerChange (number, value);
        }
    }
    else if (message.isChannelPressure())
    {
        controllerState.channelPressure.store ((float) message.getChannelPressureValue() / 127.0f);
    }
    else if (message.isPitchWheel())
    {
        // The wheel's 14-bit value runs from 0 to 16383, so its centre, 8192, is stored as just
        // over 0.5, not as 0.
        controllerState.pitchBend.store ((float) message.getPitchWheelValue() / 16383.0f);
    }

    // A host may restore state on a thread of its own while the interface plays notes:
    // producers take turns here, and the audio thread reads without waiting.
    const juce::ScopedLock sl (midiQueueWriteLock);
    keyboardMidiQueue.push (message, 0);
}

void MidiInputs::replayHeldNotes (const RawParameterCache& rawParameters)
{
    struct Entry
    {
        int channel, note;
        float velocity;
    };
    std::vector<Entry> entries;
    entries.reserve (128);

    // The notes are copied out first and queued after the walk, because queueMidiMessage writes to
    // the same table through trackHeldNote.
    forEachHeldNote ([&] (int c, int n, float velocity)
    {
        if (auto* enabled = rawParameters.midiChannel[c]; enabled != nullptr && enabled->load() < 0.5f)
            return;

        // 16 channels of 128 notes give at most 2048 entries, so every held note fits.
        if (entries.size() < 2048)
            entries.push_back ({ c + 1, n, velocity });
    });

    for (const auto& e : entries)
    {
        // Rounding restores the original byte: 100 / 127 times 127 may land just under 100, which
        // a plain cast would turn into 99.
        const auto velocity = (int) std::nearbyint (e.velocity * 127.0f);
        queueMidiMessage (juce::MidiMessage::noteOff (e.channel, e.note, (juce::uint8) 0));
        queueMidiMessage (juce::MidiMessage::noteOn (e.channel, e.note, (juce::uint8) juce::jlimit (0, 127, velocity)));
    }
}
