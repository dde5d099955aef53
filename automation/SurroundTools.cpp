/*
 * Answers three tool requests: the gains a panner gives one layer at the master position,
 * selecting a dot in the shared surround tab, and reporting which dot is selected. The gains
 * request sets up its own panner and scene and takes only parameter values from the processor, so
 * it works without the tab. The two selection requests find the tab's main controller, have it
 * refresh its panners and then work on row 0. Requests count layers and delays from 1 while dot
 * sources count from 0, so the code shifts by one wherever the two meet. Each handler replies once
 * on every path.
 */
#include "automation/SurroundTools.h"

#include "automation/LayerTools.h"
#include "automation/RequestValues.h"
#include "automation/WidgetLookup.h"
#include "engine/SurroundPanner.h"
#include "engine/SurroundPannerScene.h"
#include "params/ParameterIds.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"

namespace surroundtools
{
namespace
{
    // These two values are compared with the source kind of the controller's dots, and the layer
    // value also goes into the panner's input identity, so they must agree with the numbers used
    // there.
    constexpr uint8_t layerDotKind = 1;
    constexpr uint8_t delayDotKind = 2;
    // Upper bound for a delay index. The error text in the select handler spells out 1-4 by hand,
    // so the two have to change together.
    constexpr int numDelays = 4;

    constexpr int gainBlockSize = 512;

    /** The parameter's plain value; 0 when there is no such parameter. */
    double plainValue (CorvaneAudioProcessor& processor, const char* id)
    {
        // getValue() is normalised to 0..1, and convertFrom0to1 maps it back to the parameter's
        // own range: on a linear range of -1 to 1, a stored 0.75 reads as 0.5.
        auto* parameter = processor.getParameters().getParameter (id);
        return parameter != nullptr ? (double) parameter->convertFrom0to1 (parameter->getValue()) : 0.0;
    }

    /** The gains a private panner gives one source of the layer at the master position. */
    juce::Array<juce::var> dbapGains (const sablor::ChannelLayoutInfo& layout, int layer, const double (&pan)[3],
                                      const double (&width)[3])
    {
        // Zero-filled; below, only the first entry is read, and only when numMain is above zero.
        int mainSpeakers[sablor::maxLayoutSpeakers] = {};
        const int numMain = layout.getMainSpeakerIndices (mainSpeakers);
        // The audio buffers have maxLayoutSpeakers channels, and process() is handed this count
        // together with their pointers, so it must never exceed that size.
        const int numChannels = std::clamp ((int) layout.numChannels, 0, sablor::maxLayoutSpeakers);

        // Both objects live only for this call, and the function is given no access to the
        // processor, so the request cannot disturb the sound being played.
        auto panner = std::make_unique<sablor::SurroundPanner>();
        auto scene = std::make_unique<sablor::SurroundPannerScene>();
        panner->setSampleRateAndBlockSize (44100.0, 64);
        panner->setChannelLayout (layout);
        // The identity holds the zero-based layer: layer 3 of the request is packed as key 2.
        panner->resetScene (*scene, sablor::packPannerInputIdentity (layerDotKind, layer - 1));
        panner->setActiveInputCount (*scene, 1);
        panner->setInputChannel (*scene, 0, numMain > 0 ? mainSpeakers[0] : 0);
        panner->setInputEnabled (*scene, 0, true);
        panner->setInputPosition (*scene, 0, (float) pan[0], (float) pan[1], (float) pan[2]);
        panner->commitInputs (*scene);
        panner->setExtent (*scene, (float) width[0], (float) width[1], (float) width[2]);

        juce::AudioBuffer<float> inputs (sablor::maxLayoutSpeakers, gainBlockSize), outputs (sablor::maxLayoutSpeakers, gainBlockSize);
        // A new juce::AudioBuffer has undefined contents, so both buffers are cleared before
        // channel 0 gets its constant 1.0.
        inputs.clear();
        outputs.clear();
        juce::FloatVectorOperations::fill (inputs.getWritePointer (0), 1.0f, gainBlockSize);
        // The processed audio is thrown away. The call is here so that the gains are read after
        // the panner has run over a block.
        panner->process (inputs.getArrayOfReadPointers(), numChannels, outputs.getArrayOfWritePointers(), numChannels,
                         gainBlockSize, *scene);

        // The smaller of the two counts bounds the loop: a row of 8 gains with 5 main speakers
        // yields 5 entries, and a layout without main speakers yields an empty list.
        const auto row = panner->getInputGains (0);
        juce::Array<juce::var> gains;
        for (int i = 0; i < std::min ((int) row.count, numMain); ++i)
            gains.add ((double) row.gains[i]);
        return gains;
    }

