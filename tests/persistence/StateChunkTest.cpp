/*
 * Checks the binary state chunk: an identifier with a NUL, a header version, then sections that
 * each carry an id, a version, a size and a body. StateChunkWriter is compared with literal bytes,
 * while StateChunkReader is fed chunks assembled by hand, so the reader tests do not depend on the
 * writer. readAll runs the reader to its end and keeps what was read before it stopped, together
 * with its failed flag. The last tests cover the XML text form of a ValueTree, including input
 * that must be refused.
 */
#include "persistence/StateChunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Section
{
    int id;
    int version;
    juce::MemoryBlock body;
};

// Copies the text without its NUL, so "abc" becomes a body of three bytes.
juce::MemoryBlock bytes (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

// The header version can be overridden because the reader accepts versions other than the current
// one.
juce::MemoryBlock chunk (const std::vector<Section>& sections, int headerVersion = statechunk::formatVersion)
{
    juce::MemoryOutputStream out;
    out.writeString (statechunk::formatId);
    out.writeInt (headerVersion);

    for (const auto& s : sections)
    {
        out.writeInt (s.id);
        out.writeInt (s.version);
        out.writeInt ((int) s.body.getSize());
        out.write (s.body.getData(), s.body.getSize());
    }

    return out.getMemoryBlock();
}

struct ReadResult
{
    bool headerOk = false;
    juce::String identifier;
    int version = 0;
    std::vector<int> ids;
    std::vector<juce::String> bodies;
    bool failed = false;
};

// The header must be read first, and sections are requested only if that succeeded. The loop ends
// the same way at a proper end of data and at a broken section, so the failed flag is needed to
// tell them apart.
ReadResult readAll (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in (data, false);
    StateChunkReader reader (in);
    ReadResult r;
    r.headerOk = reader.readStateHeader (r.identifier, r.version);

    StateSectionHeader header;
    juce::MemoryBlock body;

    while (r.headerOk && reader.readStateSection (header, body))
    {
        r.ids.push_back (header.id);
        r.bodies.push_back (body.toString());
    }

    r.failed = reader.failed;
    return r;
}

// Appends to a copy of the block. The integers form a section header in the order id, version,
// size, and the stray bytes can stand for an incomplete body or header.
juce::MemoryBlock withExtra (juce::MemoryBlock block, const std::vector<int>& ints, int strayBytes = 0)
{
    juce::MemoryOutputStream out (block, true);
    for (auto v : ints)
        out.writeInt (v);
    out.writeRepeatedByte (0x5a, (size_t) strayBytes);
    // Flushing trims the block to the bytes written. Without it the return value would be taken
    // before the stream's destructor does so, and could carry surplus bytes.
    out.flush();
    return block;
}
} // namespace

TEST (StateChunk, WriterLaysOutTheHeaderAndSectionsByteForByte)
{
    juce::MemoryOutputStream out;
    {
        StateChunkWriter writer (out);
        // The constructor has already written the header, so this can be asked before any section
        // is added.
        EXPECT_TRUE (writer.headerWritten());
        EXPECT_TRUE (writer.writeSection (1, bytes ("abc")));
        // A null pointer is accepted together with size 0, and the section still gets its full
        // 12-byte header.
        EXPECT_TRUE (writer.writeStateSection (2, 2, nullptr, 0));
    }

    const auto data = out.getMemoryBlock();
    // Identifier with NUL, header version, section header, "abc", section header: 68 bytes in all.
    ASSERT_EQ (data.getSize(), 37u + 4 + 12 + 3 + 12);

    const auto* b = static_cast<const unsigned char*> (data.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 36), statechunk::formatId);
    EXPECT_EQ (b[36], 0);

    // Integers are little-endian, lowest byte first, so 103 is stored as 67 00 00 00 in hex.
    const unsigned char expected[] = { 0x67, 0, 0, 0,                   // version 103
                                       1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, // id 1, version 1, 3 bytes
                                       'a', 'b', 'c',
                                       2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 }; // id 2, version 2, empty
    for (size_t i = 0; i < sizeof (expected); ++i)
        EXPECT_EQ (b[37 + i], expected[i]) << "offset " << 37 + i;
}

