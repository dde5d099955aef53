#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CommandInterface;
class VortaneTabComponent;

/** The pipe tools of the nine Vortane units: the processor's units, the per-voice rotation the
    audio thread publishes, and the editor-side state of the "Modulators" tab's widgets. Units
    are 1..9 on the pipe and "C1".."C9" in replies. Message thread only. */
namespace vortanetools
{
    /** The "Modulators" tab of the editor, whichever main tab shows: the first tab set among the
        editor's children and grandchildren, then each of its tab contents and their children. */
    VortaneTabComponent* getVortaneTab (juce::Component& editor);

    void handleGetVortaneState (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetVortane (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetVortane (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleClearVortaneVoiceState (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleClearAllVortanes (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetVortaneGrid (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetVortanePoints (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetVortaneStaticMode (CommandInterface&, const juce::var& request, ReplyCallback reply);
}
