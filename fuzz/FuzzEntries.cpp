#include "fuzz/FuzzEntries.h"

#include "automation/CommandInterface.h"
#include "automation/PipeFraming.h"
#include "common/JuceStreamWriterAdapter.h"
#include "persistence/MidiLearnMappingFile.h"
#include "persistence/PresetFile.h"
#include "persistence/StateChunk.h"
#include "persistence/VortaneFile.h"
#include "persistence/host/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/ControlCurvePresets.h"
#include "ui/curves/CurveConfigSettings.h"
#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurvePanelPlatform.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/YAMLLoader.h"

#include <cstdlib>
#include <limits>
#include <unistd.h>
#include <memory>
#include <set>

namespace juce
{
// The framework's own loop step (Linux); its modal loops are compiled out here.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace fuzzentries
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** One prepared processor and the resource copy, made on first use and kept for the process:
    building an instrument per input would leave the fuzzer a few inputs a second. Inputs go to
    the processor as the previous input left it, as a host's instrument takes them; each entry
    resets only what it reads into, with the processor's own resets (a state or preset load
    resets the whole instrument itself). A clean reset per input cost most of each input. */
struct Context
{
    Context()
    {
        folder.createDirectory();
        processor = std::make_unique<CorvaneAudioProcessor>();
        processor->loadErrorCallback = [] (const juce::String&, const juce::String&) {};
        processor->setToolbarPlayEnabled (false);
        processor->prepareToPlay (sampleRate, blockSize);

        // The resource tables only; without the fonts a load uses the default typefaces,
        // which is all a reader of the tables needs and keeps each load quick.
        const auto shipped = juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
        resources = folder.getChildFile ("Resources");
        resources.getChildFile ("locales").createDirectory();
        for (const auto& file : shipped.findChildFiles (juce::File::findFiles, true, "*.yaml"))
        {
            const auto relative = file.getRelativePathFrom (shipped);
            file.copyFileTo (resources.getChildFile (relative));
            shippedTables.set (relative, file.loadFileAsString());
        }
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("fellmoor-fuzz-" + juce::String ((int) getpid())) };
    juce::File resources;
    juce::StringPairArray shippedTables;
    juce::StringArray changedTables; // written by the last YAML input, put back before the next
    std::unique_ptr<CorvaneAudioProcessor> processor;
    // What the processor saved after the last check, while nothing touched it since: the state
    // a refused preset must leave, without saving the whole instrument once more.
    juce::MemoryBlock checkedState;
    // One manager per YAML target, reloaded per input as an edited table is.
    std::unique_ptr<ResourceManager> layoutResources, tableResources;
};

Context& context()
{
    // Never destroyed: the fuzzer exits without unwinding, and the processor must not outlive
    // the message manager in the regression tests either.
    static Context* instance = []
    {
        auto* made = new Context();
        std::atexit ([] { context().folder.deleteRecursively(); });
        return made;
    }();
    return *instance;
}

void drainMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::File writeScratch (const juce::String& name, const void* data, size_t size)
{
    auto file = context().folder.getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

/** Two blocks with a note sounding, so voices read whatever the input put into the layers;
    false when the output is not finite. */
bool processBlocks (CorvaneAudioProcessor& p)
{
    const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int i = 0; i < 2; ++i)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (i == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        else
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
        p.processBlock (buffer, midi);

        for (int c = 0; c < p.getTotalNumOutputChannels(); ++c)
            for (int s = 0; s < blockSize; ++s)
                if (! std::isfinite (buffer.getSample (c, s)))
                    return false;
    }
    return true;
}

