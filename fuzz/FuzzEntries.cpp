#include "fuzz/FuzzEntries.h"

#include "automation/CommandInterface.h"
#include "automation/PipeFraming.h"
#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"
#include "engine/BlurLayer.h"
#include "engine/BlurLayerRecordSize.h"
#include "persistence/MidiLearnMappingFile.h"
#include "persistence/PresetFile.h"
#include "persistence/StateChunk.h"
#include "persistence/StateSections.h"
#include "persistence/VortaneDefinitions.h"
#include "persistence/VortaneFile.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/LayerFiles.h"
#include "processor/MidiInputs.h"
#include "ui/curves/ControlCurvePresets.h"
#include "ui/curves/CurveConfigSettings.h"
#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurvePanelPlatform.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/YAMLLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <yaml-cpp/yaml.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <unistd.h>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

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
/** Memory-backed where the system has it: the framework syncs every file it closes, and a sync
    per input to a disk shared with other work costs more than the input. */
juce::File scratchBase()
{
    const juce::File memory ("/dev/shm");
    return memory.isDirectory() && memory.hasWriteAccess() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

struct Context
{
    Context() { folder.createDirectory(); }

    /** Made on first use: the readers alone never start an instrument. */
    CorvaneAudioProcessor& instrument()
    {
        if (processor == nullptr)
        {
            processor = std::make_unique<CorvaneAudioProcessor>();
            processor->loadErrorCallback = [] (const juce::String&, const juce::String&) {};
            processor->setToolbarPlayEnabled (false);
            processor->prepareToPlay (sampleRate, blockSize);
        }
        return *processor;
    }

    /** The resource tables only; without the fonts a load uses the default typefaces, which is
        all a reader of the tables needs and keeps each load quick. Without `componentTables`
        the components table is the shipped file alone, without the tables a load merges into
        it: a set that prepares no component only reads, expands and registers them, which no
        token, semantic or locale entry reaches, and that was most of each load. */
    const juce::File& resourceCopy (bool componentTables)
    {
        auto& copy = componentTables ? resources : tablesOnly;
        if (copy == juce::File())
        {
            const auto shipped = juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
            copy = folder.getChildFile (componentTables ? "Resources" : "TableResources");
            copy.getChildFile ("locales").createDirectory();
            for (const auto& file : shipped.findChildFiles (juce::File::findFiles, true, "*.yaml"))
            {
                const auto relative = file.getRelativePathFrom (shipped);
                if (! componentTables && file.getParentDirectory() == shipped
                    && ! yamlTableFiles().contains (relative) && relative != "components.yaml")
                    continue;
                file.copyFileTo (copy.getChildFile (relative));
                shippedTables.set (relative, file.loadFileAsString());
            }
        }
        return copy;
    }

    juce::File folder { scratchBase().getChildFile ("fellmoor-fuzz-" + juce::String ((int) getpid())) };
    juce::File resources, tablesOnly;
    juce::StringPairArray shippedTables; // by the path below a copy
    // Written by the last YAML input, put back before the next: the file and its shipped name.
    std::vector<std::pair<juce::File, juce::String>> changedTables;
    std::unique_ptr<CorvaneAudioProcessor> processor;
    // What the processor saved after the last check, while nothing touched it since: the state
    // a refused preset must leave, without saving the whole instrument once more.
    juce::MemoryBlock checkedState;
    // One manager per YAML target, reloaded per input as an edited table is.
    std::unique_ptr<ResourceManager> layoutResources, tableResources;
    // The layer records' reader reads into these, as the processor reads into its own layers.
    std::unique_ptr<sablor::BlurLayer> recordLayer;
    // The tool targets' editor, opened on first use and kept like the processor.
    CorvaneAudioProcessorEditor* toolEditor = nullptr;
    int toolInputs = 0;
};

Context& context()
{
    // Never destroyed: the fuzzer exits without unwinding, and the processor must not outlive
    // the message manager in the regression tests either.
    static Context* instance = []
    {
        auto* made = new Context();
        // Not File::deleteRecursively, which takes the tool editor's socket for a folder
        // and then leaves the whole folder behind.
        std::atexit ([]
                     {
                         std::error_code ignored;
                         std::filesystem::remove_all (context().folder.getFullPathName().toStdString(), ignored);
                     });
        return made;
    }();
    return *instance;
}

bool sampling = false;

/** FNV-1a over an input's bytes. Neither instrumented nor checked: it runs on every byte of
    every input, the whole-instrument ones included, and reads nothing but the input libFuzzer
    gave. */
#if defined(__clang__)
__attribute__ ((no_sanitize ("address", "undefined", "coverage")))
#endif
uint64_t hashOf (const uint8_t* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

/** Whether an input is one of the `share` an apply entry takes on (see sampleApplyPath), by
    a hash of its bytes, the first time those bytes come. Mutants of a short input often give
    bytes already run, and the few short inputs that applied came back again and again: of a
    20 s search's 119 reloads, 4 were distinct inputs. A repeat would differ from its first
    run only by the state the inputs between them left. */
bool applies (const uint8_t* data, size_t size, uint32_t share)
{
    if (! sampling || share <= 1)
        return true;

    const auto hash = hashOf (data, size);
    if (hash % share != 0)
        return false;
    static auto& applied = *new std::unordered_set<uint64_t>();
    return applied.insert (hash).second;
}

// Each apply path's share of the inputs in a fuzz run. The state, preset, audio and YAML
// entries pick their share before their reader: each reader has a target of its own at full
// speed, and on a whole-instrument chunk the reader alone costs some 14 ms in the fuzz build.
// The shares keep the entries above a thousand inputs a second on one core with the path's
// cost measured there (a state load about 100 ms, a layout reload some 300 ms, a reload of
// the tables alone some 35 ms).
namespace share
{
constexpr uint32_t stateChunk = 1024, presetFile = 1024, layerFile = 1024, audioImport = 256;
constexpr uint32_t yamlLayout = 4096, yamlTable = 256, curve = 64, midimap = 16;
} // namespace share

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
    return context().instrument();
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
        manager = std::make_unique<ResourceManager> (context().resourceCopy (! components.empty()));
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

/** Writes one table of the manager's copy as the input gave it; the next input finds it as
    shipped again. */
juce::File replaceTable (const ResourceManager& manager, const juce::String& name, const void* data, size_t size)
{
    auto& c = context();
    for (const auto& [changed, shippedName] : c.changedTables)
        changed.replaceWithText (c.shippedTables[shippedName]);

    auto file = manager.getResourcesFolder().getChildFile (name);
    c.changedTables = { { file, name } };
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
    if (! applies (data, size, share::stateChunk))
        return {};
    if (auto problem = stateChunkRead (data, size); problem.isNotEmpty())
        return problem;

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
    if (! applies (data, size, share::presetFile))
        return {};
    if (auto problem = presetRead (data, size); problem.isNotEmpty())
        return problem;

    const auto file = writeScratch ("input" + juce::String (presetfile::extension), data, size);
    auto before = std::move (context().checkedState);
    const bool checked = ! before.isEmpty();
    auto& p = touchedProcessor();
    if (! checked)
        before = stateOf (p);
    const bool loaded = loadPresetFile (file, p);
    drainMessages();

    if (! loaded)
    {
        if (auto refusal = presetRefusal (p, before, "preset"); refusal.isNotEmpty())
            return refusal;
        // Still in the state the last check played and saved: playing and saving it again
        // would repeat that check at the price of another whole-instrument save.
        if (checked)
        {
            context().checkedState = std::move (before);
            return {};
        }
    }

    return checkStillWorks (p);
}

juce::String layerFile (const uint8_t* data, size_t size)
{
    // The file's header is the processor's to read; its record is layer_record's.
    if (! applies (data, size, share::layerFile))
        return {};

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
    // The file function reads the file through this stream reader; a scratch file per input
    // would cost more than the read.
    juce::MemoryInputStream in (data, size, false);
    VortaneData unit;
    static const auto before = VortaneData().toValueTree();
    const auto result = readVortaneStream (in, unit);

    if (result.ok != (result.code.isEmpty() && result.message.isEmpty()))
        return "a Vortane result without its code and message";

    if (! result.ok)
        return unit.toValueTree().isEquivalentTo (before) ? juce::String() : "a refused Vortane file changed the unit";

    // An accepted unit round-trips through its own file's bytes.
    juce::MemoryOutputStream copy;
    VortaneData again;
    if (! writeVortaneStream (copy, unit))
        return "an accepted Vortane unit does not write";
    juce::MemoryInputStream copyIn (copy.getData(), copy.getDataSize(), false);
    if (! readVortaneStream (copyIn, again).ok)
        return "an accepted Vortane unit does not read again";

    return {};
}

juce::String midimapFile (const uint8_t* data, size_t size)
{
    // The file function reads through this stream reader, which touches nothing but its result.
    juce::MemoryInputStream in (data, size, false);
    const auto read = midimap::readStream (in);

    if (read.error != midimap::ReadError::none)
        return read.mappings.empty() ? juce::String() : "a refused mapping file gave mappings";

    // Applying goes through every parameter of the instrument for each mapping.
    if (! applies (data, size, share::midimap))
        return {};

    auto& learn = touchedProcessor().getMidiInputs().getMidiLearnManager();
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
    if (! applies (data, size, share::yamlLayout))
        return {};
    if (auto problem = yamlRead (data, size); problem.isNotEmpty())
        return problem;

    auto& manager = resourcesFor (context().layoutResources, CorvaneAudioProcessorEditor::getReloadContainerNames());
    replaceTable (manager, "components.yaml", data, size);

    bool committed = false;
    return reloadResources (manager, committed);
}

juce::String yamlTable (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    if (! applies (data, size, share::yamlTable))
        return {};
    if (auto problem = yamlRead (data + 1, size - 1); problem.isNotEmpty())
        return problem;

    auto& manager = resourcesFor (context().tableResources, {});
    const auto& names = yamlTableFiles();
    const auto name = names[(int) (data[0] % (uint8_t) names.size())];
    const auto file = replaceTable (manager, name, data + 1, size - 1);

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
    if (size == 0 || ! applies (data, size, share::audioImport))
        return {};
    if (auto problem = audioRead (data, size); problem.isNotEmpty())
        return problem;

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
/** What a refused or accepted curve read must leave behind. */
juce::String checkCurveRead (bool accepted, const CurveEditor& editor, const juce::ValueTree& config,
                             const juce::ValueTree& editorBefore, const char* what)
{
    if (! accepted)
    {
        if (! editor.toValueTree().isEquivalentTo (editorBefore) || config.isValid())
            return juce::String ("a refused ") + what + " changed the curve";
        return {};
    }

    // An accepted curve writes and reads back as the same curve; the file functions add only
    // the file around these streams.
    juce::MemoryOutputStream out;
    if (! writeControlCurveStream (out, editor, config))
        return juce::String ("an accepted ") + what + " does not write";

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    CurveEditor again;
    juce::ValueTree againConfig;
    if (! readControlCurveStream (in, again, &againConfig))
        return juce::String ("an accepted ") + what + " does not read again";
    if (! again.toValueTree().isEquivalentTo (editor.toValueTree()))
        return juce::String ("an accepted ") + what + " reads back as another curve";
    return {};
}

/** An accepted curve reaches the processor, which must still play and save. */
juce::String applyCurve (const CurveEditor& editor, const juce::ValueTree& config)
{
    auto& p = touchedProcessor();
    p.setCurveTrees (0, editor.toValueTree(), CurveConfigSettings::fromValueTree (config).toValueTree());
    drainMessages();
    return checkStillWorks (p);
}

const juce::ValueTree& newCurveTree()
{
    static const auto tree = CurveEditor().toValueTree();
    return tree;
}

struct CurveRead
{
    CurveEditor editor;
    juce::ValueTree config;
    bool accepted = false;
    juce::String problem;
};

void readCurveFileBytes (const uint8_t* data, size_t size, CurveRead& read)
{
    juce::MemoryInputStream in (data, size, false);
    read.accepted = readControlCurveStream (in, read.editor, &read.config);
    read.problem = checkCurveRead (read.accepted, read.editor, read.config, newCurveTree(), "curve file");
}

void readCurveTextBytes (const uint8_t* data, size_t size, CurveRead& read)
{
    // The clipboard hands over text; bytes that are no UTF-8 never arrive as such.
    const auto* chars = reinterpret_cast<const char*> (data);
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return;
    const auto text = juce::String::fromUTF8 (chars, (int) size);

    auto& platform = CurvePanelPlatform::get();
    const auto previous = platform.pasteText;
    platform.pasteText = [&text] { return text; };
    read.accepted = pasteControlCurveFromClipboard (read.editor, &read.config);
    platform.pasteText = previous;

    read.problem = checkCurveRead (read.accepted, read.editor, read.config, newCurveTree(), "clipboard curve");
}
} // namespace

juce::String curveRead (const uint8_t* data, size_t size)
{
    CurveRead read;
    readCurveFileBytes (data, size, read);
    return read.problem;
}

juce::String curveText (const uint8_t* data, size_t size)
{
    CurveRead read;
    readCurveTextBytes (data, size, read);
    return read.problem;
}

juce::String curveFile (const uint8_t* data, size_t size)
{
    // The file function hands the file to this stream reader; a scratch file per input would
    // cost more than the read.
    CurveRead read;
    readCurveFileBytes (data, size, read);
    if (read.problem.isNotEmpty() || ! read.accepted || ! applies (data, size, share::curve))
        return read.problem;
    return applyCurve (read.editor, read.config);
}

juce::String curveClipboard (const uint8_t* data, size_t size)
{
    CurveRead read;
    readCurveTextBytes (data, size, read);
    if (read.problem.isNotEmpty() || ! read.accepted || ! applies (data, size, share::curve))
        return read.problem;
    return applyCurve (read.editor, read.config);
}

//==============================================================================
namespace
{
/** A layer as the processor's are: its rate given, so a record is read into what it holds. */
std::unique_ptr<sablor::BlurLayer> preparedLayer()
{
    auto layer = std::make_unique<sablor::BlurLayer>();
    layer->setSampleRate (sampleRate);
    return layer;
}

/** A section's body as the processor decodes it before applying it, into plain values. */
juce::String readStateSection (int id, const juce::MemoryBlock& body)
{
    switch (id)
    {
        case (int) StateSectionId::layers:
        {
            // Eight records, each stating its size, as the processor reads them into its layers.
            juce::MemoryInputStream in (body, false);
            for (int i = 0; i < 8 && in.getNumBytesRemaining() >= 4; ++i)
            {
                const auto recordStart = in.getPosition();
                const auto recordSize = in.readInt();
                in.setPosition (recordStart);
                if (recordSize < 0 || recordSize > in.getNumBytesRemaining() - 4)
                    break;

                auto& c = context();
                if (c.recordLayer == nullptr)
                    c.recordLayer = preparedLayer();
                corvane::JuceStreamReaderAdapter reader (in);
                try
                {
                    c.recordLayer->readFrom (reader);
                }
                catch (const std::exception&)
                {
                    break;
                }
            }
            return {};
        }
        case (int) StateSectionId::vortane:
            if (const auto tree = xmlBytesToTree (body); tree.isValid())
            {
                try
                {
                    restoreVortaneDefinitionsFromTree (tree);
                }
                catch (const std::exception&)
                {
                }
            }
            return {};
        case (int) StateSectionId::outputLayout:
        {
            int width = 0;
            statesections::readOutputLayoutOverrideWidth (body, width);
            return {};
        }
        case (int) StateSectionId::vortanePhases:
        {
            float phases[statesections::numVortanePhases] {};
            statesections::readVortanePhasesBody (body, phases);
            return {};
        }
        case (int) StateSectionId::currentPreset:
        {
            statesections::CurrentPreset preset;
            statesections::readCurrentPresetBody (body, preset);
            return {};
        }
        case (int) StateSectionId::parameters:
        case (int) StateSectionId::controlCurves:
        case (int) StateSectionId::midiLearn:
        case (int) StateSectionId::surroundPanner:
            xmlBytesToTree (body);
            return {};
        default:
            return {};
    }
}
} // namespace

juce::String stateChunkRead (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    StateChunkReader reader (in);
    juce::String identifier;
    int version = 0;

    if (! reader.readStateHeader (identifier, version) || identifier != statechunk::formatId)
        return {};

    StateSectionHeader header;
    juce::MemoryBlock body;
    while (reader.readStateSection (header, body))
    {
        if ((juce::int64) body.getSize() != (juce::int64) juce::jmax (0, header.size))
            return "a section's body is not the size its header gives";
        if (auto problem = readStateSection (header.id, body); problem.isNotEmpty())
            return problem;
    }
    return {};
}

juce::String presetRead (const uint8_t* data, size_t size)
{
    // The file function reads the file through this stream reader.
    juce::MemoryInputStream metadataIn (data, size, false);
    const auto metadata = readPresetMetadata (metadataIn);
    // An input whose metadata does not read gives the empty one, whose round trip is the same
    // every time.
    const bool empty = metadata.name.isEmpty() && metadata.author.isEmpty() && metadata.created == 0
                    && metadata.modified == 0 && metadata.tags.isEmpty() && metadata.notes.isEmpty() && ! metadata.liked;
    static const bool emptySurvives = PresetMetadata::fromJson (PresetMetadata().toJson()).name.isEmpty();
    if (empty ? ! emptySurvives : PresetMetadata::fromJson (metadata.toJson()).name != metadata.name)
        return "metadata read from a preset does not survive its own JSON";

    // The body as the loader reads it: the state it carries goes to the state reader.
    juce::MemoryInputStream in (data, size, false);
    juce::MemoryBlock state;
    if (! presetfile::readState (in, state))
        return {};
    return stateChunkRead (static_cast<const uint8_t*> (state.getData()), state.getSize());
}

juce::String layerRecord (const uint8_t* data, size_t size)
{
    // A read alone: writing a whole layer back costs several reads, and layer_file checks
    // that an accepted record saves and loads again.
    auto& c = context();
    if (c.recordLayer == nullptr)
        c.recordLayer = preparedLayer();

    juce::MemoryInputStream in (data, size, false);
    corvane::JuceStreamReaderAdapter reader (in);
    try
    {
        c.recordLayer->readFrom (reader);
    }
    catch (const std::exception&)
    {
    }
    return {};
}

/** Whether an AIFF file's "MARK" or "COMT" chunk counts more markers or comments than the bytes
    after it hold (eight bytes each at least). The framework's reader walks the chunks as here
    and makes three or four metadata entries per counted one, reading zeros past the end; in
    this build the instrumented comparisons of those entries' names took some 17 s for a 92-byte
    file, and its mutants then held the search at sixty inputs a second. What the reader does
    with such a file is the framework's. */
bool countsMoreAiffMarkersThanItHolds (const uint8_t* data, size_t size)
{
    const auto at = [data, size] (size_t offset, int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | (offset + (size_t) i < size ? data[offset + (size_t) i] : 0u);
        return value;
    };
    const auto name = [] (const char* text) { return (uint32_t) ((uint8_t) text[0] << 24 | (uint8_t) text[1] << 16 | (uint8_t) text[2] << 8 | (uint8_t) text[3]); };

    if (size < 12 || at (0, 4) != name ("FORM") || (at (8, 4) != name ("AIFF") && at (8, 4) != name ("AIFC")))
        return false;

    const auto end = 8 + (int64_t) (int32_t) at (4, 4);
    for (int64_t position = 12; position < end && (size_t) position < size;)
    {
        const auto offset = (size_t) position;
        const auto length = (int64_t) at (offset + 4, 4);
        const auto counted = at (offset, 4) == name ("MARK") || at (offset, 4) == name ("COMT");
        if (counted && (int64_t) at (offset + 8, 2) * 8 > (int64_t) size - position - 10)
            return true;
        const auto chunkEnd = position + 8 + length;
        position = chunkEnd + (chunkEnd & 1);
    }
    return false;
}

/** Whether a WAV file's "fmt " chunk is of the extensible format with more than 1,024 channels.
    The framework's reader builds that layout a channel at a time, counting the set so far for
    each one: in this build 1 to 2 s for 20,000 to 30,000 channels, which held audio_read at a
    hundred or two inputs a second once such files grew into its corpus. The import reads such a
    file the same way; what the reader does with so wide a layout is the framework's. */
bool claimsAWideExtensibleWavLayout (const uint8_t* data, size_t size)
{
    const auto at = [data, size] (size_t offset, int bytes)
    {
        uint32_t value = 0;
        for (int i = bytes; --i >= 0;)
            value = (value << 8) | (offset + (size_t) i < size ? data[offset + (size_t) i] : 0u);
        return value;
    };
    const auto is = [data, size] (size_t offset, const char* text)
    {
        return offset + 4 <= size && std::memcmp (data + offset, text, 4) == 0;
    };

    if (! (is (0, "RIFF") || is (0, "RF64")) || ! is (8, "WAVE"))
        return false;

    for (size_t position = 12; position + 8 <= size;)
    {
        if (is (position, "fmt ") && at (position + 8, 2) == 0xfffe && at (position + 10, 2) > 1024)
            return true;
        const auto length = (size_t) at (position + 4, 4);
        position += 8 + length + (length & 1);
    }
    return false;
}

juce::String audioRead (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    if (countsMoreAiffMarkersThanItHolds (data + 1, size - 1) || claimsAWideExtensibleWavLayout (data + 1, size - 1))
        return {};
    // The import's check of the chunks, before any reader.
    if (juce::MemoryInputStream chunks (data + 1, size - 1, false); ! LayerFiles::hasReadableChunks (chunks))
        return {};

    // The import's formats; kept for the process like the processor.
    static auto& formats = *[]
    {
        auto* made = new juce::AudioFormatManager();
        made->registerBasicFormats();
        return made;
    }();

    // The formats the import tries for a file of this extension, each on the bytes alone.
    const auto& extensions = audioImportExtensions();
    const auto extension = extensions[(int) (data[0] % (uint8_t) extensions.size())];
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->getFileExtensions().contains (extension, true))
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader (
            format->createReaderFor (new juce::MemoryInputStream (data + 1, size - 1, false), true));
        if (reader == nullptr)
            continue;

        // The import's own bounds on a header, then as much as a short input can hold: a header
        // that claims more reads silence past the bytes.
        if (! LayerFiles::isImportableHeader (*reader))
            return {};

        // One buffer for the process: a fresh one per input is mapped and zeroed anew.
        constexpr int maxChannels = 12, maxFrames = 1 << 14;
        static juce::AudioBuffer<float> buffer (maxChannels, maxFrames);
        const int channels = (int) std::min<juce::uint32> (reader->numChannels, maxChannels);
        const int frames = (int) std::min<juce::int64> (reader->lengthInSamples, maxFrames);
        buffer.setSize (channels, frames, false, false, true);
        reader->read (&buffer, 0, frames, 0, true, true);
        return {};
    }
    return {};
}

