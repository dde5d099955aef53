/*
 * Reports what this instance is and what its main buses carry, and lets a client ask for another
 * output layout or open the related dialogs. Each report takes one bus snapshot and derives its
 * bus fields from it, so they describe the same moment even if the host changes the buses
 * meanwhile. A layout request works on the live processor instead: it asks whether the layout is
 * supported, sets it with processing suspended and reads the result back. The picker and the
 * settings dialog are reached through std::function hooks that may be empty.
 */
#include "automation/InstanceTools.h"

#include "automation/RequestValues.h"
#include "common/platform/ProcessPresence.h"
#include "engine/ChannelLayouts.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SuspendProcessingScope.h"
#include "processor/OutputBusLayout.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/EditorUtilities.h"

namespace instancetools
{
namespace
{
    // The type found is dropped; the question is just whether the engine has a layout for this
    // exact set.
    bool isKnownLayout (const juce::AudioChannelSet& set)
    {
        sablor::ChannelLayoutType type;
        return sablor::findChannelLayoutType (set, type);
    }

    // Compares with the discrete set of the same size. The empty set equals a discrete set of no
    // channels, so a disabled bus also counts as discrete; "is_disabled" tells the two apart.
    bool isDiscreteSet (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::discreteChannels (set.size());
    }

    juce::String wrapperTypeOf (const CorvaneAudioProcessor& processor)
    {
        return juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    }

