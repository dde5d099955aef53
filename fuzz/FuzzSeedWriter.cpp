// Writes the seed corpora with the instrument itself: states, presets, layer and Vortane files
// it saves, the shipped resource tables and short audio files in each import format.
//
//   fellmoor_fuzz_seed_writer <corpus folder>     (normally fuzz/corpus)

#include "fuzz/FuzzEntries.h"

#include "automation/PipeFraming.h"
#include "persistence/MidiLearnMappingFile.h"
#include "persistence/PresetFile.h"
#include "persistence/VortaneFile.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "ui/curves/ControlCurvePresets.h"
#include "ui/curves/CurveConfigSettings.h"
#include "ui/curves/CurveEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// Set by main before the writers run, since seed() builds its paths from it.
juce::File corpus;
// A folder inside the temporary home for the tones that writeTone saves before they are loaded or
// copied into a seed.
juce::File scratch;

// Creates the target's folder on first use but only names the file; the caller writes it, and a
// folder that could not be made shows up there as a failed write.
juce::File seed (const char* target, const juce::String& name)
{
    auto folder = corpus.getChildFile (target);
    folder.createDirectory();
    return folder.getChildFile (name);
}

void writeSeed (const char* target, const juce::String& name, const juce::MemoryBlock& bytes)
{
    // Aborts instead of returning an error, so a run never finishes normally with this seed
    // unwritten.
    if (! seed (target, name).replaceWithData (bytes.getData(), bytes.getSize()))
        std::abort();
}

/** A seed whose first byte picks the file or format the rest is written as. */
void writeSelectedSeed (const char* target, const juce::String& name, int selector, const juce::File& source)
{
    juce::MemoryBlock bytes;
    // Takes the first byte of the int as it lies in memory, which on a little-endian host is its
    // low byte, so the selector has to stay within 0 to 255.
    bytes.append (&selector, 1);
    juce::MemoryBlock body;
    source.loadFileAsData (body);
    bytes.append (body.getData(), body.getSize());
    writeSeed (target, name, bytes);
}

/** A short decaying tone, channels x frames at the rate, in the format of the extension. */
juce::File writeTone (const juce::String& extension, double rate, int channels, int frames)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The format belongs to the manager above, so the manager has to live until the writer is
    // done.
    auto* format = formats.findFormatForFileExtension (extension);
    if (format == nullptr)
        std::abort();

    juce::AudioBuffer<float> tone (channels, frames);
    // Each channel has its own pitch, channel 1 running at twice the step of channel 0, so swapped
    // or merged channels would differ. The gain falls from 1 to 1/frames: with 400 frames the last
    // sample is scaled by 0.0025.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            tone.setSample (c, i, 0.5f * std::sin ((float) i * 0.07f * (float) (c + 1)) * (1.0f - (float) i / (float) frames));

    // The name depends only on channel count and extension, so a later call with the same two
    // replaces the file; callers use it up before asking again. An output stream on an existing
    // file appends to it, hence the delete.
    auto file = scratch.getChildFile ("tone-" + juce::String (channels) + extension);
    file.deleteFile();
    {
        // The block ends the writer's life before the path is returned, because the writer
        // completes the file when it is destroyed.
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        const auto bits = format->getPossibleBitDepths().getLast();
        // The writer takes over the raw stream only if it is created, so the unique_ptr keeps
        // ownership until the null check has passed.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            std::abort();
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (tone, 0, frames);
    }
    return file;
}

