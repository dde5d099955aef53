/*
 * Reads and writes the parts of a preset file in their fixed order: identifier, version, metadata
 * text and state, the last two each behind a length. The readers start at the first byte and
 * compare a length with the bytes left before they skip or allocate by it. Metadata passes through
 * its JSON form in both directions. A new file needs writeHeaderAndMetadata and then writeState on
 * the same stream, while rewritePresetMetadata carries the state of an existing file over as raw
 * bytes.
 */
#include "persistence/PresetFile.h"

#include "persistence/FileFraming.h"
#include "persistence/JsonText.h"

#include <cstring>

namespace
{
juce::String isoTime (juce::int64 millis)
{
    return juce::Time (millis).toISO8601 (true);
}

// Text that JUCE cannot parse gives 0 as well, since fromISO8601 then returns a default Time.
juce::int64 millisFromIso (const juce::String& text)
{
    return text.isEmpty() ? 0 : juce::Time::fromISO8601 (text).toMilliseconds();
}

/** The UTF-8 text up to the first NUL; empty for bytes that are not UTF-8. */
juce::String textUpToNul (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    // An empty block is not searched, as its data pointer may be null. The text "{}" with its NUL
    // is 3 bytes and gives length 2; bytes without a NUL are taken whole.
    const auto* end = bytes.isEmpty() ? nullptr : static_cast<const char*> (std::memchr (data, 0, bytes.getSize()));
    const auto length = (int) (end != nullptr ? end - data : (std::ptrdiff_t) bytes.getSize());

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (data, length))
        return {};

    return juce::String::fromUTF8 (data, length);
}

// The size must not be negative, or the cast would ask for a huge block, so callers check it
// first. The block is not cleared, so after a short read its content must not be used.
bool readBlock (juce::InputStream& in, int size, juce::MemoryBlock& block)
{
    block.setSize ((size_t) size, false);
    return size == 0 || in.read (block.getData(), size) == size;
}
} // namespace

//==============================================================================
juce::String PresetMetadata::toJson() const
{
    juce::Array<juce::var> tagList;
    for (const auto& tag : tags)
        tagList.add (tag);

    // The object has no owner until the juce::var below takes it, which then deletes it with the
    // last reference.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", name);
    object->setProperty ("author", author);
    object->setProperty ("created", isoTime (created));
    object->setProperty ("modified", isoTime (modified));
    object->setProperty ("notes", notes);
    object->setProperty ("tags", tagList);

    // fromJson reads a missing "liked" as false, so leaving it out loses nothing.
    if (liked)
        object->setProperty ("liked", true);

    return jsontext::toString (juce::var (object));
}

PresetMetadata PresetMetadata::fromJson (const juce::String& json)
{
    PresetMetadata metadata;
    // Checked before parsing because JUCE's parser calls itself for nested arrays and objects, so
    // very deep text could use up the stack.
    if (! jsontext::isSafeToParse (json, jsontext::outsideNestingLimit))
        return metadata;

    const auto parsed = juce::JSON::parse (json);

    // Text that fails to parse gives a void value, and an array has no object behind it; both end
    // here.
    if (parsed.getDynamicObject() == nullptr)
        return metadata;

    metadata.name = parsed.getProperty ("name", {}).toString();
    metadata.author = parsed.getProperty ("author", {}).toString();
    metadata.notes = parsed.getProperty ("notes", {}).toString();
    metadata.created = millisFromIso (parsed.getProperty ("created", {}).toString());
    metadata.modified = millisFromIso (parsed.getProperty ("modified", {}).toString());

    // The pointer outlives the temporary value because parsed still holds the same
    // reference-counted array. Elements that are not strings are converted to text, and a "tags"
    // that is not an array leaves the list empty.
    if (const auto* tagList = parsed.getProperty ("tags", {}).getArray())
        for (const auto& tag : *tagList)
            metadata.tags.add (tag.toString());

    metadata.liked = (bool) parsed.getProperty ("liked", false);
    return metadata;
}

//==============================================================================
namespace presetfile
{
bool writeHeaderAndMetadata (juce::OutputStream& out, const PresetMetadata& metadata)
{
    return fileframing::writeFormatId (out, formatId) && fileframing::writeInt (out, formatVersion)
        && fileframing::writeTextPayload (out, metadata.toJson());
}

// An empty state is written as length 0 with no bytes. readState refuses such a chunk, while
// rewritePresetMetadata carries it over.
bool writeState (juce::OutputStream& out, const juce::MemoryBlock& state)
{
    return out.writeInt ((int) state.getSize()) && (state.isEmpty() || out.write (state.getData(), state.getSize()));
}

bool readState (juce::InputStream& in, juce::MemoryBlock& state)
{
    fileframing::Reader reader (in);
    int version = 0, metadataLength = 0, stateLength = 0;

    // Any version but 0 is accepted, not only formatVersion.
    if (! reader.readFormatId (formatId) || ! reader.readInt (version) || version == 0)
        return false;

    // A stream that cannot tell its length reports -1 bytes remaining, so even a length of 0 is
    // refused for it.
    if (! reader.readInt (metadataLength) || metadataLength < 0 || metadataLength > in.getNumBytesRemaining())
        return false;

    // Moves the stream itself on; the reader works on the same stream and continues at the state
    // length.
    in.skipNextBytes (metadataLength);

    if (! reader.readInt (stateLength) || stateLength < 1 || stateLength > in.getNumBytesRemaining())
        return false;

    return readBlock (in, stateLength, state);
}
}

