/*
 * Answers the pipe requests that record, freeze, reset, copy, load, save and inspect layers. A
 * handler that takes a layer checks it through takeLayer before it touches the processor, then
 * acts, and sends a juce::DynamicObject or a plain response through reply. Layer numbers stay
 * one-based in requests, replies and ci.layerCopySource, and are lowered by one at the processor
 * call. Copy and paste are separate requests joined only by ci.layerCopySource, so a copy has to
 * come before a paste.
 */
#include "automation/LayerTools.h"

#include "automation/RenderTools.h"
#include "automation/RequestValues.h"
#include "automation/SyntheticMouse.h"
#include "engine/BlurLayer.h"
#include "params/ParameterIds.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/Widget.h"

// The range comes from layerRangeText(), so the wording follows that function instead of holding
// its own numbers.
juce::String invalidLayerMessage()
{
    return "Invalid layer (must be " + layerRangeText() + ")";
}

// The fallback prefix stands before the primary one in the parameter list although the primary is
// looked up first. All three texts have the same type, so a swapped call still compiles. For layer
// 3, handleClickRecord tries "ss_layer_3_record_btn" and then "layer_3_record_btn".
Widget* findLayerWidget (const WidgetWireRegistry& registry, int layer, const juce::String& fallbackPrefix,
                         const juce::String& primaryPrefix, const juce::String& suffix)
{
    const juce::String number (layer);
    if (auto* primary = registry.find (primaryPrefix + number + suffix))
        return primary;
    return registry.find (fallbackPrefix + number + suffix);
}

namespace layertools
{
namespace
{
    using Object = juce::DynamicObject;
    // nodeSizes asks for node indices 0 to 7; an index without a node is left out of its list.
    constexpr int nodesPerLayer = 8;

    // The var takes a counted reference to the object, which is freed when the last var holding it
    // goes.
    juce::var objectReply (Object* object) { return juce::var (object); }

    // The returned object has no owner yet. Each caller has to wrap it in a var, through
    // objectReply or contentEntry, or it leaks.
    Object* startReply (bool success = true)
    {
        auto* object = new Object();
        object->setProperty ("success", success);
        return object;
    }

    /** Reads the layer or answers the invalid-layer reply; false when it answered. */
    bool takeLayer (const juce::var& request, int& layer, const ReplyCallback& reply)
    {
        // On false the client already has its answer and layer may still hold the rejected number,
        // so the caller has to return at once without replying or using it.
        if (readLayer (request, layer))
            return true;
        reply (CommandInterface::makeResponse (false, invalidLayerMessage()));
        return false;
    }

    // The recording flag is read back from the processor, so after a set request the client sees
    // the state that resulted, not the one it asked for.
    juce::var recordingReply (CorvaneAudioProcessor& processor, int layer)
    {
        auto* object = startReply();
        object->setProperty ("layer", layer);
        object->setProperty ("recording", processor.isLayerRecording (layer - 1));
        return objectReply (object);
    }

    // Fills the object it is given, or a new one when it gets null. That lets
    // handleGetLayerContent put the keys straight into a reply for one layer, and build separate
    // list entries for all of them.
    juce::var contentEntry (CorvaneAudioProcessor& processor, int layer, Object* object = nullptr)
    {
        if (object == nullptr)
            object = new Object();
        const bool hasContent = processor.layerHasContent (layer - 1);
        object->setProperty ("layer", layer);
        object->setProperty ("has_content", hasContent);
        object->setProperty ("empty", ! hasContent);
        return juce::var (object);
    }