juce::MemoryBlock stateOf (CorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Passes each list through the processor's own MIDI learn manager and writes what getMappings()
// gives back, so the files hold mappings as the instrument keeps them.
void writeMidimapSeeds (CorvaneAudioProcessor& p)
{
    auto& learn = p.getMidiInputs().getMidiLearnManager();
    learn.loadMappings ({});
    if (! midimap::writeFile (seed ("midimap_file", "empty.midimap"), learn.getMappings()).ok)
        std::abort();

    learn.loadMappings ({ { "master_volume", 7 } });
    if (! midimap::writeFile (seed ("midimap_file", "one.midimap"), learn.getMappings()).ok)
        std::abort();

    learn.loadMappings ({ { "master_volume", 7 }, { "master_transpose", 1 }, { "level_1", 74 } });
    if (! midimap::writeFile (seed ("midimap_file", "three.midimap"), learn.getMappings()).ok)
        std::abort();
}

// Builds the input of the pipe reader as raw bytes: single frames, several frames back to back,
// and a bare header.
void writePipeSeeds()
{
    const auto frame = [] (const juce::String& text) { return pipeframing::encode (text); };
    // Puts whole frames end to end, so one seed makes the reader find where each frame stops and
    // the next begins.
    const auto joined = [] (std::initializer_list<juce::MemoryBlock> frames)
    {
        juce::MemoryBlock all;
        for (const auto& f : frames)
            all.append (f.getData(), f.getSize());
        return all;
    };

    writeSeed ("pipe_request", "help.frame", frame ("{\"command\": \"help\"}"));
    // A frame around an empty text, the smallest payload there is.
    writeSeed ("pipe_request", "empty.frame", frame ({}));
    writeSeed ("pipe_request", "two-at-once.frame",
               joined ({ frame ("{\"command\": \"get_instance_info\", \"commandId\": 1}"),
                         frame ("{\"command\": \"preset.tag.add\", \"preset_id\": \"a\", \"tag\": \"Dark  Pad\"}") }));
    // Three JSON texts that parse but carry no command: an array, a string and an object without
    // members.
    writeSeed ("pipe_request", "not-an-object.frame", joined ({ frame ("[]"), frame ("\"help\""), frame ("{}") }));
    // The two escapes are the UTF-8 bytes of one letter, so byte count and character count differ.
    // The second escape ends by itself because the s after it is no hex digit.
    writeSeed ("pipe_request", "non-ascii.frame",
               frame (juce::String::fromUTF8 ("{\"command\": \"synonym.create\", \"group_name\": \"d\xc3\xbcster\"}")));

    // Written by hand instead of through encode(): four bytes holding one more than
    // maxRequestBytes, lowest byte first, with no payload behind them. A value of 0x01020304 would
    // be stored as 04 03 02 01.
    juce::MemoryBlock oversized (4);
    const uint32_t tooLarge = pipeframing::maxRequestBytes + 1;
    for (int i = 0; i < 4; ++i)
        static_cast<uint8_t*> (oversized.getData())[i] = (uint8_t) (tooLarge >> (8 * i));
    writeSeed ("pipe_request", "too-large.frame", oversized);
}

// One processor serves all the instrument seeds, so the order matters: each save records whatever
// the steps before it left loaded.
void writeInstrumentSeeds()
{
    CorvaneAudioProcessor p;
    // The load calls below are not checked for a result; a reported load error ends the run here
    // instead, before a seed with a missing layer is saved.
    p.loadErrorCallback = [] (const juce::String& title, const juce::String& message)
    {
        std::fprintf (stderr, "%s: %s\n", title.toRawUTF8(), message.toRawUTF8());
        std::abort();
    };
    p.setToolbarPlayEnabled (false);

    // Has to come before any layer is loaded, as it stands for an untouched instrument.
    writeSeed ("state_chunk", "new-instrument", stateOf (p));

    // Layers as another host rate leaves them, so readers meet resampled records too.
    for (const double rate : { 48000.0, 8000.0 })
    {
        const auto tag = juce::String ((int) rate);
        p.prepareToPlay (rate, 256);
        // The processor is reused for both rates, so the second pass must not start from the
        // layers of the first.
        p.resetToCleanState();

        // The tone has the host's rate, so the same 2000 frames last about 42 ms at 48000 Hz and
        // 250 ms at 8000 Hz. Layer 0 is mono and layer 1 stereo, which covers both channel counts.
        p.loadAudioFileIntoLayer (0, writeTone (".wav", rate, 1, 2000));
        p.setLayerContentMode (1, 1);
        p.loadAudioFileIntoLayer (1, writeTone (".wav", rate, 2, 1200));

        // Kept small: the mutations of a large seed are slow, and the layers' records at
        // 48000 Hz are the largest part of a state.
        if (rate == 8000.0)
            writeSeed ("state_chunk", "two-layers-" + tag, stateOf (p));

        // Gives three files: layer 0 at both rates, and layer 1 at 8000 Hz only.
        for (int layer = 0; layer < (rate == 8000.0 ? 2 : 1); ++layer)
        {
            const auto file = seed ("layer_file", (layer == 0 ? "blur-" : "impact-") + tag + ".cvl");
            if (! p.saveLayerFile (layer, file, true).ok)
                std::abort();
        }

        if (rate == 8000.0)
        {
            // Fills in author, tags, notes and the liked flag, so this preset carries metadata
            // that the new-instrument preset leaves at its defaults.
            auto metadata = makeDefaultPresetMetadata ("Two layers");
            metadata.author = "Seed";
            metadata.tags = { "pad", "dark" };
            metadata.notes = "Saved by the seed writer";
            metadata.liked = true;
            if (! savePresetFile (seed ("preset_file", "two-layers.cvp"), p, metadata))
                std::abort();
        }
    }

    // Without this reset the new-instrument preset would be saved with the two layers of the last
    // pass.
    p.resetToCleanState();
    if (! savePresetFile (seed ("preset_file", "new-instrument.cvp"), p, makeDefaultPresetMetadata ("New")))
        std::abort();

    // Comes last because it leaves its mappings in the processor; no state or preset is saved from
    // p afterwards.
    writeMidimapSeeds (p);
}

// Writes one untouched VortaneData and one with two taps, beats, sync and scope set; the second
// tap also passes the argument the first leaves at its default.
void writeVortaneSeeds()
{
    VortaneData plain;
    VortaneData tapped;
    tapped.addTap (ModulationTap (0.5f, 0.5f, "level_2"));
    tapped.addTap (ModulationTap (3.0f, -1.0f, "cutoff_1", 1));
    tapped.setBeats (4.0f);
    tapped.sync = true;
    tapped.scope = 1;

    if (! writeVortaneFile (seed ("vortane_file", "default.cvc"), plain, true).ok
        || ! writeVortaneFile (seed ("vortane_file", "two-taps.cvc"), tapped, true).ok)
        std::abort();
}

void writeCurveSeeds()
{
    // The default curve as a new panel saves it, and a shaped one with a configured output.
    CurveEditor plain;
    plain.loadFromValueTree (makeDefaultCurveEditorTree());
    CurveConfigSettings plainConfig;
    plainConfig.inputSource = CurveInputSourceType::modWheel;

    CurveEditor shaped;
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", CurveEditor::Linear, nullptr);
    // Three points whose height rises from 0.1 to 0.8 and falls to 0.3, with only the end points
    // flagged true.
    tree.appendChild (CurveEditor::makePointTree (0.0, 0.1, true), nullptr);
    tree.appendChild (CurveEditor::makePointTree (0.4, 0.8, false), nullptr);
    tree.appendChild (CurveEditor::makePointTree (1.0, 0.3, true), nullptr);
    shaped.loadFromValueTree (tree);
    CurveConfigSettings shapedConfig;
    shapedConfig.inputSource = CurveInputSourceType::firstController + 7;
    shapedConfig.inputSourceMenuIndex = 14;
    shapedConfig.outputs[0].outputParameterId = "level_2";
    shapedConfig.outputs[0].amount = -0.5f;
    shapedConfig.outputs[1].outputParameterId = "voice_level";
    // Mode 1 multiplies, and voice_level is one of the ids with a destination number for that
    // mode.
    shapedConfig.outputs[1].outputMode = 1;
    shapedConfig.outputs[1].extraInputSource = CurveInputSourceType::channelAftertouch;

    if (! writeControlCurveFile (seed ("curve_file", "default.cvv"), plain, plainConfig.toValueTree()).ok
        || ! writeControlCurveFile (seed ("curve_file", "cc7-two-outputs.cvv"), shaped, shapedConfig.toValueTree()).ok)
        std::abort();

    // The two false flags choose UTF-8 without a byte order mark, and the explicit line ending
    // keeps the bytes the same on every platform.
    const auto writeText = [] (const char* name, const juce::String& text)
    {
        if (! seed ("curve_clipboard", name).replaceWithText (text, false, false, "\n"))
            std::abort();
    };
    writeText ("default.xml", makeControlCurveText (plain.toValueTree(), plainConfig.toValueTree()));
    writeText ("cc7-two-outputs.xml", makeControlCurveText (shaped.toValueTree(), shapedConfig.toValueTree()));
    // The editor's tree alone, without the configuration that the two texts above include.
    writeText ("bare-editor.xml", shaped.toValueTree().toXmlString());
}

void writeResourceSeeds()
{
    // The path is fixed at build time, so the source tree must still be there when the program
    // runs.
    const auto resources = juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
    for (const auto* name : { "components.yaml", "application_toolbar.yaml" })
        if (! resources.getChildFile (name).copyFileTo (seed ("yaml_layout", name)))
            std::abort();

    const auto& tables = fuzzentries::yamlTableFiles();
    // The selector is the position in yamlTableFiles(), so reordering that list changes which
    // table an existing seed stands for. Slashes become dashes to keep the seeds in one folder:
    // a/b.yaml turns into a-b.yaml.
    for (int i = 0; i < tables.size(); ++i)
        writeSelectedSeed ("yaml_table", juce::File::createLegalFileName (tables[i].replace ("/", "-")), i,
                           resources.getChildFile (tables[i]));
}

void writeAudioSeeds()
{
    const auto& extensions = fuzzentries::audioImportExtensions();
    // The index counts skipped formats too, so the selector stays the position in the full
    // extension list.
    for (int i = 0; i < extensions.size(); ++i)
    {
        if (extensions[i] == ".mp3")
            continue; // JUCE has no MP3 writer; the test fixture serves as the seed

        for (const int channels : { 1, 2 })
            writeSelectedSeed ("audio_import", "tone-" + juce::String (channels) + extensions[i], i,
                               writeTone (extensions[i], 22050.0, channels, 400));
    }

    // Relies on .mp3 being in the list, as indexOf gives -1 otherwise.
    writeSelectedSeed ("audio_import", "tone-1k.mp3", extensions.indexOf (".mp3"),
                       juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("tests/processor/fixtures/tone-1k.mp3"));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    // mkdtemp fills in the X characters in place, so this must be a writable array. HOME is
    // changed before JUCE starts, so that user folders resolve inside the temporary one.
    char home[] = "/tmp/fellmoor-seeds-XXXXXX";
    if (mkdtemp (home) == nullptr || setenv ("HOME", home, 1) != 0)
        return 1;

    {
        // The scope shuts JUCE down before the home folder is deleted; the processor and editors
        // created by the writers need it running.
        const juce::ScopedJuceInitialiser_GUI juce;
        // An absolute argument is used as it is, a relative one is resolved against the working
        // directory.
        corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        scratch = juce::File (home).getChildFile ("scratch");
        scratch.createDirectory();

        writeInstrumentSeeds();
        writeVortaneSeeds();
        writeCurveSeeds();
        writeResourceSeeds();
        writeAudioSeeds();
        writePipeSeeds();
    }

    // Reached only when no writer aborted; after an abort the temporary home stays in /tmp.
    juce::File (home).deleteRecursively();
    return 0;
}