    // A processor without output buses gives the empty set, which is then described as "Disabled".
    juce::AudioChannelSet mainOutputOf (const juce::AudioProcessor& processor)
    {
        return processor.getBusCount (false) > 0 ? processor.getChannelLayoutOfBus (false, 0) : juce::AudioChannelSet();
    }
}

juce::String channelSetDescription (const juce::AudioChannelSet& set)
{
    // JUCE 7 calls the empty set "Discrete #0" and knows neither 5.0.x set by name.
    if (set.size() == 0)
        return "Disabled";
    if (set == sablor::createChannelSet5point0point2())
        return "5.0.2 Surround";
    if (set == sablor::createChannelSet5point0point4())
        return "5.0.4 Surround";
    return set.getDescription();
}

juce::var describeChannelSet (const juce::AudioChannelSet& set)
{
    juce::Array<juce::var> speakers;
    // The names follow the channel order of the set: stereo gives "L" and "R", with "channels" 2.
    for (const auto type : set.getChannelTypes())
        speakers.add (juce::AudioChannelSet::getAbbreviatedChannelTypeName (type));

    auto* object = new juce::DynamicObject();
    object->setProperty ("channels", set.size());
    object->setProperty ("description", channelSetDescription (set));
    object->setProperty ("is_discrete", isDiscreteSet (set));
    object->setProperty ("is_disabled", set.size() == 0);
    object->setProperty ("speakers", speakers);
    return juce::var (object);
}

// Picks one fixed set for each width, although a width can have several: 8 gives 7.1 and never
// 5.1.2, and 10 gives 7.1.2 and never 5.1.4. A client cannot reach the others by count.
juce::AudioChannelSet requestedChannelSet (int channels)
{
    using Set = juce::AudioChannelSet;
    switch (channels)
    {
        case 1: return Set::mono();
        case 2: return Set::stereo();
        case 3: return Set::createLCR();
        case 4: return Set::quadraphonic();
        case 5: return Set::create5point0();
        case 6: return Set::create5point1();
        case 7: return Set::create7point0();
        case 8: return Set::create7point1();
        case 9: return sablor::createChannelSet5point0point4();
        case 10: return Set::create7point1point2();
        case 11: return Set::create7point0point4();
        case 12: return Set::create7point1point4();
        default: return {};
    }
}

std::function<juce::var()>& outputFormatPickerState()
{
    // Created on the first call, so it can be filled from any other source file without depending
    // on the order of static initialisation.
    static std::function<juce::var()> state;
    return state;
}

//==============================================================================
void getInstanceInfo (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto buses = ci.processor.getOutputBusLayout().getBusSnapshot();

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("pipe_name", ci.getPipeName());
    object->setProperty ("process_id", juce::String (getCurrentProcessId()));
    object->setProperty ("wrapper_type", wrapperTypeOf (ci.processor));
    object->setProperty ("output_channels", buses.mainOutput.size());
    object->setProperty ("output_layout", channelSetDescription (buses.mainOutput));
    object->setProperty ("input_channels", buses.mainInput.size());
    reply (juce::var (object));
}

void getOutputLayoutState (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto buses = ci.processor.getOutputBusLayout().getBusSnapshot();
    const auto& set = buses.mainOutput;
    const auto width = set.size();
    // Also decides "is_ambiguous", which needs an output bus, a width above 0, no exact match here
    // and more than one known layout of that width. A named 7.1 is therefore never ambiguous,
    // while eight discrete channels are if two known layouts have eight.
    const bool named = isKnownLayout (set);

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("channel_count", width);
    object->setProperty ("set_description", channelSetDescription (set));
    object->setProperty ("is_discrete", isDiscreteSet (set));
    object->setProperty ("is_named_layout", named);
    object->setProperty ("host_specified", buses.hostSpecifiedOutput);
    // The processor's own test, made on the snapshot rather than on the live buses.
    object->setProperty ("is_ambiguous", buses.hasOutputBus && width > 0 && ! named
                                             && sablor::countChannelLayoutsOfWidth (width) > 1);
    object->setProperty ("resolved_for_count", buses.resolvedWidth);
    object->setProperty ("layouts_at_this_width", sablor::countChannelLayoutsOfWidth (width));
    // A static function of the editor class given the snapshot's values, so the answer does not
    // need the editor object.
    object->setProperty ("would_prompt", CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (set, buses.resolvedWidth));
    reply (juce::var (object));
}

void getBusNegotiation (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto buses = ci.processor.getOutputBusLayout().getBusSnapshot();

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("wrapper_type", wrapperTypeOf (ci.processor));
    object->setProperty ("main_output", describeChannelSet (buses.mainOutput));
    object->setProperty ("main_input", describeChannelSet (buses.mainInput));
    object->setProperty ("host_specified_output", buses.hostSpecifiedOutput);
    object->setProperty ("maps_to_known_layout", isKnownLayout (buses.mainOutput));
    // Taken from the snapshot and not worked out from the main output, so the client can compare
    // it with that bus's channel count.
    object->setProperty ("engine_layout_channels", buses.engineLayoutChannels);
    reply (juce::var (object));
}

//==============================================================================
void requestOutputLayout (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto channels = requestvalues::readInt (request, "channels");
    // The limits match the cases of requestedChannelSet. A count outside them would give the empty
    // set, which would ask for a disabled output bus; widen both together.
    if (channels < 1 || channels > 12)
    {
        reply (CommandInterface::makeResponse (false, "channels must be 1.." + juce::String (12)));
        return;
    }

    auto& processor = static_cast<juce::AudioProcessor&> (ci.processor);
    const auto requested = requestedChannelSet (channels);
    // Has to be read before the layout is set, or the reply could not show a change.
    const auto before = mainOutputOf (processor);

    // Starts from the full current layout and replaces just the first output bus, so the other
    // buses are requested as they are.
    auto layout = processor.getBusesLayout();
    bool accepts = false, setReturned = false;

    // Without an output bus there is no first element to replace. Both flags then stay false and
    // the reply still goes out.
    if (! layout.outputBuses.isEmpty())
    {
        layout.outputBuses.getReference (0) = requested;
        // Asked before anything is touched, so a refused layout does not interrupt processing.
        accepts = processor.checkBusesLayoutSupported (layout);

        if (accepts)
        {
            // The scope closes right after the change, so the suspension covers neither the
            // support test nor the building of the reply.
            const SuspendProcessingScope suspension (processor);
            setReturned = processor.setBusesLayout (layout);
        }
    }

    const auto after = mainOutputOf (processor);

    auto* object = new juce::DynamicObject();
    // Says that the attempt was made, not that the layout changed; the outcome is in the fields
    // below.
    object->setProperty ("success", true);
    object->setProperty ("requested_channels", requested.size());
    object->setProperty ("requested_description", channelSetDescription (requested));
    object->setProperty ("plugin_accepts", accepts);
    object->setProperty ("set_layout_returned", setReturned);
    object->setProperty ("before_channels", before.size());
    object->setProperty ("before_description", channelSetDescription (before));
    object->setProperty ("after_channels", after.size());
    object->setProperty ("after_description", channelSetDescription (after));
    // Compares the sets, not the counts: asking for 8 and ending on another layout of eight
    // channels gives false. It is true as well when the bus already had the requested set.
    object->setProperty ("host_honoured", after == requested);
    reply (juce::var (object));
}

void getOutputFormatPicker (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto& state = outputFormatPickerState();
    // Calling an empty std::function throws, so the hook is tested before it is used further down.
    if (ci.processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone || ! state)
    {
        reply (CommandInterface::makeResponse (false, "No output format picker in this build"));
        return;
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    // Called for each request, so the reply carries the state at this moment.
    object->setProperty ("picker", state());
    reply (juce::var (object));
}

void showAudioSettings (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // In the plug-in the host owns the audio configuration: nothing opens.
    if (ci.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        // Fetched by reference and tested before the call, because the program may not have
        // installed a dialog.
        auto& opener = CorvaneAudioProcessorEditor::audioMidiSettingsOpener();
        if (! opener)
        {
            reply (CommandInterface::makeResponse (false, "No Audio/MIDI settings dialog in this program"));
            return;
        }

        opener();
    }

    // Also reached in a plug-in, so success means that the request was taken, not that a dialog is
    // on screen.
    reply (CommandInterface::makeResponse (true, "Audio settings requested"));
}

void openOutputFormatDialog (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // Looks for the instrument editor through the component's ancestors first, then tries the
    // component itself, so it does not matter which of the two the interface holds.
    auto* editor = findEditorAncestor (&ci.editor);
    if (editor == nullptr)
        editor = dynamic_cast<CorvaneAudioProcessorEditor*> (&ci.editor);

    if (editor == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "No instrument editor"));
        return;
    }

    const auto state = editor->openOutputFormatPromptForTool();

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    // The prompt's properties are copied to the top level after "success", so a property of that
    // name in the state would replace it. A state that is no object leaves "success" alone in the
    // reply.
    if (auto* found = state.getDynamicObject())
        for (const auto& property : found->getProperties())
            object->setProperty (property.name, property.value);
    reply (juce::var (object));
}
}
