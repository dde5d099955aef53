#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** The readers of outside data, each fed one input the way the product reads it. Shared by the
    libFuzzer targets and the regression tests, which replay the stored inputs without clang.

    An entry returns an empty text when the input was answered soundly (accepted, or refused
    with nothing changed), else what went wrong. Crashes, leaks and undefined behaviour are for
    the sanitizers to report. Message thread only; JUCE's message manager must exist. */
namespace fuzzentries
{
    using Entry = juce::String (*) (const uint8_t* data, size_t size);

    struct Target
    {
        const char* name; // the corpus folder's name under fuzz/corpus and fuzz/regressions
        Entry entry;
        size_t maxLength;  // the largest input the reader takes: a run's -max_len
        bool readerOnly;   // bytes to a value or a refusal, nothing behind it: leaks are checked
        bool needsDisplay; // drives an editor
    };

    juce::String stateChunk (const uint8_t* data, size_t size);
    juce::String presetFile (const uint8_t* data, size_t size);
    juce::String layerFile (const uint8_t* data, size_t size);
    juce::String vortaneFile (const uint8_t* data, size_t size);
    juce::String yamlLayout (const uint8_t* data, size_t size);
    juce::String yamlTable (const uint8_t* data, size_t size);
    juce::String audioImport (const uint8_t* data, size_t size);
    juce::String curveFile (const uint8_t* data, size_t size);
    juce::String curveClipboard (const uint8_t* data, size_t size);
    juce::String midimapFile (const uint8_t* data, size_t size);
    juce::String pipeRequest (const uint8_t* data, size_t size);

    // The readers alone, at full speed: what the apply entries above hand on to the processor,
    // the resource set or the editor.
    juce::String stateChunkRead (const uint8_t* data, size_t size);
    juce::String presetRead (const uint8_t* data, size_t size);
    juce::String layerRecord (const uint8_t* data, size_t size);
    juce::String audioRead (const uint8_t* data, size_t size);
    juce::String yamlRead (const uint8_t* data, size_t size);
    juce::String curveRead (const uint8_t* data, size_t size);
    juce::String curveText (const uint8_t* data, size_t size);

    // One pipe tool's requests through the real dispatcher on a real editor: the first byte
    // picks the command, the rest is the request's JSON object.
    juce::String toolInstance (const uint8_t* data, size_t size);
    juce::String toolParameter (const uint8_t* data, size_t size);
    juce::String toolMidi (const uint8_t* data, size_t size);
    juce::String toolVortane (const uint8_t* data, size_t size);
    juce::String toolCurve (const uint8_t* data, size_t size);
    juce::String toolInputSource (const uint8_t* data, size_t size);

    /** The commands a tool target picks from, for its seeds. */
    const juce::StringArray& toolCommands (const juce::String& target);

    /** Fuzz runs hand an apply entry's input on past its reader (the state, preset, audio and
        YAML entries: to their reader too, which has a target of its own) only when its bytes
        hash into the entry's share, so the expensive path costs a fraction of each input and a
        crash still reproduces from its input alone. Off (every input applied) unless a run turns it on:
        the regression replay applies every stored input. */
    void sampleApplyPath (bool sample);

    /** Makes what the target's first input would: the tool targets' editor, the YAML targets'
        resource set and the apply targets' instrument take seconds to make in the fuzz build,
        which would count as the first applied input's time (a slow unit, or past -timeout on a
        loaded machine). */
    void prepare (const Target& target);

    /** Every target, in a fixed order. */
    const std::vector<Target>& allTargets();
    /** The named target, or null. */
    const Target* findTarget (const juce::String& name);
    /** The named target's entry, or null. */
    Entry findEntry (const juce::String& name);

    /** The extensions the audio-import target picks from with its first byte. */
    const juce::StringArray& audioImportExtensions();
    /** The table files the YAML table target picks from with its first byte. */
    const juce::StringArray& yamlTableFiles();

    /** Where the entries keep their scratch files; removed at exit. */
    juce::File scratchFolder();
}