    /** The tab's main controller, or null after answering why there is none. */
    SurroundUIController* takeMainController (CommandInterface& ci, const ReplyCallback& reply)
    {
        auto* tab = getSharedSurroundTab (ci);
        if (tab == nullptr)
        {
            reply (CommandInterface::makeResponse (false, "Shared surround tab not available"));
            return nullptr;
        }
        auto* controller = tab->getMainController();
        if (controller == nullptr)
            reply (CommandInterface::makeResponse (false, "Shared surround controller not available"));
        return controller;
    }
}

SharedSurroundTabComponent* getSharedSurroundTab (CommandInterface& ci)
{
    // The tree is searched on every call and no pointer is kept, so a rebuilt editor cannot leave
    // a stale tab behind.
    return widgetlookup::findFirstOfType<SharedSurroundTabComponent> (ci.editor);
}

// Checks the layer before the layout, so a request wrong in both gets the layer error. A missing
// layer reads as 0 and fails the range check.
void handleGetSurroundGains (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto name = requestvalues::readText (request, "layout");
    const int layer = requestvalues::readInt (request, "layer");

    if (layer < 1 || layer > parameterids::numLayers)
    {
        reply (CommandInterface::makeResponse (false, "Layer must be " + layerRangeText()));
        return;
    }

    const auto layout = widgetlookup::layoutTypeFromToolName (name);
    if (! layout.has_value())
    {
        reply (CommandInterface::makeResponse (false, "Unknown layout: " + name + ". Use: "
                                                          + widgetlookup::getToolLayoutNames().joinIntoString (", ")));
        return;
    }

    auto& processor = ci.processor;
    // The same arrays feed the panner and the reply, so the reported position and width are the
    // ones the gains were worked out from.
    const double pan[3] = { plainValue (processor, "master_panner_x"), plainValue (processor, "master_panner_y"),
                            plainValue (processor, "master_panner_z") };
    const double width[3] = { plainValue (processor, "master_panner_extent_x"), plainValue (processor, "master_panner_extent_y"),
                              plainValue (processor, "master_panner_extent_z") };
    const auto gains = dbapGains (*layout, layer, pan, width);

    // DynamicObject is reference counted; the juce::var built for the reply takes hold of it, so
    // it needs no delete.
    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("layout", name);
    object->setProperty ("num_channels", (int) layout->numChannels);
    object->setProperty ("num_main_speakers", layout->countMainSpeakers());
    object->setProperty ("has_height", layout->hasHeight);
    object->setProperty ("pan_x", pan[0]);
    object->setProperty ("pan_y", pan[1]);
    object->setProperty ("pan_z", pan[2]);
    object->setProperty ("width_x", width[0]);
    object->setProperty ("width_y", width[1]);
    object->setProperty ("width_z", width[2]);
    object->setProperty ("dbap_gains", gains);
    object->setProperty ("dbap_gain_count", gains.size());
    reply (juce::var (object));
}

void handleSelectSharedSurroundTarget (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* controller = takeMainController (ci, reply);
    if (controller == nullptr)
        return;

    // Refreshed before the row is read, so that the search below runs over the current dots.
    controller->refreshPanners();

    // Trimming and lower case let " Layer " pass as "layer"; the reply carries this tidied form.
    const auto kind = requestvalues::readText (request, "kind").trim().toLowerCase();
    const int index = requestvalues::readInt (request, "index");

    uint8_t dotKind = 0;
    if (kind == "layer")
    {
        if (index < 1 || index > parameterids::numLayers)
        {
            reply (CommandInterface::makeResponse (false, invalidLayerMessage()));
            return;
        }
        dotKind = layerDotKind;
    }
    else if (kind == "delay")
    {
        if (index < 1 || index > numDelays)
        {
            reply (CommandInterface::makeResponse (false, "Invalid delay (must be 1-4)"));
            return;
        }
        dotKind = delayDotKind;
    }
    else
    {
        reply (CommandInterface::makeResponse (false, "Invalid kind (must be 'layer' or 'delay')"));
        return;
    }

    const auto& dots = controller->getRowState (0).dots;
    // Dots are matched by kind and zero-based key, so delay 2 is looked up as kind 2 with key 1.
    const SurroundSourceId wanted { dotKind, index - 1 };
    int position = -1;
    // The loop ends at the first match, so with duplicates the lowest position wins.
    for (size_t i = 0; i < dots.size() && position < 0; ++i)
        if (dots[i].source == wanted)
            position = (int) i;

    if (position < 0)
    {
        reply (CommandInterface::makeResponse (false, "Target dot not found in shared surround view"));
        return;
    }

    // selectDot takes the position within row 0, not the layer or delay number; the reply gives
    // both, as dot_index and index.
    controller->selectDot (0, position);

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("kind", kind);
    object->setProperty ("index", index);
    object->setProperty ("dot_index", position);
    reply (juce::var (object));
}

void handleGetSharedSurroundSelection (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* controller = takeMainController (ci, reply);
    if (controller == nullptr)
        return;

    controller->refreshPanners();
    const auto& row = controller->getRowState (0);
    const int selected = row.selectedDot;

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    // The raw index goes out even when it points at no dot; in that case neither selected_layer
    // nor selected_delay is present.
    object->setProperty ("selected_dot_index", selected);
    if (selected >= 0 && selected < (int) row.dots.size())
    {
        const auto& source = row.dots[(size_t) selected].source;
        // The key is shifted back to the request's counting, so key 0 is reported as 1. A dot of
        // another kind is reported by its index alone.
        if (source.kind == layerDotKind)
            object->setProperty ("selected_layer", source.key + 1);
        else if (source.kind == delayDotKind)
            object->setProperty ("selected_delay", source.key + 1);
    }
    reply (juce::var (object));
}
}