TEST (StateChunk, WriterReportsAFailedWrite)
{
    // A full file system: an output stream that refuses every write.
    struct Refusing : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool write (const void*, size_t) override { return false; }
    } refusing;

    // The header write fails inside the constructor. The writer reports that through
    // headerWritten, and later sections return false as well.
    StateChunkWriter writer (refusing);
    EXPECT_FALSE (writer.headerWritten());
    EXPECT_FALSE (writer.writeSection (1, bytes ("x")));
}

TEST (StateChunk, ReaderRobustnessTable)
{
    const auto good = chunk ({ { 1, 1, bytes ("one") }, { 3, 1, bytes ("three") } });
    const auto goodIds = std::vector<int> { 1, 3 };

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool headerOk;
        std::vector<int> ids;
        bool failed;
    };

    // Exactly the 36 characters of the identifier, without the NUL that should end it.
    juce::MemoryBlock noNul (statechunk::formatId, 36);
    juce::MemoryBlock headerOnly = chunk ({});

    // The id 42 is returned like the others, so sorting out ids is left to the caller; repeats and
    // order are kept as well. A section header takes 12 bytes, so 5 or 11 stray bytes cannot form
    // one. Ids must not be 0, and versions and sizes must not be negative, though section version
    // 0 is accepted. A size of 5 with 4 bytes left fails. In all of these rows the sections
    // already read remain valid. The cut at 39 leaves two of the version's four bytes.
    const Case cases[] = {
        { "plain chunk", good, true, goodIds, false },
        { "header only", headerOnly, true, {}, false },
        { "other header version", chunk ({ { 1, 1, bytes ("one") } }, 5), true, { 1 }, false },
        { "unknown id skipped",
          chunk ({ { 3, 1, bytes ("three") }, { 42, 1, juce::MemoryBlock (10, true) }, { 4, 1, bytes ("four") } }),
          true, { 3, 42, 4 }, false },
        { "sections in any order, repeated", chunk ({ { 4, 7, bytes ("a") }, { 1, 0, {} }, { 4, 1, bytes ("b") } }),
          true, { 4, 1, 4 }, false },
        { "5 stray bytes after the last section", withExtra (good, {}, 5), true, goodIds, true },
        { "11 stray bytes", withExtra (good, {}, 11), true, goodIds, true },
        { "id 0", withExtra (good, { 0, 1, 0 }), true, goodIds, true },
        { "negative version", withExtra (good, { 2, -1, 0 }), true, goodIds, true },
        { "negative size", withExtra (good, { 2, 1, -4 }), true, goodIds, true },
        { "size beyond the data", withExtra (good, { 2, 1, 5 }, 4), true, goodIds, true },
        { "huge size", withExtra (good, { 2, 1, 0x7fffffff }), true, goodIds, true },
        { "empty", juce::MemoryBlock(), false, {}, true },
        { "three bytes", juce::MemoryBlock ("82d", 3), false, {}, true },
        { "identifier without NUL", noNul, false, {}, true },
        { "cut inside the version", juce::MemoryBlock (headerOnly.getData(), 39), false, {}, true },
    };

    for (const auto& c : cases)
    {
        const auto r = readAll (c.data);
        EXPECT_EQ (r.headerOk, c.headerOk) << c.name;
        EXPECT_EQ (r.ids, c.ids) << c.name;
        EXPECT_EQ (r.failed, c.failed) << c.name;
    }

    const auto r = readAll (chunk ({ { 1, 1, bytes ("one") } }, 5));
    EXPECT_EQ (r.identifier, statechunk::formatId);
    EXPECT_EQ (r.version, 5);
    EXPECT_EQ (r.bodies, std::vector<juce::String> { "one" });
}

TEST (StateChunk, EveryCutOfAChunkStopsCleanly)
{
    // The header takes 41 bytes and the sections 15, 52 and 14, which makes 122. Of the shorter
    // lengths, just 41, 56 and 108 end on a boundary.
    const auto full = chunk ({ { 1, 1, bytes ("one") }, { 2, 2, juce::MemoryBlock (40, true) }, { 9, 1, bytes ("{}") } });

    for (size_t length = 0; length < full.getSize(); ++length)
    {
        const auto r = readAll (juce::MemoryBlock (full.getData(), length));
        // Only a cut exactly on a section boundary reads as a complete chunk.
        const bool boundary = length == 41 || length == 41 + 15 || length == 41 + 15 + 52;
        EXPECT_EQ (r.failed, ! boundary) << length;
        EXPECT_LE (r.ids.size(), 3u);
    }
}