juce::String yamlRead (const uint8_t* data, size_t size)
{
    // As loadFile reads a file's text, from memory: a scratch file per input costs more than
    // a short document's parse.
    try
    {
        YAMLLoader::convertNode (YAML::Load (std::string (reinterpret_cast<const char*> (data), size)));
    }
    catch (const std::exception&)
    {
    }
    return {};
}

//==============================================================================
namespace
{
CorvaneAudioProcessorEditor& toolEditor()
{
    auto& c = context();
    if (c.toolEditor == nullptr)
    {
        // The editor's automation socket goes to the run's own folder.
        const auto sockets = c.folder.getChildFile ("sockets");
        sockets.createDirectory();
        ::chmod (sockets.getFullPathName().toRawUTF8(), 0700);
        setenv ("XDG_RUNTIME_DIR", sockets.getFullPathName().toRawUTF8(), 1);

        c.toolEditor = dynamic_cast<CorvaneAudioProcessorEditor*> (c.instrument().createEditor());
        if (c.toolEditor == nullptr)
            std::abort();
        c.toolEditor->setVisible (true);
        drainMessages();
    }
    return *c.toolEditor;
}

/** A path argument names a file in the scratch folder, whatever the input says: a run must
    never write or read outside it. The tools read any value as its text, so a number is a
    path too (one named the working folder's "83608.midimap"). */
void confinePaths (juce::DynamicObject& request)
{
    for (const auto* key : { "path", "file", "filename" })
        if (const auto text = request.getProperty (key).toString(); text.isNotEmpty())
        {
            // A name that begins with '~' is a home folder to the framework ("~a" with no such
            // user falls back to the working folder), whatever folder it is a child of.
            auto name = juce::File::createLegalFileName (text.fromLastOccurrenceOf ("/", false, false));
            if (name.startsWithChar ('~'))
                name = "_" + name;
            request.setProperty (key, context().folder.getChildFile ("tool").getChildFile (name).getFullPathName());
        }
}

juce::String runTool (const juce::String& target, const uint8_t* data, size_t size)
{
    const auto& commands = toolCommands (target);
    if (size == 0 || commands.isEmpty())
        return {};

    const auto* chars = reinterpret_cast<const char*> (data + 1);
    if (size - 1 > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (chars, (int) size - 1))
        return {};

    juce::var request;
    if (! CommandInterface::parseRequest (juce::String::fromUTF8 (chars, (int) size - 1), request)
        || request.getDynamicObject() == nullptr)
        return {};

    request.getDynamicObject()->setProperty ("command", commands[(int) (data[0] % (uint8_t) commands.size())]);
    context().folder.getChildFile ("tool").createDirectory();
    confinePaths (*request.getDynamicObject());

    auto& editor = toolEditor();
    juce::var reply;
    int replies = 0;
    // As the pipe routes it: the reports of the pipe thread never go to the message thread.
    auto& commandInterface = *editor.getCommandInterface();
    const auto text = juce::JSON::toString (request, true);
    const auto answer = [&] (const juce::var& value) { reply = value; ++replies; };
    if (CommandInterface::isPipeThreadCommand (request["command"].toString()))
        commandInterface.executeOnPipeThread (text, answer);
    else
        commandInterface.executeCommand (text, answer);
    drainMessages();

    // What edits leave for the audio thread to retire waits for a block.
    if (++context().toolInputs % 64 == 0 && ! processBlocks (context().instrument()))
        return "the output is not finite";

    if (replies != 1)
        return "a tool replied " + juce::String (replies) + " times";
    if (! reply["success"].isBool())
        return "a tool's reply has no success flag";
    // A refusal says why; a report of what did not happen (an assignment that was not active)
    // carries its fields instead.
    if (! (bool) reply["success"] && reply["error"].toString().isEmpty()
        && reply.getDynamicObject()->getProperties().size() < 2)
        return "a tool refused without saying why: " + juce::JSON::toString (reply, true);
    return {};
}
} // namespace