juce::MemoryBlock stateOf (CorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** After any input the instrument still plays and saves. */
juce::String checkStillWorks (CorvaneAudioProcessor& p)
{
    if (! processBlocks (p))
        return "the output is not finite";
    drainMessages();
    auto state = stateOf (p);
    if (state.getSize() == 0)
        return "getStateInformation wrote nothing";
    context().checkedState = std::move (state);
    return {};
}

/** The processor for an input that may change it. */
CorvaneAudioProcessor& touchedProcessor()
{
    context().checkedState.reset();
    return *context().processor;
}

/** The processor with the given layers back to new, as the layer strip's reset leaves them. */
CorvaneAudioProcessor& processorWithNewLayers (std::initializer_list<int> layers)
{
    auto& p = touchedProcessor();
    for (const auto layer : layers)
        p.resetLayerToNew (layer);
    drainMessages();
    return p;
}

bool hasOwnStateHeader (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    StateChunkReader reader (in);
    juce::String identifier;
    int version = 0;
    return reader.readStateHeader (identifier, version) && identifier == statechunk::formatId;
}

juce::MemoryBlock recordOf (const sablor::BlurLayer& layer)
{
    juce::MemoryOutputStream out;
    corvane::JuceStreamWriterAdapter writer (out);
    layer.writeTo (writer);
    return out.getMemoryBlock();
}

juce::String presetRefusal (CorvaneAudioProcessor& p, const juce::MemoryBlock& before, const char* what)
{
    if (stateOf (p) != before)
        return juce::String ("a refused ") + what + " changed the instrument";
    return {};
}

/** The target's manager, first loaded from the shipped tables. */
ResourceManager& resourcesFor (std::unique_ptr<ResourceManager>& manager, const ResourceManager::ComponentRequests& components)
{
    if (manager == nullptr)
    {
        manager = std::make_unique<ResourceManager> (context().resources);
        manager->setLocale ("en-uk");
        manager->setComponentsToPrepare (components);
        manager->reloadNow();
    }
    return *manager;
}

/** Reloads after the input replaced a table: a refused set leaves the one in effect. */
juce::String reloadResources (ResourceManager& manager, bool& committed)
{
    auto* const before = manager.getPropertyResolver();
    committed = manager.reloadNow();
    drainMessages();

    if (! committed && manager.getPropertyResolver() != before)
        return "a refused reload replaced the resources in effect";

    // The editor frees a replaced set once its widgets are rebuilt; nothing here holds one.
    manager.releaseRetiredSnapshots();
    return {};
}

/** Writes one table as the input gave it; the next input finds it as shipped again. */
juce::File replaceTable (const juce::String& name, const void* data, size_t size)
{
    auto& c = context();
    for (const auto& changed : c.changedTables)
        c.resources.getChildFile (changed).replaceWithText (c.shippedTables[changed]);
    c.changedTables = { name };

    auto file = c.resources.getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

/** Every text of the tree as a "$<prefix>.<path>" reference, resolved in each way. */
void resolveEveryPath (PropertyResolver& resolver, const juce::var& node, const juce::String& path, int depth)
{
    if (depth > 64)
        return;

    if (auto* object = node.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            resolveEveryPath (resolver, property.value, path + "." + property.name.toString(), depth + 1);
        return;
    }

    if (auto* list = node.getArray())
    {
        for (const auto& element : *list)
            resolveEveryPath (resolver, element, path, depth + 1);
        return;
    }

    resolver.resolve (path);
    resolver.resolveColour (path);
    resolver.resolveFloat (path);
    resolver.resolveInt (path);
    resolver.resolve (node.toString());
}
} // namespace

//==============================================================================
juce::String stateChunk (const uint8_t* data, size_t size)
{
    // A chunk with this instrument's header resets the instrument first; any other must leave
    // it as the last input did.
    const auto before = std::move (context().checkedState);
    auto& p = touchedProcessor();
    p.setStateInformation (data, (int) size);
    drainMessages();

    if (! before.isEmpty() && ! hasOwnStateHeader (data, size) && stateOf (p) != before)
        return "a refused state chunk changed the instrument";

    return checkStillWorks (p);
}

juce::String presetFile (const uint8_t* data, size_t size)
{
    const auto file = writeScratch ("input" + juce::String (presetfile::extension), data, size);

    const auto metadata = readPresetMetadata (file);
    if (PresetMetadata::fromJson (metadata.toJson()).name != metadata.name)
        return "metadata read from a preset does not survive its own JSON";

    auto before = std::move (context().checkedState);
    auto& p = touchedProcessor();
    if (before.isEmpty())
        before = stateOf (p);
    const bool loaded = loadPresetFile (file, p);
    drainMessages();

    if (! loaded)
        if (auto refusal = presetRefusal (p, before, "preset"); refusal.isNotEmpty())
            return refusal;

    return checkStillWorks (p);
}

juce::String layerFile (const uint8_t* data, size_t size)
{
    const auto file = writeScratch ("input.cvl", data, size);

    auto& p = processorWithNewLayers ({ 0, 1 });
    const auto before = recordOf (*p.getLayer (0));
    const auto result = p.loadLayerFile (0, file);
    drainMessages();

    if (result.ok != (result.code.isEmpty() && result.message.isEmpty()))
        return "a layer-file result without its code and message";

    if (! result.ok)
    {
        // The layer's own record says all a refused file could have changed; a whole state
        // would cost more than the load itself.
        if (recordOf (*p.getLayer (0)) != before)
            return "a refused layer file changed the layer";
    }
    else
    {
        // An accepted layer is saved and read back.
        const auto copy = context().folder.getChildFile ("copy.cvl");
        if (! p.saveLayerFile (0, copy, true).ok || ! p.loadLayerFile (1, copy).ok)
            return "an accepted layer does not save and load again";
    }

    return checkStillWorks (p);
}

juce::String vortaneFile (const uint8_t* data, size_t size)
{
    const auto file = writeScratch ("input.cvc", data, size);

    VortaneData unit;
    const auto before = unit.toValueTree().toXmlString();
    const auto result = readVortaneFile (file, unit);

    if (result.ok != (result.code.isEmpty() && result.message.isEmpty()))
        return "a Vortane result without its code and message";

    if (! result.ok)
        return unit.toValueTree().toXmlString() == before ? juce::String() : "a refused Vortane file changed the unit";

    // An accepted unit evaluates and round-trips through its own file.
    const auto copy = context().folder.getChildFile ("copy.cvc");
    VortaneData again;
    if (! writeVortaneFile (copy, unit, true).ok || ! readVortaneFile (copy, again).ok)
        return "an accepted Vortane unit does not write and read again";

    return {};
}

juce::String midimapFile (const uint8_t* data, size_t size)
{
    const auto file = writeScratch ("input" + juce::String (midimap::extension), data, size);

    auto& learn = touchedProcessor().getMidiLearnManager();
    const auto before = learn.getMappings();
    const auto read = midimap::readFile (file);

    if (read.error != midimap::ReadError::none)
        return read.mappings.empty() && learn.getMappings() == before ? juce::String()
                                                                      : "a refused mapping file changed the mappings";

    learn.loadMappings (read.mappings);
    const auto applied = learn.getMappings();

    // Learning never gives a parameter two controllers, nor a controller two parameters.
    std::set<int> controllers;
    for (const auto& m : applied)
        if (m.controller < 0 || m.controller > 127 || ! controllers.insert (m.controller).second
            || learn.indexOfParameter (m.parameterId) < 0)
            return "a loaded mapping file left a controller bound twice or out of range";

    // What was applied writes and reads back as the same mappings.
    const auto again = midimap::parse (midimap::toText (applied));
    if (! again.has_value() || *again != applied)
        return "applied mappings do not survive their own file";

    return {};
}

juce::String pipeRequest (const uint8_t* data, size_t size)
{
    // The bytes one client sends on one connection: frames read as the server reads them,
    // each routed and answered as the dispatcher does before a command runs.
    pipeframing::FrameReader reader;
    size_t used = 0;

    while (used < size)
    {
        pipeframing::FrameReader::State state;
        used += reader.feed (data + used, size - used, state);

        if (state == pipeframing::FrameReader::State::tooLarge)
            return reader.getLength() > pipeframing::maxRequestBytes ? juce::String() : "a frame within the limit was refused";

        if (state != pipeframing::FrameReader::State::complete)
            break;

        const auto text = reader.takeText();
        if (text.getNumBytesAsUTF8() > pipeframing::maxRequestBytes)
            return "a frame above the limit was read";

        juce::var request;
        const auto command = CommandInterface::parseRequest (text, request) ? request["command"].toString() : juce::String();
        if (CommandInterface::isPipeThreadCommand (command) && ! CommandInterface::isKnownCommand (command))
            return "a pipe-thread command is missing from the table";

        // Error replies carry the name as sent; the reply must parse back to the same text.
        const auto error = "Unknown command: " + command;
        const auto reply = pipeframing::replyText (CommandInterface::makeResponse (false, error));
        juce::var back;
        if (juce::JSON::parse (reply, back).failed() || back["error"].toString() != error || (bool) back["success"])
            return "an error reply does not read back as written";
    }

    return {};
}

juce::String yamlLayout (const uint8_t* data, size_t size)
{
    auto& manager = resourcesFor (context().layoutResources, CorvaneAudioProcessorEditor::getReloadContainerNames());
    replaceTable ("components.yaml", data, size);

    bool committed = false;
    return reloadResources (manager, committed);
}

juce::String yamlTable (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};

    auto& manager = resourcesFor (context().tableResources, {});
    const auto& names = yamlTableFiles();
    const auto name = names[(int) (data[0] % (uint8_t) names.size())];
    const auto file = replaceTable (name, data + 1, size - 1);

    bool committed = false;
    if (auto problem = reloadResources (manager, committed); problem.isNotEmpty() || ! committed)
        return problem;

    if (auto* resolver = manager.getPropertyResolver())
    {
        const auto prefix = name.startsWith ("locales") ? juce::String ("$locales")
                                                        : "$" + name.upToFirstOccurrenceOf (".", false, false);
        resolveEveryPath (*resolver, YAMLLoader::loadFile (file), prefix, 0);

        for (const auto& theme : manager.getThemeIds())
            manager.getThemeLabel (theme);
    }

    drainMessages();
    return {};
}

