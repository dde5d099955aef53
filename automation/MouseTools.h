#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class CommandInterface;

/** Clicks, double-clicks and drags built as synthetic mouse events and given straight to a
    widget's own handlers, synchronously inside the command; the drags can record how traced
    widgets, parameters and renders moved after every step. Message thread only. */
namespace mousetools
{
    /** What a drag records after each step. */
    struct TraceRequest
    {
        juce::StringArray widgetIds, parameterIds, renderIds;
        juce::String renderPrefix;
        /** The request held a non-empty array (perhaps of empty texts only) for any list, or
            for the render list. */
        bool anyListGiven = false, renderListGiven = false;

        /** Any list non-empty (a list of empty texts counts). */
        bool isOn() const;
        /** Render ids and a prefix both given. */
        bool rendersOn() const;
    };

    /** The key's array elements as texts, empty ones skipped; anything but an array gives none. */
    juce::StringArray readTraceIdList (const juce::var& request, const juce::Identifier& key);
    TraceRequest readTraceRequest (const juce::var& request);

    /** A direct child of the editor with that component id, else the first widget in a
        depth-first walk from the editor whose qualified id or wire name is the id. */
    juce::Component* findTraceComponent (juce::Component& editor, const juce::String& id);

    /** {"phase", "step", "widgets", "parameters"}: the traced widgets that resolve and the
        normalised values of the traced ids that are parameters. */
    juce::var buildDragTraceStep (juce::Component& editor, juce::AudioProcessorValueTreeState& parameters,
                                  const TraceRequest& trace, const juce::String& phase, int step);
    /** Adds "render_captures" when renders are on: one PNG per resolving render id in the
        capture folder, named from the prefix, id, phase and step. */
    void addRenderCaptures (juce::var& record, juce::Component& editor, const TraceRequest& trace,
                            const juce::String& phase, int step);

    /** The deepest visible component at a point in the editor's coordinates that accepts the
        hit test, front-most first; null outside the editor. */
    juce::Component* findComponentAt (juce::Component& editor, juce::Point<int> point);

    void handleSimulateMouseClick (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSimulateRightClick (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSimulateMouseDoubleClick (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleClickAt (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSimulateDoubleClickAt (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSimulateMouseDrag (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSimulateMouseDrag2d (CommandInterface& ci, const juce::var& request, ReplyCallback reply);

    /** The reply of a gesture whose target a handler deleted. */
    inline constexpr const char* targetDeletedError = "Target was deleted during simulated input";
}
