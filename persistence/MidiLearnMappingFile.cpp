/*
 * Converts a list of controller assignments to a one-line JSON file and back. Writing builds the
 * whole text first and then hands it to the temporary-file writer. Reading narrows step by step:
 * the file is checked and opened, the stream's size and UTF-8 are checked, then the text is
 * parsed. A fault in the whole input ends the read with an error value, while a faulty single
 * entry is dropped and the rest kept.
 */
#include "persistence/MidiLearnMappingFile.h"

#include "persistence/FileFraming.h"
#include "persistence/JsonText.h"

namespace
{
constexpr juce::int64 maximumFileSize = 1 << 20;
// The file itself is two levels deep; anything far deeper is not a mapping file.
constexpr int maximumNesting = 64;

/** A JSON integer in 0..127; JSON numbers with a fraction or exponent arrive as doubles and
    are not controller numbers. */
std::optional<int> controllerNumber (const juce::var& value)
{
    // Text and booleans fail this test as well, so "cc": "7" is no controller number.
    if (! (value.isInt() || value.isInt64()))
        return std::nullopt;

    // The range is tested in 64 bits; cut to 32 bits first, 4294967303 would pass as 7.
    const auto n = static_cast<juce::int64> (value);
    if (n < 0 || n > 127)
        return std::nullopt;

    return (int) n;
}
} // namespace

namespace midimap
{
    juce::String toText (const std::vector<Mapping>& mappings)
    {
        juce::Array<juce::var> entries;

        for (const auto& m : mappings)
        {
            // The var made from the pointer shares ownership by reference count, so nothing is
            // deleted here.
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("param_id", m.parameterId);
            entry->setProperty ("cc", m.controller);
            entries.add (juce::var (entry));
        }

        auto* root = new juce::DynamicObject();
        // Keys are written in the order they are set, so swapping these two calls would change the
        // file's line.
        root->setProperty ("mappings", entries);
        root->setProperty ("version", formatVersion);
        return jsontext::toOneLineString (juce::var (root));
    }

    std::optional<std::vector<Mapping>> parse (const juce::String& text, int* objectEntries)
    {
        // Cleared before the first return, so a failed parse leaves 0 and not the caller's old
        // count.
        if (objectEntries != nullptr)
            *objectEntries = 0;

        juce::var root;
        // The nesting and digit check has to stay first: the short circuit keeps the parser away
        // from text that fails it.
        if (! jsontext::isSafeToParse (text, maximumNesting) || juce::JSON::parse (text, root).failed() || ! root.isObject() || root.getDynamicObject() == nullptr)
            return std::nullopt;

        std::vector<Mapping> result;
        // The pointer stays valid after the temporary var is gone because root still holds the
        // same array.
        const auto* entries = root.getProperty ("mappings", {}).getArray();
        if (entries == nullptr)
            return result;

        for (const auto& entry : *entries)
        {
            auto* object = entry.getDynamicObject();
            if (object == nullptr)
                continue;

            // Counted before "cc" is looked at, so a caller can tell a list whose entries were all
            // dropped from an empty one.
            if (objectEntries != nullptr)
                ++*objectEntries;

            const auto controller = controllerNumber (object->getProperty ("cc"));
            if (! controller.has_value())
                continue;

            const auto& id = object->getProperty ("param_id");
            // Duplicates are kept, in file order.
            result.push_back ({ id.isVoid() ? juce::String() : id.toString(), *controller });
        }

        return result;
    }

    juce::File withMappingExtension (const juce::File& chosen)
    {
        // getFileExtension looks only at the name, so a dot in a folder name is no extension.
        const auto current = chosen.getFileExtension();
        // The comparison respects case: "pads.MIDIMAP" is renamed to "pads.midimap", as is
        // "pads.json".
        if (current == extension)
            return chosen;

        return current.isEmpty() ? chosen.getSiblingFile (chosen.getFileName() + extension)
                                 : chosen.withFileExtension (extension);
    }

    FileOperationResult writeFile (const juce::File& target, const std::vector<Mapping>& mappings)
    {
        const auto text = toText (mappings);

        // The byte count leaves out the terminator, so no zero byte lands in the file.
        return fileframing::writeThroughTemporaryFile (
            target, [&text] (juce::OutputStream& out)
            { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
            "Could not save MIDI Learn mappings to file.", juce::TemporaryFile::useHiddenFile);
    }

    ReadResult readFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            return { ReadError::notAFile, {} };

        if (file.getSize() > maximumFileSize)
            return { ReadError::notMappings, {} };

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return { ReadError::notAFile, {} };

        return readStream (in);
    }

    ReadResult readStream (juce::InputStream& in)
    {
        const auto length = in.getNumBytesRemaining();
        if (length < 0 || length > maximumFileSize)
            return { ReadError::notMappings, {} };

        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes);

        const auto* data = static_cast<const char*> (bytes.getData());
        if (! juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize()))
            return { ReadError::notMappings, {} };

        int objectEntries = 0;
        auto parsed = parse (juce::String::fromUTF8 (data, (int) bytes.getSize()), &objectEntries);
        if (! parsed.has_value())
            return { ReadError::notMappings, {} };

        // The count less the list's size is the number of objects dropped: two objects, one with
        // "cc" 200, give 2 and one mapping.
        return { ReadError::none, std::move (*parsed), objectEntries };
    }
}
