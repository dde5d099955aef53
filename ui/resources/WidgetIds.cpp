/*
 * Builds dotted widget ids from a parent path and the name a node gives itself, or a made-up one.
 */
#include "ui/resources/WidgetIds.h"

juce::String makeQualifiedWidgetId (const juce::String& parentPath, const juce::var& node, int index)
{
    juce::String localId;
    auto* object = node.getDynamicObject();

    if (object != nullptr && object->hasProperty ("id"))
    {
        localId = object->getProperty ("id").toString();
    }
    else
    {
        localId = (object != nullptr && object->hasProperty ("template")) ? object->getProperty ("template").toString()
                                                                          : juce::String ("widget");
        // Under "main", a node with template "knob" and index 2 becomes "main.knob_2"; a negative
        // index gives "main.knob".
        if (index >= 0)
            localId << "_" << index;
    }

    return parentPath.isNotEmpty() ? parentPath + "." + localId : localId;
}
