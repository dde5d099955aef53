#pragma once

#include "automation/CommandInterface.h"

#include <functional>

/** Which instance this is and what its main buses carry. The three reports run on the pipe
    thread and read only the processor's bus snapshot; the rest run on the message thread. */
namespace instancetools
{
    /** "channels", "description", "is_discrete", "is_disabled", "speakers". */
    juce::var describeChannelSet (const juce::AudioChannelSet& set);
    /** The framework's description, with names of its own where JUCE 7 has none. */
    juce::String channelSetDescription (const juce::AudioChannelSet& set);
    /** The named set a layout request asks for, 1..12 channels; empty outside. */
    juce::AudioChannelSet requestedChannelSet (int channels);

    /** Set by the standalone program: the state of its output-format picker. Empty in the
        plug-in. */
    std::function<juce::var()>& outputFormatPickerState();

    // Pipe thread.
    void getInstanceInfo (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void getOutputLayoutState (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void getBusNegotiation (CommandInterface& ci, const juce::var& request, ReplyCallback reply);

    // Message thread.
    void requestOutputLayout (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void getOutputFormatPicker (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void showAudioSettings (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void openOutputFormatDialog (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