    // Describes one layer's nodes for one channel. The channel is passed to getNode as the request
    // gave it; where that returns null, the node is skipped.
    juce::var nodeSizes (CorvaneAudioProcessor& processor, int layer, int channel)
    {
        auto* entry = new Object();
        entry->setProperty ("layer", layer);

        juce::Array<juce::var> nodes;
        if (auto* engineLayer = processor.getLayer (layer - 1))
        {
            entry->setProperty ("length_multiplier", engineLayer->getLengthMultiplier());
            entry->setProperty ("transport_mode", engineLayer->getTransportMode());
            // Mode 1 is reported as "impact"; every other value reads as "blur".
            entry->setProperty ("layer_mode", engineLayer->getLayerMode() == 1 ? "impact" : "blur");
            entry->setProperty ("start_position", engineLayer->getStartPosition());

            for (int index = 0; index < nodesPerLayer; ++index)
            {
                const auto* node = engineLayer->getNode (channel, index);
                if (node == nullptr)
                    continue;
                auto* nodeObject = new Object();
                // The index is sent along because skipped nodes leave gaps: an entry's place in
                // the list need not be its node number.
                nodeObject->setProperty ("node", index);
                nodeObject->setProperty ("bufSize", (int) node->length);
                nodeObject->setProperty ("maxAlloc", (int) node->capacity);
                // The share of the capacity in use: length 512 of capacity 2048 gives 0.25. A
                // capacity below 1 gives 0.0, which avoids dividing by zero.
                nodeObject->setProperty ("ratio", node->capacity < 1 ? 0.0 : (double) node->length / (double) node->capacity);
                nodes.add (juce::var (nodeObject));
            }
        }
        // Set outside the null check, so a layer the processor does not return still yields an
        // entry with its number and an empty list.
        entry->setProperty ("nodes", nodes);
        return juce::var (entry);
    }

    juce::Result loadAudioFile (CorvaneAudioProcessor& processor, int layer, const juce::File& file)
    {
        // An import needs the engine's rate; without an audio device no host ever gave one.
        rendertools::prepareLikeHost (processor);
        // The preparation above has to come first. The import's own result is handed back
        // untouched for addImportOutcome to translate.
        return processor.loadAudioFileIntoLayer (layer - 1, file);
    }

    /** A refused import is no success: the client reads why, in the dialog's words. */
    void addImportOutcome (Object* object, const juce::Result& outcome)
    {
        // Replaces the "success" that startReply set to true, so this has to run after startReply.
        object->setProperty ("success", outcome.wasOk());
        if (outcome.failed())
            object->setProperty ("error", outcome.getErrorMessage());
    }

    // The comparison ignores case, so "Pad.CVL" counts as a layer file too.
    bool hasLayerFileExtension (const juce::File& file) { return file.hasFileExtension ("cvl"); }

