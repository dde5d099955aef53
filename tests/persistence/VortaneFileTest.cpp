/*
 * Checks how a unit is stored in a file or stream and which input the reader refuses. The layout
 * is an identifier, a version, a length and the unit's XML text, and helpers build these bytes by
 * hand so that the writer is compared with something independent of it. Writing goes through a
 * temporary file that replaces the target only at the end, so the tests look at both the target
 * and the folder's contents afterwards. A refused read must leave the caller's unit as it was.
 * Each test has its own temporary folder.
 */
#include "VortaneTestPaths.h"

#include "persistence/FileFraming.h"
#include "persistence/VortaneFile.h"
#include "persistence/XmlText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vortanetest;

namespace
{
    const std::string formatId = "a7f3b1c4-8e2d-4a6f-9b0c-3d5e7f1a2b4c";

    // Appends the low byte first. The cast to unsigned makes the shift well defined for negative
    // input: -5 becomes FB FF FF FF.
    void appendInt (std::string& bytes, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += (char) ((uint32_t) v >> (8 * i));
    }

    // The identifier has 36 characters and a NUL, so the version starts at byte 37, the length at
    // 41 and the text at 45. The length includes the text's closing NUL: ten characters are stored
    // as 11.
    std::string framed (const std::string& id, int32_t version, const std::string& text)
    {
        std::string bytes = id;
        bytes += '\0';
        appendInt (bytes, version);
        appendInt (bytes, (int32_t) text.size() + 1);
        bytes += text;
        bytes += '\0';
        return bytes;
    }

    // Five beats differ from the default of 16, so a test can tell that the text was really read.
    std::string validText()
    {
        VortaneData unit;
        unit.setBeats (5.0f);
        unit.addTap (ModulationTap (0.5f, 0.5f, "dest:2"));
        return unit.toValueTree().toXmlString().toStdString();
    }

    // The old file is deleted first because appendData would add to it. ASSERT_TRUE only leaves
    // this helper; the calling test goes on after a failure.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (bytes.data(), bytes.size()));
    }

    std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        // The size is passed along because the bytes contain NULs, at which a plain C string would
        // stop.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // The code and the message are compared exactly, so rewording either one in the implementation
    // breaks these tests.
    void expectResult (const FileOperationResult& r, const char* code, const juce::String& message)
    {
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.code, code);
        EXPECT_EQ (r.message, message);
    }

    void expectOk (const FileOperationResult& r)
    {
        EXPECT_TRUE (r.ok) << r.code << ": " << r.message;
        EXPECT_TRUE (r.code.isEmpty());
        EXPECT_TRUE (r.message.isEmpty());
    }

    /** Names of the files in the folder, to see that no temporary file is left behind. */
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Lists this folder only, without descending, and includes folders as well as files.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        // The order in which a folder is listed is not fixed, so the names are sorted before tests
        // compare them with a literal list.
        names.sort (false);
        return names;
    }
}

TEST (VortaneFile, WritesTheFramedLayoutAndReadsItBack)
{
    testsupport::TempFolder temp;
    // Neither parent folder exists yet, so the writer has to create both.
    const auto file = temp["missing/folders/unit.cvc"];

    VortaneData unit;
    unit.setAttackPath (polarPath (5, 0.2f, 0.6f, 0.4f, 0.8f));
    unit.addTap (ModulationTap (1.0f, -0.5f, "level_2", 1));
    unit.setTimeSeconds (3.5f);

    expectOk (writeVortaneFile (file, unit, false));
    EXPECT_EQ (filesIn (file.getParentDirectory()), juce::StringArray ("unit.cvc"));

    const auto bytes = readBytes (file);
    const auto text = unit.toValueTree().toXmlString().toStdString();
    // Compares the whole file, so a change in field order, byte order or the length rule fails
    // here even if the reader were changed to match.
    EXPECT_EQ (bytes, framed (formatId, 1, text));
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for a prefix.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);

    VortaneData read;
    expectOk (readVortaneFile (file, read));
    EXPECT_EQ (read.timeSeconds, 3.5f);
    EXPECT_EQ (read.attackPath.getPointCount(), 5);
    EXPECT_EQ (read.getTap (0).destinationHandle, "level_2");

    // The streams carry the file's bytes exactly.
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writeVortaneStream (out, unit));
    EXPECT_EQ (std::string (static_cast<const char*> (out.getData()), out.getDataSize()), bytes);
    // The false argument makes the stream refer to the bytes in out instead of copying them, so
    // out has to outlive it.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    VortaneData fromStream;
    expectOk (readVortaneStream (in, fromStream));
    EXPECT_TRUE (fromStream.toValueTree().isEquivalentTo (read.toValueTree()));

    // Nothing after the payload is looked at.
    writeBytes (file, framed (formatId, 1, validText()) + "trailing bytes");
    // The same object is read into again: it held the first file's unit and must now show the 5
    // beats of the second.
    expectOk (readVortaneFile (file, read));
    EXPECT_EQ (read.beats, 5.0f);
}

