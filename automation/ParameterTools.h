#pragma once

#include "automation/CommandInterface.h"

/** Parameters, MIDI injected as the on-screen keyboard sends it, a pause of the message
    thread and the stop of everything. Message thread. */
namespace parametertools
{
    /** The velocity byte of a 0..1 velocity: times 127, a half to the even neighbour, 0..127. */
    int velocityByte (float velocity) noexcept;

    void getParameters (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void getParameter (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void setParameter (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void triggerNote (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void sendMidiCc (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void sendMidiPitchbend (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void sendMidiChannelPressure (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void wait (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void stopAll (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
