/*
 * Frames saved state as one run of bytes and takes it apart again, and converts value trees to and
 * from NUL-ended XML text. The writer emits the header in its constructor, so sections follow it
 * in call order. The reader must likewise take the header first and then pull sections until it
 * gets false. Its calls share the stream position and the failed flag, and once that flag is set
 * no further section is read.
 */
#include "persistence/StateChunk.h"

#include "persistence/XmlText.h"

#include <cstring>
#include <new>
#include <string>

StateChunkWriter::StateChunkWriter (juce::OutputStream& destination) : out (destination)
{
    headerOk = out.writeString (statechunk::formatId) && out.writeInt (statechunk::formatVersion);
}

bool StateChunkWriter::writeStateSection (int id, int version, const void* data, int size)
{
    if (! (out.writeInt (id) && out.writeInt (version) && out.writeInt (size)))
        return false;

    // A section of size 0 is complete after its 12 header bytes, so data is not touched then.
    return size <= 0 || out.write (data, (size_t) size);
}

bool StateChunkWriter::writeSection (int id, const juce::MemoryBlock& body)
{
    return writeStateSection (id, 1, body.getData(), (int) body.getSize());
}

//==============================================================================
juce::int64 StateChunkReader::remaining() const
{
    // JUCE reports an unknown stream length as negative; counting that as nothing left makes each
    // guarded read refuse.
    const auto total = in.getTotalLength();
    return total < 0 ? 0 : juce::jmax ((juce::int64) 0, total - in.getPosition());
}

bool StateChunkReader::readInt (int& value)
{
    char bytes[4];

    // The length test comes first so that a short tail is not partly consumed. The value is
    // assigned only on success; bytes 0x67 0 0 0 give 103.
    if (remaining() < 4 || in.read (bytes, 4) != 4)
        return false;

    value = (int) juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

bool StateChunkReader::readStateHeader (juce::String& identifier, int& version)
{
    if (remaining() < 4)
    {
        failed = true;
        return false;
    }

    // A foreign identifier can be long; only as much as could still match is kept.
    const auto keep = std::strlen (statechunk::formatId) + 1;
    std::string found;
    bool terminated = false;

    while (remaining() > 0)
    {
        char c = 0;

        if (in.read (&c, 1) != 1)
            break;

        if (c == 0)
        {
            terminated = true;
            break;
        }

        // Surplus bytes are still consumed, so the stream ends up on the version. Keeping 37 bytes
        // for a 36-character identifier makes a longer one compare unequal instead of being cut to
        // a match.
        if (found.size() < keep)
            found += c;
    }

    if (! terminated || ! readInt (version))
    {
        failed = true;
        return false;
    }

    // Invalid UTF-8 is no failure here: the caller gets an empty identifier, which cannot match.
    identifier = juce::CharPointer_UTF8::isValidString (found.data(), (int) found.size())
                   ? juce::String::fromUTF8 (found.data(), (int) found.size())
                   : juce::String();
    return true;
}

bool StateChunkReader::readStateSection (StateSectionHeader& header, juce::MemoryBlock& body)
{
    if (failed)
        return false;

    const auto left = remaining();

    if (left == 0)
        return false;

    StateSectionHeader h;

    // The size is compared after the 12 header bytes are consumed, so only body bytes count: with
    // 20 bytes left, a size of 8 passes and 9 fails.
    if (left < 12 || ! readInt (h.id) || ! readInt (h.version) || ! readInt (h.size)
        || h.id < 1 || h.version < 0 || h.size < 0 || h.size > remaining())
    {
        failed = true;
        return false;
    }

    body.setSize ((size_t) h.size, false);

    if (h.size > 0 && in.read (body.getData(), h.size) != h.size)
    {
        failed = true;
        return false;
    }

    // The caller's header changes only on success, whereas body may already have been resized.
    header = h;
    return true;
}

//==============================================================================
juce::MemoryBlock treeToXmlBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;

    if (auto xml = tree.createXml())
    {
        const auto text = xml->toString();
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    const char nul = 0;
    block.append (&nul, 1);
    return block;
}

juce::ValueTree xmlBytesToTree (const juce::MemoryBlock& block)
{
    if (block.isEmpty())
        return {};

    const auto* data = static_cast<const char*> (block.getData());
    // The search is bounded by the block size, so text without a NUL is read to the block's end.
    const auto* end = static_cast<const char*> (std::memchr (data, 0, block.getSize()));
    const auto length = (int) (end != nullptr ? end - data : (std::ptrdiff_t) block.getSize());

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (data, length))
        return {};

    return xmltext::parseValueTree (juce::String::fromUTF8 (data, length));
}
