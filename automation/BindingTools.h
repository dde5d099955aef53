#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class CommandInterface;

/** wait_for_idle and get_param_bindings. Message thread only. */
namespace bindingtools
{
    /** Replies "idle" from a call posted behind everything already queued; nothing when the
        editor is gone by then (the bridge's time-out answers). */
    void handleWaitForIdle (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleGetParamBindings (CommandInterface& commands, const juce::var& request, ReplyCallback reply);

    /** Parameter id to the qualified ids of the widgets in the tree that bind it, once per
        listing; empty ids are skipped. Ordered by juce::String::compare. */
    std::map<juce::String, juce::StringArray> collectParamBindings (const juce::Component& root);

    /** Shallower ids (fewer ".") first, then text order; the first is the primary widget. */
    void orderBindingIds (juce::StringArray& ids);
}
