#pragma once

#include <juce_core/juce_core.h>

/** The dotted id of a widget: the parent path, a dot, and the node's "id"; without one, its
    "template" (or "widget") followed by "_" and the index when the index is 0 or more. */
juce::String makeQualifiedWidgetId (const juce::String& parentPath, const juce::var& node, int index);