//==============================================================================
bool isPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);
    return in.openedOk() && fileframing::Reader (in).readFormatId (presetfile::formatId);
}

PresetMetadata readPresetMetadata (const juce::File& file)
{
    juce::FileInputStream in (file);

    // Opening a folder for reading can succeed on POSIX systems, so existsAsFile is asked as well.
    if (! file.existsAsFile() || ! in.openedOk())
        return {};

    return readPresetMetadata (in);
}

PresetMetadata readPresetMetadata (juce::InputStream& in)
{
    fileframing::Reader reader (in);
    int version = 0, metadataLength = 0;

    // The version and the metadata length take 4 bytes each, so fewer than 8 bytes cannot hold
    // both.
    if (! reader.readFormatId (presetfile::formatId) || in.getNumBytesRemaining() < 8)
        return {};

    if (! reader.readInt (version) || version == 0 || ! reader.readInt (metadataLength)
        || metadataLength <= 0 || metadataLength > in.getNumBytesRemaining())
        return {};

    juce::MemoryBlock bytes;

    if (! readBlock (in, metadataLength, bytes))
        return {};

    return PresetMetadata::fromJson (textUpToNul (bytes));
}

// The old metadata is skipped without being parsed, so a file whose metadata text is broken can
// still be given a new one.
bool rewritePresetMetadata (const juce::File& file, const PresetMetadata& metadata)
{
    int version = 0;
    juce::MemoryBlock state;

    {
        // This scope closes the input before the file is replaced, which an open handle can
        // prevent on Windows. The state therefore has to be held in memory in full.
        juce::FileInputStream in (file);

        if (! file.existsAsFile() || ! in.openedOk())
            return false;

        fileframing::Reader reader (in);
        int metadataLength = 0, stateLength = 0;

        if (! reader.readFormatId (presetfile::formatId) || ! reader.readInt (version) || version == 0)
            return false;

        if (! reader.readInt (metadataLength))
            metadataLength = 0;

        if (metadataLength < 0 || metadataLength > in.getNumBytesRemaining())
            return false;

        in.skipNextBytes (metadataLength);

        if (! reader.readInt (stateLength) || stateLength < 0 || stateLength > in.getNumBytesRemaining())
            return false;

        if (! readBlock (in, stateLength, state))
            return false;
    }

    const auto result = fileframing::writeThroughTemporaryFile (
        file,
        [&] (juce::OutputStream& out)
        {
            // Writes the version that was read, not formatVersion, because the state bytes are not
            // converted.
            return fileframing::writeFormatId (out, presetfile::formatId) && fileframing::writeInt (out, version)
                && fileframing::writeTextPayload (out, metadata.toJson()) && presetfile::writeState (out, state);
        },
        "Error writing preset");

    return result.ok;
}

PresetMetadata makeDefaultPresetMetadata (const juce::String& name)
{
    PresetMetadata metadata;
    metadata.name = name;
    // The operating system's name for the current user, as long as a 254-character buffer holds.
    metadata.author = juce::SystemStats::getLogonName().substring (0, 254);
    metadata.created = metadata.modified = juce::Time::currentTimeMillis();
    return metadata;
}

PresetMetadata makePresetMetadataForResave (const juce::String& name, const juce::File& preferred,
                                            const juce::File& fallback)
{
    const auto now = juce::Time::currentTimeMillis();
    auto metadata = makeDefaultPresetMetadata (name);
    // Chosen by existence alone: if the preferred file exists but its metadata cannot be read, the
    // fallback is not tried. Tags, notes and liked are then empty, and the author and creation
    // time keep their defaults.
    const auto& source = preferred.existsAsFile() ? preferred : fallback;

    if (source.getFullPathName().isNotEmpty() && source.existsAsFile())
    {
        const auto old = readPresetMetadata (source);

        if (old.author.isNotEmpty())
            metadata.author = old.author;

        metadata.tags = old.tags;
        metadata.notes = old.notes;
        metadata.liked = old.liked;

        // A file without a usable creation time gives 0, and the current time from the defaults
        // stays.
        if (old.created > 0)
            metadata.created = old.created;
    }

    metadata.name = name;
    metadata.modified = now;
    return metadata;
}