juce::String audioImport (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};

    const auto& extensions = audioImportExtensions();
    const auto extension = extensions[(int) (data[0] % (uint8_t) extensions.size())];
    const auto file = writeScratch ("input" + extension, data + 1, size - 1);

    auto& p = processorWithNewLayers ({ 0 });
    p.loadAudioFileIntoLayer (0, file);
    drainMessages();
    return checkStillWorks (p);
}

namespace
{
/** What a refused or accepted curve read must leave behind; then the accepted curve reaches
    the processor, which must still play and save. */
juce::String checkCurveRead (bool accepted, const CurveEditor& editor, const juce::ValueTree& config,
                             const juce::ValueTree& editorBefore, const char* what)
{
    if (! accepted)
    {
        if (! editor.toValueTree().isEquivalentTo (editorBefore) || config.isValid())
            return juce::String ("a refused ") + what + " changed the curve";
        return {};
    }

    // An accepted curve writes and reads back as the same curve.
    const auto copy = context().folder.getChildFile ("copy.cvv");
    CurveEditor again;
    juce::ValueTree againConfig;
    if (! writeControlCurveFile (copy, editor, config).ok || ! readControlCurveFile (copy, again, &againConfig).ok)
        return juce::String ("an accepted ") + what + " does not write and read again";
    if (! again.toValueTree().isEquivalentTo (editor.toValueTree()))
        return juce::String ("an accepted ") + what + " reads back as another curve";

    auto& p = touchedProcessor();
    p.setCurveTrees (0, editor.toValueTree(), CurveConfigSettings::fromValueTree (config).toValueTree());
    drainMessages();
    return checkStillWorks (p);
}
} // namespace

