#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CommandInterface;

/** The read-only widget tools: bounds, live state, modulation display, size constraints and
    the component tree. Message thread only; each answers at once. */
namespace widgettools
{
    void handleGetWidgetBounds (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleGetWidgetState (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleGetWidgetModulationState (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleGetWidgetConstraints (CommandInterface& commands, const juce::var& request, ReplyCallback reply);
    void handleDumpComponentTree (CommandInterface& commands, const juce::var& request, ReplyCallback reply);

    /** The control keys of get_widget_state: "current_value" and "current_angle" (degrees) for
        a dial, "current_value" for a slider, "toggle_state" for a toggle; nothing for others. */
    void addControlKeys (juce::DynamicObject& result, juce::Component& component);

    /** "never", "sometimes", "always"; "unknown" for any other code. */
    juce::String growthName (int growthCode);

    /** One line of the tree dump: the widget's id and wire name, or "<component>" and its
        name, then tab state, visibility, effective enabled state and bounds. */
    juce::String describeComponentForTree (const juce::Component& component);

    /** The dump's lines: the root always, below it every component or only widgets, down to
        maxDepth levels (negative: all). */
    juce::StringArray collectTreeLines (const juce::Component& root, bool widgetsOnly, int maxDepth);
}