TEST (VortaneFile, OverwritesOnlyWhenAsked)
{
    testsupport::TempFolder temp;
    const auto file = temp["unit.cvc"];
    writeBytes (file, "keep me");

    VortaneData unit;
    // The check for an existing file comes before anything is written, so the old bytes stay.
    expectResult (writeVortaneFile (file, unit, false), "FILE_EXISTS", "File already exists: " + file.getFullPathName());
    EXPECT_EQ (readBytes (file), "keep me");

    // Overwriting does not look at the old content; here it replaces text that was never a unit
    // file.
    expectOk (writeVortaneFile (file, unit, true));
    VortaneData read;
    expectOk (readVortaneFile (file, read));
    EXPECT_EQ (filesIn (temp.get()), juce::StringArray ("unit.cvc"));
}

TEST (VortaneFile, FailedWritesLeaveTheTargetAndNoTemporaryFile)
{
    testsupport::TempFolder temp;
    VortaneData unit;

    // The folder cannot be created where a file stands.
    writeBytes (temp["blocker"], "x");
    // The parent "blocker" is a file, so no folder can be made there. Asking to overwrite does not
    // help, and the failure is reported at the opening stage.
    expectResult (writeVortaneFile (temp["blocker/unit.cvc"], unit, true), "WRITE_FAILED", "Could not open file for writing");

    // A folder cannot be replaced by the finished file.
    const auto folderTarget = temp["taken.cvc"];
    folderTarget.createDirectory();
    writeBytes (folderTarget.getChildFile ("inside"), "y");
    // The text gets written to the temporary file, and only the last step, putting it in place of
    // a folder, fails. That is why the message differs from the one above.
    expectResult (writeVortaneFile (folderTarget, unit, true), "WRITE_FAILED", "Could not finalize file");
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_EQ (readBytes (folderTarget.getChildFile ("inside")), "y");

    // Nor an empty one, which a plain move would delete.
    const auto emptyFolderTarget = temp["empty.cvc"];
    emptyFolderTarget.createDirectory();
    expectResult (writeVortaneFile (emptyFolderTarget, unit, true), "WRITE_FAILED", "Could not finalize file");
    EXPECT_TRUE (emptyFolderTarget.isDirectory());

    // A body that fails to write never reaches the target.
    const auto existing = temp["existing.cvc"];
    const std::string original = framed (formatId, 1, validText());
    writeBytes (existing, original);
    // Uses the shared framing helper directly, with a body that writes something and then reports
    // failure. The last argument is the message the caller gets back for that.
    const auto result = fileframing::writeThroughTemporaryFile (existing, [] (juce::OutputStream& out)
    {
        out.writeString ("partial");
        return false;
    }, "Error writing vortane data");
    expectResult (result, "WRITE_FAILED", "Error writing vortane data");
    EXPECT_EQ (readBytes (existing), original);

    // Just the four entries made by the test itself remain, so none of the failures above left a
    // temporary file.
    EXPECT_EQ (filesIn (temp.get()), juce::StringArray ({ "blocker", "empty.cvc", "existing.cvc", "taken.cvc" }));
}

