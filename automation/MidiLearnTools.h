#pragma once

#include "automation/CommandInterface.h"

/** MIDI learn as the editor's menus drive it, mapping files, and the instance signature.
    Message thread. */
namespace midilearntools
{
    /** A request's path made absolute against the working folder. */
    juce::File resolvePath (const juce::String& path);

    void start (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void cancel (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void getAssignment (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void unlearn (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void clearAll (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void saveAll (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void loadAll (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void getInstanceSignature (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