juce::String toolInstance (const uint8_t* data, size_t size) { return runTool ("tool_instance", data, size); }
juce::String toolParameter (const uint8_t* data, size_t size) { return runTool ("tool_parameter", data, size); }
juce::String toolMidi (const uint8_t* data, size_t size) { return runTool ("tool_midi", data, size); }
juce::String toolVortane (const uint8_t* data, size_t size) { return runTool ("tool_vortane", data, size); }
juce::String toolCurve (const uint8_t* data, size_t size) { return runTool ("tool_curve", data, size); }
juce::String toolInputSource (const uint8_t* data, size_t size) { return runTool ("tool_input_source", data, size); }

const juce::StringArray& toolCommands (const juce::String& target)
{
    // Left out: "wait", which sleeps for what it reads, and "open_output_format_dialog", which
    // reads nothing and leaves a dialog open.
    static const std::map<juce::String, juce::StringArray> commands {
        { "tool_instance", { "get_instance_info", "get_output_layout_state", "get_bus_negotiation",
                             "request_output_layout", "get_output_format_picker", "show_audio_settings" } },
        { "tool_parameter", { "get_parameters", "get_parameter", "set_parameter", "stop_all" } },
        { "tool_midi", { "trigger_note", "send_midi_cc", "send_midi_pitchbend", "send_midi_channel_pressure",
                         "midi_learn_start", "midi_learn_cancel", "midi_learn_get_assignment", "midi_learn_unlearn",
                         "midi_learn_clear_all", "midi_learn_save_all", "midi_learn_load_all",
                         "get_instance_signature" } },
        { "tool_vortane", { "get_vortane_state", "get_vortane", "set_vortane", "clear_vortane_voice_state",
                            "clear_all_vortanes", "set_vortane_grid", "get_vortane_points", "set_vortane_static_mode" } },
        { "tool_curve", { "control_curve.file.save", "get_control_curve", "get_control_curve_config",
                          "copy_control_curve", "paste_control_curve", "get_control_curve_copy_source" } },
        { "tool_input_source", { "set_combo_box_index", "trigger_combo_midi_assign", "get_input_source_assign_state",
                                 "cancel_input_source_assign", "accept_input_source_assign" } },
    };
    static const juce::StringArray none;
    const auto found = commands.find (target);
    return found != commands.end() ? found->second : none;
}