juce::String curveFile (const uint8_t* data, size_t size)
{
    const auto file = writeScratch ("input.cvv", data, size);

    CurveEditor editor;
    const auto before = editor.toValueTree();
    juce::ValueTree config;
    const auto result = readControlCurveFile (file, editor, &config);

    if (result.ok != (result.code.isEmpty() && result.message.isEmpty()))
        return "a curve file result without its code and message";

    return checkCurveRead (result.ok, editor, config, before, "curve file");
}

juce::String curveClipboard (const uint8_t* data, size_t size)
{
    // The clipboard hands over text; bytes that are no UTF-8 never arrive as such.
    const auto* chars = reinterpret_cast<const char*> (data);
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return {};
    const auto text = juce::String::fromUTF8 (chars, (int) size);

    auto& platform = CurvePanelPlatform::get();
    const auto previous = platform.pasteText;
    platform.pasteText = [&text] { return text; };

    CurveEditor editor;
    const auto before = editor.toValueTree();
    juce::ValueTree config;
    const bool accepted = pasteControlCurveFromClipboard (editor, &config);
    platform.pasteText = previous;

    return checkCurveRead (accepted, editor, config, before, "clipboard curve");
}

//==============================================================================
const std::vector<Target>& allTargets()
{
    static const std::vector<Target> targets {
        { "state_chunk", stateChunk },   { "preset_file", presetFile }, { "layer_file", layerFile },
        { "vortane_file", vortaneFile }, { "yaml_layout", yamlLayout }, { "yaml_table", yamlTable },
        { "audio_import", audioImport }, { "curve_file", curveFile },    { "curve_clipboard", curveClipboard },
        { "midimap_file", midimapFile }, { "pipe_request", pipeRequest },
    };
    return targets;
}

Entry findEntry (const juce::String& name)
{
    for (const auto& target : allTargets())
        if (name == target.name)
            return target.entry;
    return nullptr;
}

const juce::StringArray& audioImportExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
    return extensions;
}

const juce::StringArray& yamlTableFiles()
{
    static const juce::StringArray files { "tokens.yaml", "semantics.yaml", "locales/en-uk.yaml" };
    return files;
}

juce::File scratchFolder()
{
    return context().folder;
}
} // namespace fuzzentries
