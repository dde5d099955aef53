#pragma once

#include "automation/CommandInterface.h"

class SharedSurroundTabComponent;

/** Surround gains as the engine's panner gives them, and the Editor tab's dot selection. */
namespace surroundtools
{
    /** The first SharedSurroundTabComponent in the editor's tree, depth first, the editor
        itself tested first; null when the tabs were not built. */
    SharedSurroundTabComponent* getSharedSurroundTab (CommandInterface& ci);

    void handleGetSurroundGains (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSelectSharedSurroundTarget (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleGetSharedSurroundSelection (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