    // Called only for failed results; "success" was already set to false through startReply
    // (result.ok).
    void addFileOutcome (Object* object, const FileOperationResult& result)
    {
        object->setProperty ("error", result.code);
        object->setProperty ("details", result.message);
    }
}

bool readLayer (const juce::var& request, int& layer)
{
    // The number is stored before it is tested, so the caller's variable changes even when the
    // result is false.
    layer = requestvalues::readInt (request, "layer");
    return layer >= 1 && layer <= parameterids::numLayers;
}

juce::File clientFile (const juce::String& text)
{
    // The framework asserts on a relative text given to File itself.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

void handleSetLayerRecording (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    // The flag is applied first and read back by recordingReply, so the order of these two calls
    // matters.
    ci.processor.setLayerRecording (layer - 1, requestvalues::readFlag (request, "recording"));
    reply (recordingReply (ci.processor, layer));
}

void handleGetLayerRecording (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    reply (recordingReply (ci.processor, layer));
}

void handleClickNew (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    ci.processor.resetLayerToNew (layer - 1);
    // A reset layer must not stay the copy source. If layer 2 was copied and is now reset, the
    // source becomes -1 and the next paste answers that none is selected; another layer's copy
    // survives.
    if (ci.layerCopySource == layer)
        ci.layerCopySource = -1;

    auto* object = startReply();
    object->setProperty ("layer_recording", ci.processor.isLayerRecording (layer - 1));
    reply (objectReply (object));
}

void handleClickRecord (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // A missing key reads as false, which takes the path of the simulated button click.
    const bool latched = (bool) request.getProperty ("latched", false);

    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    auto& processor = ci.processor;
    if (latched)
    {
        // The latched path talks to the processor directly and needs no widget: it turns recording
        // on, resets the coarse tune and selects the layer.
        processor.setLayerRecording (layer - 1, true);
        // The pitch goes back to its default even when record mode was refused.
        if (auto* coarse = processor.getParameters().getParameter ("coarse_tune_" + juce::String (layer)))
            coarse->setValueNotifyingHost (coarse->getDefaultValue());
        processor.setSelectedLayer (layer - 1);
    }
    else
    {
        // The unlatched path goes through the real button, so its own click handling decides what
        // happens. It therefore needs a registered widget and fails when neither name is found.
        auto* button = findLayerWidget (ci.wireRegistry, layer, "layer_", "ss_layer_", "_record_btn");
        if (button == nullptr)
        {
            reply (CommandInterface::makeResponse (false, "Record button not found for layer " + juce::String (layer)));
            return;
        }
        // The simulated click reaches a disabled button too, which ignores it.
        if (! button->isEnabled())
        {
            reply (CommandInterface::makeResponse (false, "Record button for layer " + juce::String (layer) + " is disabled"));
            return;
        }
        simulateClick (*button);
    }

    auto* object = startReply();
    // Neither path assumes that recording started; the client gets the state the processor reports
    // now.
    object->setProperty ("layer_recording", processor.isLayerRecording (layer - 1));
    reply (objectReply (object));
}

void handleClickPlay (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto& processor = ci.processor;
    // Without the key the request acts as a toggle: if play is enabled now, latched becomes false.
    // With the key, the value asked for is set whatever the present state.
    const bool latched = requestvalues::hasKey (request, "latched") ? requestvalues::readFlag (request, "latched")
                                                                    : ! processor.getToolbarPlayEnabled();

    // Enabled and active are set together to the same value, so this request never leaves them
    // different by its own doing.
    processor.setToolbarPlayEnabled (latched);
    processor.setToolbarPlayActive (latched);

    auto* object = startReply();
    object->setProperty ("latched", latched);
    reply (objectReply (object));
}

void handleFreezeLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    // Freezing means not recording, so the flag is inverted: freeze true gives wanted false.
    const bool wanted = ! requestvalues::readFlag (request, "freeze");
    ci.processor.setLayerRecording (layer - 1, wanted);
    // Reading back shows whether the change took hold. With freeze true, a recording state of
    // false matches wanted and replies success and frozen; a state still true replies failure with
    // an error text.
    const bool recording = ci.processor.isLayerRecording (layer - 1);

    auto* object = startReply (recording == wanted);
    object->setProperty ("layer", layer);
    object->setProperty ("frozen", ! recording);
    object->setProperty ("recording", recording);
    if (recording != wanted)
        object->setProperty ("error", "Layer could not enter the requested transport mode");
    reply (objectReply (object));
}

void handleGetLayerContent (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // With a layer the keys lie directly in the reply; without one they come as a "layers" list
    // with an entry per layer. Clients depend on both shapes.
    if (requestvalues::hasKey (request, "layer"))
    {
        int layer = 0;
        if (! takeLayer (request, layer, reply))
            return;
        reply (contentEntry (ci.processor, layer, startReply()));
        return;
    }

    juce::Array<juce::var> layers;
    for (int layer = 1; layer <= parameterids::numLayers; ++layer)
        layers.add (contentEntry (ci.processor, layer));

    auto* object = startReply();
    object->setProperty ("layers", layers);
    reply (objectReply (object));
}

void handleGetBlurNodeSizes (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // The full range is the default; a layer in the request narrows it to one. The reply holds a
    // "layers" list in both cases.
    int first = 1, last = parameterids::numLayers;
    if (requestvalues::hasKey (request, "layer"))
    {
        int layer = 0;
        if (! takeLayer (request, layer, reply))
            return;
        first = last = layer;
    }
    const int channel = requestvalues::readInt (request, "channel");

    juce::Array<juce::var> layers;
    for (int layer = first; layer <= last; ++layer)
        layers.add (nodeSizes (ci.processor, layer, channel));

    auto* object = startReply();
    object->setProperty ("layers", layers);
    reply (objectReply (object));
}

void handleLoadWav (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto path = requestvalues::readText (request, "file");
    if (path.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing file path"));
        return;
    }

    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    const auto file = clientFile (path);
    if (! file.existsAsFile())
    {
        reply (CommandInterface::makeResponse (false, "File not found: " + path));
        return;
    }

    const auto outcome = loadAudioFile (ci.processor, layer, file);
    auto* object = startReply();
    // Echoes the client's own text, whereas handleLoadLayer reports the resolved full path.
    object->setProperty ("file", path);
    object->setProperty ("layer", layer);
    addImportOutcome (object, outcome);
    reply (objectReply (object));
}

void handleLoadLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    const auto path = requestvalues::readText (request, "path");
    if (path.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing path"));
        return;
    }

