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

    /** Every target, in a fixed order. */
    const std::vector<Target>& allTargets();
    /** The named target's entry, or null. */
    Entry findEntry (const juce::String& name);

    /** The extensions the audio-import target picks from with its first byte. */
    const juce::StringArray& audioImportExtensions();
    /** The table files the YAML table target picks from with its first byte. */
    const juce::StringArray& yamlTableFiles();

    /** Where the entries keep their scratch files; removed at exit. */
    juce::File scratchFolder();
}
