#pragma once

#include <juce_core/juce_core.h>

/** What a preset file says about itself. Times are milliseconds since 1970 UTC; 0 = unknown. */
struct PresetMetadata
{
    juce::String name;
    juce::String author;
    juce::int64 created = 0;
    juce::int64 modified = 0;
    juce::StringArray tags;
    juce::String notes;
    bool liked = false;

    /** Multi-line JSON, UTF-8 as written: name, author, created and modified as local ISO 8601
        times with milliseconds and offset, notes, tags (always, maybe empty), and "liked" only
        when set. */
    juce::String toJson() const;
    /** Empty metadata unless the text is a JSON object; missing keys stay empty. */
    static PresetMetadata fromJson (const juce::String& json);
};

/** The ".cvp" file: format identifier with its NUL, a version (1 written, 0 never valid), the
    metadata JSON as length + 1, text and NUL, then the state chunk as length and bytes. */
namespace presetfile
{
    inline constexpr const char* formatId = "2e2ca8a3-10cd-4af0-acc7-c369412f8eb8";
    inline constexpr int formatVersion = 1;
    inline constexpr const char* extension = ".cvp";

    /** Identifier, version and the metadata text; false when a write failed. */
    bool writeHeaderAndMetadata (juce::OutputStream& out, const PresetMetadata& metadata);
    /** The state's length and bytes; false when a write failed. */
    bool writeState (juce::OutputStream& out, const juce::MemoryBlock& state);

    /** Checks the identifier, version, metadata length and state length against what remains
        and reads exactly the state; false for any failed check. */
    bool readState (juce::InputStream& in, juce::MemoryBlock& state);
}

/** Whether the file exists, is not a folder, and starts with the preset identifier. */
bool isPresetFile (const juce::File& file);

/** The file's metadata, or empty metadata when any check fails; the state is never read. */
PresetMetadata readPresetMetadata (const juce::File& file);
/** The same from a stream at the start of a preset file's bytes. */
PresetMetadata readPresetMetadata (juce::InputStream& in);

/** Replaces the metadata and keeps the version and the state bytes, through a temporary file
    beside the target; false (and the file unchanged) on any failure. */
bool rewritePresetMetadata (const juce::File& file, const PresetMetadata& metadata);

/** The current user as author, created = modified = now, nothing else. */
PresetMetadata makeDefaultPresetMetadata (const juce::String& name);

/** New metadata for saving `name` again: author, tags, notes, liked and creation time carried
    over from `preferred` when that file exists, else from `fallback`; modified = now. */
PresetMetadata makePresetMetadataForResave (const juce::String& name, const juce::File& preferred,
                                            const juce::File& fallback);
