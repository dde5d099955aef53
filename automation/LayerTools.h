#pragma once

#include "automation/CommandInterface.h"

class Widget;
class WidgetWireRegistry;

/** "Invalid layer (must be 1-8)": the reply to every layer number out of range. */
juce::String invalidLayerMessage();

/** The widget wired as primaryPrefix + layer + suffix, else as fallbackPrefix + layer +
    suffix; null when neither name is registered. */
Widget* findLayerWidget (const WidgetWireRegistry& registry, int layer, const juce::String& fallbackPrefix,
                         const juce::String& primaryPrefix, const juce::String& suffix);

/** The pipe's layer tools. Layers are numbered 1..8 on the pipe, 0..7 in the processor. */
namespace layertools
{
    /** The "layer" key by the integer conversion; false (and layer 0..) when outside 1..8. */
    bool readLayer (const juce::var& request, int& layer);

    /** A client's path text as a file: relative texts are taken from the working folder. */
    juce::File clientFile (const juce::String& text);

    void handleSetLayerRecording (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleGetLayerRecording (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleClickNew (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleClickRecord (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleClickPlay (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleFreezeLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleGetLayerContent (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleGetBlurNodeSizes (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleLoadWav (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleLoadLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleSaveLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleCopyLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handlePasteLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleGetCopySource (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
