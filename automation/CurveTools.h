#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CommandInterface;
class ControllersTabComponent;

/** The pipe tools of the nine control curves: export, copy and paste of their shapes, and
    curve files written from a description. Curves are 1..9 on the pipe. Message thread only. */
namespace curvetools
{
    /** The first "Controllers" tab in a depth-first walk from the editor. Only the current main
        tab's content hangs in the tree, so this finds it only while it shows. */
    ControllersTabComponent* getControllersTab (juce::Component& editor);

    /** The "CurveEditor" and "CurveConfig" trees a save request describes; false with the error
        text for a request that may not be written. */
    bool buildCurveFileTrees (const juce::var& request, juce::ValueTree& editorTree, juce::ValueTree& configTree,
                              juce::String& error);

    void handleControlCurveFileSave (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetControlCurve (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetControlCurveConfig (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleCopyControlCurve (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handlePasteControlCurve (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetControlCurveCopySource (CommandInterface&, const juce::var& request, ReplyCallback reply);
}
