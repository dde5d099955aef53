#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_core/juce_core.h>

class CommandInterface;

/** The pipe tools of choice lists and of the MIDI assignment of control-curve input sources:
    selecting a combo entry, running a combo's MIDI Assign action, and reading, cancelling and
    feeding the per-process assignment mode. Message thread only. */
namespace inputsourcetools
{
    /** The input source a request to accept_input_source_assign offers ("type", and "cc" for
        "cc"); 0 with the error text when it names none. */
    int inputSourceForRequest (const juce::var& request, juce::String& error);

    void handleSetComboBoxIndex (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTriggerComboMidiAssign (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetInputSourceAssignState (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleCancelInputSourceAssign (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleAcceptInputSourceAssign (CommandInterface&, const juce::var& request, ReplyCallback reply);
}
