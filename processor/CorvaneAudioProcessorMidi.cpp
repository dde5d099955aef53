// MIDI that reaches the processor from the interface and tools: the facade over MidiInputs.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/MidiInputs.h"

// releaseResources calls forgetToolbarPlay on the same MidiInputs, so do not count on a state set
// here lasting through a release.
void CorvaneAudioProcessor::setToolbarPlayActive (bool on) { midiInputs->setToolbarPlayActive (on); }
void CorvaneAudioProcessor::ensureToolbarPlayActive() { midiInputs->ensureToolbarPlayActive(); }
bool CorvaneAudioProcessor::isToolbarPlayActive() const noexcept { return midiInputs->isToolbarPlayActive(); }
void CorvaneAudioProcessor::trackHeldNote (const juce::MidiMessage& message) { midiInputs->trackHeldNote (message); }
void CorvaneAudioProcessor::queueMidiMessage (const juce::MidiMessage& message) { midiInputs->queueMidiMessage (message); }

// The note is returned by value: the caller holds a picture of that moment and has to ask again to
// see later changes.
CorvaneAudioProcessor::HeldNote CorvaneAudioProcessor::getHeldNote (int channel, int note) const
{
    return midiInputs->getHeldNote (channel, note);
}

// The queue belongs to MidiInputs and is handed out for writing, so the reference must not be kept
// longer than the processor lives.
MidiMessageFifo& CorvaneAudioProcessor::getKeyboardMidiQueue() noexcept { return midiInputs->getKeyboardMidiQueue(); }
const MidiControllerState& CorvaneAudioProcessor::getControllerState() const noexcept { return midiInputs->getControllerState(); }
MidiLearnManager& CorvaneAudioProcessor::getMidiLearnManager() noexcept { return midiInputs->getMidiLearnManager(); }