void sampleApplyPath (bool sample)
{
    sampling = sample;
}

void prepare (const Target& target)
{
    const juce::String name (target.name);
    if (target.needsDisplay)
        toolEditor();
    else if (name == "yaml_layout")
        resourcesFor (context().layoutResources, CorvaneAudioProcessorEditor::getReloadContainerNames());
    else if (name == "yaml_table")
        resourcesFor (context().tableResources, {});
    else if (! target.readerOnly)
        context().instrument();
    drainMessages();
}

//==============================================================================
const std::vector<Target>& allTargets()
{
    // -max_len: the reader's own limit where it has one; the state and preset readers have
    // none, so theirs is a chunk with every layer at its largest useful record and room for
    // the other sections, far above the seeds.
    const auto layerRecordLimit = (size_t) sablor::maximumUsefulLayerRecordSize();
    const size_t chunk = CorvaneAudioProcessor::numLayers * layerRecordLimit + (1 << 20);
    const size_t layerFileLimit = 36 + 5 + layerRecordLimit + 64 * 1024;
    constexpr size_t midimapLimit = 1 << 20;
    constexpr size_t frames = pipeframing::maxRequestBytes + 4 + 4 + 16;
    constexpr size_t yaml = 1 << 20, curve = 1 << 20, audio = 2 << 20;
    // A tool's request is what one pipe frame carries, after the byte that picks the command.
    constexpr size_t request = pipeframing::maxRequestBytes + 1;

    static const std::vector<Target> targets {
        { "state_chunk", stateChunk, chunk, false, false },
        { "preset_file", presetFile, chunk, false, false },
        { "layer_file", layerFile, layerFileLimit, false, false },
        { "vortane_file", vortaneFile, curve, true, false },
        { "yaml_layout", yamlLayout, yaml, false, false },
        { "yaml_table", yamlTable, yaml + 1, false, false },
        { "audio_import", audioImport, audio, false, false },
        { "curve_file", curveFile, curve, false, false },
        { "curve_clipboard", curveClipboard, curve, false, false },
        { "midimap_file", midimapFile, midimapLimit, false, false },
        { "pipe_request", pipeRequest, frames, true, false },
        { "state_chunk_read", stateChunkRead, chunk, true, false },
        { "preset_read", presetRead, chunk, true, false },
        { "layer_record", layerRecord, layerRecordLimit, true, false },
        { "audio_read", audioRead, audio, true, false },
        { "yaml_read", yamlRead, yaml, true, false },
        { "curve_read", curveRead, curve, true, false },
        { "curve_text", curveText, curve, true, false },
        { "tool_instance", toolInstance, request, false, true },
        { "tool_parameter", toolParameter, request, false, true },
        { "tool_midi", toolMidi, request, false, true },
        { "tool_vortane", toolVortane, request, false, true },
        { "tool_curve", toolCurve, request, false, true },
        { "tool_input_source", toolInputSource, request, false, true },
    };
    return targets;
}

const Target* findTarget (const juce::String& name)
{
    for (const auto& target : allTargets())
        if (name == target.name)
            return &target;
    return nullptr;
}

Entry findEntry (const juce::String& name)
{
    const auto* target = findTarget (name);
    return target != nullptr ? target->entry : nullptr;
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