TEST (VortaneFile, ReaderRefusals)
{
    testsupport::TempFolder temp;
    const auto file = temp["unit.cvc"];
    const auto text = validText();
    // These three are framed by hand because framed() always stores the true length. The first
    // claims 1000 bytes with 100 present, the second claims none, the third claims -5.
    std::string shortLength = formatId + '\0';
    appendInt (shortLength, 1);
    appendInt (shortLength, 1000);
    shortLength += text.substr (0, 100);
    std::string zeroLength = formatId + '\0';
    appendInt (zeroLength, 1);
    appendInt (zeroLength, 0);
    std::string negativeLength = formatId + '\0';
    appendInt (negativeLength, 1);
    appendInt (negativeLength, -5);
    negativeLength += text;

    // JUCE's XML parser descends recursively, so each open element costs stack. A hundred thousand
    // of them must be refused, not followed.
    std::string deep = "<VortaneData>";

    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    // The parser steps over a comment inside a tag, so the "/>" in these closes nothing.
    std::string hiddenDeep = "<VortaneData>", hiddenBeforeTheName = "<VortaneData>", nested;
    // The parser searches for a comment's end after its opener, so "<!-->" ends nothing; and
    // it steps one character past a "<!" of no known kind.
    std::string overlappingComments = "<VortaneData>", unknownDeclarations = "<VortaneData>";

    for (int i = 0; i < 100000; ++i)
    {
        // Taking "/>" at face value, one would count this element as closed, yet it stays open and
        // the next one nests inside it.
        hiddenDeep += "<a <!-- /> -->>";
        // The comment stands between "<" and the name, so what the parser opens here is again an
        // element that nothing closes.
        hiddenBeforeTheName += "<<!-- /> -->a>";
        nested += "<a>";
        // Reading "<!-->" as a whole comment makes the "</a>" behind it look like a closing tag
        // and the depth look balanced. To the parser that text is still inside the comment, so
        // each round adds one level.
        overlappingComments += "<a><!--></a>-->";
        // After the "<!" the parser goes on to read "<b" as a tag whose attribute value holds
        // "></c>". Each round therefore opens elements, although the text seems to contain a
        // closing tag.
        unknownDeclarations += "<a><!<b x=\"></c>\">";
    }

    // The parser ends a tag early at what it cannot read there, and reads on as content what
    // looks like a quoted value's text.
    const auto afterATagEndedEarly = [&nested] (const std::string& tag)
    {
        // Read as one quoted value, everything from the tag's quote to the final one is harmless
        // text. The parser has left the tag by then and sees the nested elements as content.
        return "<VortaneData beats=\"1\">" + tag + nested + "\">";
    };

    struct Case
    {
        const char* name;
        // A std::string keeps the NULs inside the framed bytes, which a char pointer would lose.
        std::string bytes;
    };

    // The first rows damage the frame; cutting at 42, for instance, leaves one byte of the length,
    // which begins at 41. The later rows have a correct frame, so their refusal comes from the
    // text alone. In the overlong row, C0 B1 would decode to the digit 1. The two references
    // beyond Unicode are the same number, since 16777281 is hexadecimal 1000041.
    const Case cases[] = {
        { "empty file", "" },
        { "another identifier", framed ("b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d", 1, text) },
        { "identifier differing by case", framed ("A7F3B1C4-8E2D-4A6F-9B0C-3D5E7F1A2B4C", 1, text) },
        { "identifier with a suffix", framed (formatId + "x", 1, text) },
        { "identifier without its NUL", formatId },
        { "version 2", framed (formatId, 2, text) },
        { "version 0", framed (formatId, 0, text) },
        { "truncated after the version", framed (formatId, 1, text).substr (0, 42) },
        { "length beyond the end", shortLength },
        { "length 0", zeroLength },
        { "negative length", negativeLength },
        { "root of another type", framed (formatId, 1, VortanePath().toValueTree().toXmlString().toStdString()) },
        { "not XML", framed (formatId, 1, "just some text") },
        { "broken XML", framed (formatId, 1, text.substr (0, text.size() / 2)) },
        { "invalid UTF-8", framed (formatId, 1, "<VortaneData beats=\"\xff\xfe\"/>") },
        { "an overlong form", framed (formatId, 1, "<VortaneData beats=\"\xc0\xb1\"/>") },
        { "a surrogate", framed (formatId, 1, "<VortaneData beats=\"1\" n=\"\xed\xa0\x80\"/>") },
        { "document type declaration", framed (formatId, 1, "<?xml version=\"1.0\"?>\n<!DOCTYPE VortaneData [<!ENTITY e \"x\">]>\n<VortaneData beats=\"&e;\"/>") },
        { "entity declaration", framed (formatId, 1, "<!ENTITY e SYSTEM \"file:///etc/passwd\"><VortaneData/>") },
        { "nesting beyond any sane depth", framed (formatId, 1, deep) },
        { "nesting hidden by comments in its tags", framed (formatId, 1, hiddenDeep) },
        { "nesting hidden by comments before its tags' names", framed (formatId, 1, hiddenBeforeTheName) },
        { "nesting after a quote where no value begins", framed (formatId, 1, afterATagEndedEarly ("<a \"")) },
        { "nesting after an unquoted value", framed (formatId, 1, afterATagEndedEarly ("<a b=x \"")) },
        { "nesting after a name the parser ends early", framed (formatId, 1, afterATagEndedEarly ("<a b!c=\"")) },
        { "nesting after a name without its value", framed (formatId, 1, afterATagEndedEarly ("<a b c=\"")) },
        { "nesting hidden by comments whose ends overlap their openers", framed (formatId, 1, overlappingComments) },
        { "nesting hidden by a declaration of no known kind", framed (formatId, 1, unknownDeclarations) },
        { "a name beginning with a digit", framed (formatId, 1, "<VortaneData beats=\"1\" 2n=\"1\"/>") },
        { "nesting hidden by a leading instruction whose end overlaps its opener",
          framed (formatId, 1, "<?> <!-- ?>" + nested + "-->") },
        // The framework's parser would step past the end of the text after the digits.
        { "character reference at the end", framed (formatId, 1, "<VortaneData beats=\"1\">&#x4") },
        { "bare character reference at the end", framed (formatId, 1, "<VortaneData beats=\"1\">&#X") },
        // The framework's parser reads an unknown name up to the next ';' as markup, where an
        // unfinished reference steps past that text's end.
        { "an unknown reference holding markup", framed (formatId, 1, "<VortaneData beats=\"1\">&<b>&#x;</VortaneData>") },
        { "a bare ampersand", framed (formatId, 1, "<VortaneData beats=\"1\">a & b</VortaneData>") },
        { "a reference without its semicolon", framed (formatId, 1, "<VortaneData beats=\"1\">&#65 </VortaneData>") },
        { "a reference at the end after a CDATA opener in an attribute",
          framed (formatId, 1, "<VortaneData beats=\"1\" s=\"<![CDATA[\">&#x4") },
        { "an ampersand in a comment", framed (formatId, 1, "<VortaneData beats=\"1\"><!-- a & b --></VortaneData>") },
        // The framework writes a character beyond Unicode as an overlong form of another one.
        { "a reference beyond Unicode", framed (formatId, 1, "<VortaneData beats=\"1\" n=\"&#x1000041;\"/>") },
        { "a decimal reference beyond Unicode", framed (formatId, 1, "<VortaneData beats=\"1\" n=\"&#16777281;\"/>") },
        { "a reference to a surrogate", framed (formatId, 1, "<VortaneData beats=\"1\" n=\"&#xD800;\"/>") },
        { "a reference to NUL", framed (formatId, 1, "<VortaneData beats=\"1\" n=\"a&#0;b\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeBytes (file, c.bytes);

        // The unit gets values other than the defaults, so both a partial read and a reset to
        // defaults would show in the checks below.
        VortaneData unit;
        unit.setBeats (3.0f);
        unit.addTap (ModulationTap (0.0f, 1.0f, "dest:4"));

        expectResult (readVortaneFile (file, unit), "INVALID_FILE", "Not a valid vortane file");
        // The same bytes go through the stream reader, which must refuse them with the same code
        // and message as the file reader.
        juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
        expectResult (readVortaneStream (in, unit), "INVALID_FILE", "Not a valid vortane file");
        EXPECT_EQ (unit.beats, 3.0f);
        EXPECT_EQ (unit.getNumTaps(), 1);
    }

    // Complete references still read.
    EXPECT_NE (xmltext::parse ("<a b=\"&#x41;&AMP;&lt;&quot;&#1;&#x10FFFF;\">&#X42;&#65;&apos;&gt;<!-- a b --><![CDATA[ c ]]></a>"), nullptr);

    VortaneData unit;
    // A file that cannot be opened is reported apart from one with bad content. A folder counts as
    // unopenable too.
    expectResult (readVortaneFile (temp["absent.cvc"], unit), "READ_FAILED", "Could not open file for reading");
    expectResult (readVortaneFile (temp.get(), unit), "READ_FAILED", "Could not open file for reading");
}
