#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_core/juce_core.h>

class CommandInterface;

/** The tab tools: switch JUCE tab sets by index, toolkit tab containers by id or index, any
    tab by name, and list both kinds. Message thread only; each answers at once. */
namespace tabtools
{
    void handleSetTab (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleSetNestedTab (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleSelectTab (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleSelectTabByName (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleListTabs (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
}
