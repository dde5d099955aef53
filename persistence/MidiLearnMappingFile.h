#pragma once

#include "persistence/FileOperationResult.h"

#include <optional>
#include <vector>

/** The ".midimap" file: which controller drives which learnable parameter, kept apart from
    presets. One line of UTF-8 JSON, no byte-order mark, no line end:

        {"mappings": [{"param_id": "master_volume", "cc": 7}], "version": 1}

    The Settings tab and the automation tools write and read exactly this. */
namespace midimap
{
    inline constexpr const char* extension = ".midimap";
    inline constexpr const char* filePattern = "*.midimap";
    inline constexpr int formatVersion = 1;

    struct Mapping
    {
        juce::String parameterId;
        int controller = 0;

        bool operator== (const Mapping& other) const
        {
            return parameterId == other.parameterId && controller == other.controller;
        }
    };

    /** The file's line for the mappings, in their order. */
    juce::String toText (const std::vector<Mapping>& mappings);

    /** The entries a text holds, in file order; none when the text is not JSON or its top
        level is not an object. Entries that are not objects, or whose "cc" is missing, not an
        integer or outside 0..127, are left out; "param_id" is taken as text (empty when
        absent) and checked by whoever applies it. Without a "mappings" array the list is
        empty. "version" and unknown keys are not looked at. objectEntries, when given, gets the
        number of objects in "mappings", kept or not. */
    std::optional<std::vector<Mapping>> parse (const juce::String& text, int* objectEntries = nullptr);

    /** The file with its extension made exactly ".midimap": a different extension (the text
        from the last "." of the name on) is replaced, a name without one gets it appended. */
    juce::File withMappingExtension (const juce::File& chosen);

    /** Writes the mappings' line through a hidden temporary file beside the target, which then
        replaces the target; on failure the target stays as it was. */
    FileOperationResult writeFile (const juce::File& target, const std::vector<Mapping>& mappings);

    /** Why a read failed, so callers can word it their own way. */
    enum class ReadError
    {
        none,
        notAFile,
        notMappings
    };

    /** Reads and parses a whole file; the mappings are empty unless error is none. Files above
        1 MiB are refused as notMappings without being read. */
    struct ReadResult
    {
        ReadError error = ReadError::none;
        std::vector<Mapping> mappings;
        int objectEntries = 0; // objects in "mappings", kept or not
    };
    ReadResult readFile (const juce::File& file);

    /** The same read from what remains of a stream holding a file's bytes (never notAFile):
        refused as notMappings unread when its length is unknown or above the file limit. */
    ReadResult readStream (juce::InputStream& in);
}
