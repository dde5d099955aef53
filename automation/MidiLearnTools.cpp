/*
 * Lets a pipe client drive MIDI learn: arm or cancel a learn, query or remove assignments, and
 * save or load them as mapping files. It also reports a signature that identifies the running
 * instance. Requests that need an id or a path reject an empty one before anything changes. The
 * rest goes through the processor's one MidiLearnManager or the editor's menu functions, so pipe
 * and editor work on the same assignments.
 */
#include "automation/MidiLearnTools.h"

#include "automation/RequestValues.h"
#include "common/ProductVersion.h"
#include "common/platform/ProcessPresence.h"
#include "persistence/MidiLearnMappingFile.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "ui/editor/MidiLearnMenus.h"

namespace midilearntools
{
namespace
{
    MidiLearnManager& managerOf (CommandInterface& ci) { return ci.processor.getMidiInputs().getMidiLearnManager(); }

    // The returned var shares its object with the caller, which can add further keys through
    // getDynamicObject() before replying.
    juce::var idReply (const juce::String& id)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        object->setProperty ("param_id", id);
        return juce::var (object);
    }

    juce::var fileReply (const juce::File& file, int numMappings)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        object->setProperty ("file", file.getFullPathName());
        object->setProperty ("num_mappings", numMappings);
        return juce::var (object);
    }

    /** major.minor.patch: the same in both deliverables, which differ only in their build. */
    juce::String releaseVersion()
    {
        return juce::String (productversion::standaloneVersion).upToLastOccurrenceOf (".", false, false);
    }

    // The choice index starts at 0, so index 7 means 8 voices; this relies on the choices counting
    // up from one voice without gaps. If the parameter is missing or is not a choice parameter,
    // the cast gives null and 16 is reported.
    int voiceLimit (CorvaneAudioProcessor& processor)
    {
        if (auto* polyphony = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters().getParameter ("polyphony")))
            return polyphony->getIndex() + 1;
        return 16;
    }
}

juce::File resolvePath (const juce::String& path)
{
    // The framework's file constructor takes only absolute paths.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void start (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "param_id");
    // Returning here leaves a pending learn alone, since cancelArm has not run yet.
    if (id.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing param_id"));

    // An id that cannot be learned still ends the learn that was pending.
    auto& manager = managerOf (ci);
    // The cancel has to come before the arming, or it would drop the learn just started.
    manager.cancelArm();
    manager.armParameter (id);

    auto result = idReply (id);
    result.getDynamicObject()->setProperty ("message", "MIDI Learn started - send a CC message to assign");
    reply (result);
}

void cancel (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    managerOf (ci).cancelArm();
    reply (CommandInterface::makeResponse (true, "MIDI Learn cancelled"));
}

void getAssignment (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "param_id");
    if (id.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing param_id"));

    const auto controller = managerOf (ci).getControllerForParameter (id);
    auto result = idReply (id);
    // Controller 0 is a valid assignment, so the test is for a negative number and not for zero.
    // An unassigned parameter gets "assigned" false and no "cc" key.
    if (controller >= 0)
        result.getDynamicObject()->setProperty ("cc", controller);
    result.getDynamicObject()->setProperty ("assigned", controller >= 0);
    reply (result);
}

void unlearn (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "param_id");
    if (id.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing param_id"));

    // Read before clearing, because the reply names the controller that was removed and the
    // manager could no longer tell afterwards.
    const auto controller = managerOf (ci).getControllerForParameter (id);
    if (controller < 0)
        return reply (CommandInterface::makeResponse (false, "Parameter has no MIDI CC assignment"));

    clearMidiLearnForParameter (ci.processor, id);

    auto result = idReply (id);
    result.getDynamicObject()->setProperty ("cc_removed", controller);
    reply (result);
}

void clearAll (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    clearAllMidiLearn (ci.processor);
    reply (CommandInterface::makeResponse (true, "All MIDI CC assignments cleared"));
}

void saveAll (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto path = requestvalues::readText (request, "file");
    if (path.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing file path"));

    // The extension is settled before writing, so the reply names the file actually written, which
    // may differ from the client's text.
    const auto target = midimap::withMappingExtension (resolvePath (path));
    // One copy serves both the file and the count in the reply, so the two agree.
    const auto mappings = managerOf (ci).getMappings();

    if (! midimap::writeFile (target, mappings).ok)
        return reply (CommandInterface::makeResponse (false, "Failed to write file"));

    reply (fileReply (target, (int) mappings.size()));
    // The folder is remembered only after a successful write; a failed one returns earlier and
    // keeps the previous folder.
    ci.processor.setLastMidiLearnDirectory (target.getParentDirectory());
}

void loadAll (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto path = requestvalues::readText (request, "file");
    if (path.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing file path"));

    const auto file = resolvePath (path);
    if (! file.existsAsFile())
        return reply (CommandInterface::makeResponse (false, "File not found: " + path));

    const auto read = midimap::readFile (file);
    // The reader can still find no file after the check above, for instance if it was removed in
    // between. The client then gets the same message as for a missing file, and any other read
    // error is reported as invalid JSON.
    if (read.error == midimap::ReadError::notAFile)
        return reply (CommandInterface::makeResponse (false, "File not found: " + path));
    if (read.error != midimap::ReadError::none)
        return reply (CommandInterface::makeResponse (false, "Invalid JSON format"));

    // As the Settings tab applies a file: controllers are bound, no parameter moves and a
    // pending learn stays pending.
    managerOf (ci).loadMappings (read.mappings);
    ci.processor.setLastMidiLearnDirectory (file.getParentDirectory());

    // The count is the reader's objectEntries, not the size of the mappings list handed to the
    // manager.
    reply (fileReply (file, read.objectEntries));
}

void getInstanceSignature (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto& processor = ci.processor;

    // The signature is an object of its own under "signature", which keeps "success" at the top
    // level as in the other replies.
    auto* signature = new juce::DynamicObject();
    signature->setProperty ("plugin_name", processor.getName());
    signature->setProperty ("plugin_version", releaseVersion());
    signature->setProperty ("build_type", "Release");
    signature->setProperty ("process_id", getCurrentProcessId());
    signature->setProperty ("sample_rate", processor.getSampleRate());
    signature->setProperty ("block_size", processor.getBlockSize());
    signature->setProperty ("num_voices", voiceLimit (processor));
    signature->setProperty ("num_layers", CorvaneAudioProcessor::numLayers);
    signature->setProperty ("pipe_name", ci.getPipeName());

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("signature", juce::var (signature));
    reply (juce::var (object));
}
}