TEST (StateChunk, ForeignIdentifierIsReadForTheCallerToCompare)
{
    juce::MemoryOutputStream out;
    out.writeString ("2e2ca8a3-10cd-4af0-acc7-c369412f8eb8");
    out.writeInt (1);

    const auto r = readAll (out.getMemoryBlock());
    // A well-formed header is reported as read whatever its identifier says, so headerOk alone
    // does not show that the chunk belongs to this format.
    EXPECT_TRUE (r.headerOk);
    EXPECT_EQ (r.identifier, "2e2ca8a3-10cd-4af0-acc7-c369412f8eb8");

    // A long run of text before any NUL reads as an identifier that cannot match.
    juce::MemoryOutputStream longOut;
    longOut.writeRepeatedByte ('x', 100000);
    longOut.writeByte (0);
    longOut.writeInt (103);
    const auto l = readAll (longOut.getMemoryBlock());
    EXPECT_TRUE (l.headerOk);
    EXPECT_NE (l.identifier, statechunk::formatId);
}

TEST (StateChunk, TreeTextIsTheDefaultXmlWithATerminatingNul)
{
    juce::ValueTree tree ("Thing");
    tree.setProperty ("name", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), nullptr);
    tree.appendChild (juce::ValueTree ("Child"), nullptr);

    // The block ends in a NUL that is part of its size, so the text is one byte shorter than the
    // block.
    const auto block = treeToXmlBytes (tree);
    const auto* data = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 1u);
    EXPECT_EQ (data[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (data, (int) block.getSize() - 1);
    EXPECT_EQ (text, tree.createXml()->toString());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto back = xmlBytesToTree (block);
    // isEquivalentTo compares type, properties and children by value; the tree read back is a
    // separate object.
    EXPECT_TRUE (back.isEquivalentTo (tree));

    // Without the NUL the text is taken to the end of the block.
    EXPECT_TRUE (xmlBytesToTree (juce::MemoryBlock (data, block.getSize() - 1)).isEquivalentTo (tree));

    // An invalid tree still gives one byte, the size of an empty text with its NUL.
    EXPECT_EQ (treeToXmlBytes (juce::ValueTree()).getSize(), 1u);
}

TEST (StateChunk, TreeTextThatIsNotUsableGivesAnInvalidTree)
{
    // Besides text that does not parse, documents with a DOCTYPE or ENTITY declaration are refused
    // as a whole, even when the element after the declaration is well formed.
    const char* refused[] = {
        "",
        "\0<A/>",
        "not xml at all",
        "<A><B></A>",
        "<?xml version=\"1.0\"?><!DOCTYPE A [<!ENTITY e \"boom\">]><A x=\"&e;\"/>",
        "<!DOCTYPE A SYSTEM \"file:///etc/passwd\"><A/>",
        // In any case, and after a comment (which JUCE skips before a DOCTYPE too).
        "<!doctype A><A/>",
        "<!-- c --><!DOCTYPE A [<!ENTITY e \"boom\">]><A x=\"&e;\"/>",
        "<A><!-- c --><!ENTITY e \"boom\"></A>",
    };

    // Adding 1 takes the terminating NUL into the block, matching the form that treeToXmlBytes
    // produces.
    for (auto* text : refused)
        EXPECT_FALSE (xmlBytesToTree (juce::MemoryBlock (text, std::strlen (text) + 1)).isValid()) << text;

    EXPECT_FALSE (xmlBytesToTree (juce::MemoryBlock()).isValid());
    // A comment and the keyword's word in text or an attribute are no declaration.
    const char* accepted = "<A t=\"DOCTYPE ENTITY\"><!-- <DOCTYPE --><![CDATA[!ENTITY]]>doctype</A>";
    EXPECT_TRUE (xmlBytesToTree (juce::MemoryBlock (accepted, std::strlen (accepted) + 1)).isValid());
    // The byte 0xff cannot occur in UTF-8, so the text is refused although its markup is complete.
    // The 10 bytes leave out the NUL.
    EXPECT_FALSE (xmlBytesToTree (juce::MemoryBlock ("<A v=\"\xff\"/>", 10)).isValid());
}