    const auto file = clientFile (path);
    // The extension alone picks the route: a layer file goes to loadLayerFile, and anything else
    // is treated as audio. Only the audio route tests for existence here; for a layer file, a
    // failure is reported from the result's code and message.
    if (hasLayerFileExtension (file))
    {
        const auto result = ci.processor.loadLayerFile (layer - 1, file);
        auto* object = startReply (result.ok);
        object->setProperty ("layer", layer);
        object->setProperty ("path", file.getFullPathName());
        if (! result.ok)
            addFileOutcome (object, result);
        reply (objectReply (object));
        return;
    }

    if (! file.existsAsFile())
    {
        reply (CommandInterface::makeResponse (false, "File not found: " + path));
        return;
    }

    const auto outcome = loadAudioFile (ci.processor, layer, file);
    auto* object = startReply();
    object->setProperty ("layer", layer);
    object->setProperty ("path", file.getFullPathName());
    addImportOutcome (object, outcome);
    reply (objectReply (object));
}

void handleSaveLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // Without the key overwrite is false, so replacing a file has to be asked for explicitly.
    const bool overwrite = requestvalues::hasKey (request, "overwrite") && requestvalues::readFlag (request, "overwrite");

    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    const auto path = requestvalues::readText (request, "path");
    if (path.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing path"));
        return;
    }

    auto file = clientFile (path);
    // Another extension is replaced, not extended: "pad.wav" is saved as "pad.cvl". The reply
    // carries the final path so the client can find the file.
    if (! hasLayerFileExtension (file))
        file = file.withFileExtension (".cvl");

    const auto result = ci.processor.saveLayerFile (layer - 1, file, overwrite);
    auto* object = startReply (result.ok);
    object->setProperty ("layer", layer);
    if (result.ok)
    {
        object->setProperty ("path", file.getFullPathName());
        object->setProperty ("message", "Layer saved");
    }
    else
    {
        addFileOutcome (object, result);
    }
    reply (objectReply (object));
}

void handleCopyLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    // An empty layer is refused before the source is stored, so an earlier copy source stays in
    // place.
    if (! ci.processor.layerHasContent (layer - 1))
    {
        reply (CommandInterface::makeResponse (false, "Layer " + juce::String (layer) + " has no content to copy"));
        return;
    }

    // Only the number is remembered, no content. A paste takes what the source layer holds at that
    // moment, including changes made after this request.
    ci.layerCopySource = layer;
    auto* object = startReply();
    object->setProperty ("copy_source", ci.layerCopySource);
    reply (objectReply (object));
}

void handlePasteLayer (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int layer = 0;
    if (! takeLayer (request, layer, reply))
        return;

    const int source = ci.layerCopySource;
    // A negative source means that none is selected; handleClickNew writes -1 for this.
    if (source < 0)
    {
        reply (CommandInterface::makeResponse (false, "No copy source selected"));
        return;
    }
    if (source == layer)
    {
        reply (CommandInterface::makeResponse (false, "Cannot paste layer onto itself"));
        return;
    }

    // The source is kept afterwards, so one copy can be pasted into several layers.
    ci.processor.copyLayer (source - 1, layer - 1);

    auto* object = startReply();
    object->setProperty ("source", source);
    object->setProperty ("target", layer);
    reply (objectReply (object));
}

void handleGetCopySource (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* object = startReply();
    // Sent as stored, so a negative number tells the client that no source is selected.
    object->setProperty ("copy_source", ci.layerCopySource);
    reply (objectReply (object));
}
}
