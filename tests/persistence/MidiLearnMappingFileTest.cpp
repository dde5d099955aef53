/*
 * Exercises the one-line JSON file of controller mappings from both ends. Mappings are turned into
 * text, written to a scratch folder and read back, and hand-written texts go straight to the
 * parser to show which entries survive. Other tests feed the nesting and number checks input that
 * JUCE's recursive parser must not get, tell the read errors apart, and make a write fail to see
 * that the target stays as it was. The last test covers the general one-line JSON form.
 */
#include "persistence/JsonText.h"
#include "persistence/MidiLearnMappingFile.h"

#include <gtest/gtest.h>

using midimap::Mapping;

namespace
{
struct ScratchFolder
{
    // The member below is initialised before this body runs. createTempFile just picks an unused
    // name, so the folder has to be created here.
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder { juce::File::createTempFile ("midimap-test") };
};

juce::String bytesOf (const juce::File& file)
{
    // Loads the raw bytes because loadFileAsString would drop a byte-order mark, and the test has
    // to see one if it is there.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}
} // namespace

TEST (MidiLearnMappingFile, WritesOneExactLineWithoutALineEnd)
{
    struct Case
    {
        std::vector<Mapping> mappings;
        const char* text;
    };

    const Case cases[] = {
        { {}, R"({"mappings": [], "version": 1})" },
        { { { "master_volume", 7 } }, R"({"mappings": [{"param_id": "master_volume", "cc": 7}], "version": 1})" },
        { { { "master_volume", 7 }, { "level_1", 127 } },
          R"({"mappings": [{"param_id": "master_volume", "cc": 7}, {"param_id": "level_1", "cc": 127}], "version": 1})" },
        { { { "we\"ird\\id", 0 } }, R"({"mappings": [{"param_id": "we\"ird\\id", "cc": 0}], "version": 1})" },
    };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (midimap::toText (c.mappings), c.text);

        // The name is the same for each case, so from the second case on the write replaces an
        // existing file.
        const auto file = scratch.folder.getChildFile ("setup.midimap");
        ASSERT_TRUE (midimap::writeFile (file, c.mappings).ok);
        EXPECT_EQ (bytesOf (file), c.text) << "no byte-order mark, no newline";
        // Compares bytes, not characters: the empty list has to give a file of exactly 30 bytes,
        // so a trailing newline would show as 31.
        EXPECT_EQ (file.getSize(), (juce::int64) strlen (c.text));

        const auto back = midimap::readFile (file);
        EXPECT_EQ (back.error, midimap::ReadError::none);
        EXPECT_EQ (back.mappings, c.mappings);
    }

    // No temporary file is left beside the target.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts again with hidden files included, since a leftover temporary file could be hidden and
    // escape the count above.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (MidiLearnMappingFile, TheExtensionBecomesExactlyMidimap)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("some.folder");

    // Just the last extension is replaced, so "my.setup.txt" keeps "my.setup", and an extension
    // that differs only in case is rewritten in lower case.
    const std::pair<const char*, const char*> cases[] = {
        { "setup.midimap", "setup.midimap" }, { "setup.json", "setup.midimap" }, { "setup.MIDIMAP", "setup.midimap" },
        { "setup", "setup.midimap" },         { "my.setup.txt", "my.setup.midimap" },
    };

    for (const auto& [chosen, written] : cases)
    {
        SCOPED_TRACE (chosen);
        const auto result = midimap::withMappingExtension (folder.getChildFile (chosen));
        EXPECT_EQ (result.getFileName(), written);
        EXPECT_EQ (result.getParentDirectory(), folder) << "a dot in a folder name is no extension";
    }
}

TEST (MidiLearnMappingFile, TheReaderSkipsEntriesItCannotApplyAndRefusesNonObjects)
{
    struct Case
    {
        const char* text;
        // False means that parse returns no value at all, which differs from a parsed object with
        // an empty list.
        bool parses;
        std::vector<Mapping> mappings;
    };

    // An entry needs a whole number from 0 to 127 as its "cc"; -1, 128, 7.5, "7" and true drop
    // that entry but not its neighbours. The id is treated more loosely: a missing one becomes an
    // empty string and the number 12 becomes "12". Unknown properties and a version of 99 do not
    // stop the load.
    const Case cases[] = {
        { R"({"mappings": [{"param_id": "a", "cc": 1}, {"param_id": "b", "cc": 2}], "version": 1})", true,
          { { "a", 1 }, { "b", 2 } } },
        { R"({"version": 1})", true, {} },                      // no mappings: nothing to load
        { R"({"mappings": {"param_id": "a", "cc": 1}})", true, {} }, // not an array
        { R"({"mappings": null})", true, {} },
        { R"({"mappings": [1, "x", null, [], {"param_id": "a"}, {"param_id": "b", "cc": -1}, {"param_id": "c", "cc": 128},
             {"param_id": "d", "cc": 7.5}, {"param_id": "e", "cc": "7"}, {"param_id": "f", "cc": true},
             {"param_id": "g", "cc": 3}, {"cc": 4}, {"param_id": 12, "cc": 5}], "extra": {"x": 1}})",
          true, { { "g", 3 }, { "", 4 }, { "12", 5 } } },
        { R"({"mappings": [{"param_id": "a", "cc": 1, "unknown": [1, 2]}], "version": 99})", true, { { "a", 1 } } },
        { R"([{"param_id": "a", "cc": 1}])", false, {} },       // top level is an array
        { "not json", false, {} },
        { "", false, {} },
        { "\"text\"", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = midimap::parse (c.text);
        ASSERT_EQ (parsed.has_value(), c.parses);
        if (parsed.has_value())
            EXPECT_EQ (*parsed, c.mappings);
    }

    // Nesting far past the file's own depth is refused before the recursive parser sees it.
    const auto deep = "{\"mappings\": " + juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000) + "}";
    EXPECT_FALSE (midimap::parse (deep).has_value());
    // The object, the array in "b" and the object inside it make exactly three levels, so the
    // limit itself is still allowed.
    EXPECT_TRUE (jsontext::isNestedWithin (R"({"a": "[[[[[[[[", "b": [{}]})", 3)) << "brackets in strings do not count";
    EXPECT_FALSE (jsontext::isNestedWithin ("[[[[", 3));

    // The parser gathers a number's integer digits in a 64-bit integer: longer ones are refused,
    // digits in strings and long fractions are not.
    const auto nineteen = juce::String::repeatedString ("1", 19);
    EXPECT_FALSE (midimap::parse (R"({"mappings": [{"param_id": "a", "cc": )" + nineteen + "}]}").has_value());
    EXPECT_FALSE (jsontext::isSafeToParse ("[- " + nineteen + ".5]", 3));
    // The last number has 18 integer digits, one fewer than the refused ones, and its exponent
    // adds none.
    EXPECT_TRUE (jsontext::isSafeToParse (R"({"a": ")" + nineteen + R"(", "b": 0.00012345678901234567, "c": -123456789012345678e-5})", 3));

    // After a minus the parser gathers digits from whatever character comes next.
    EXPECT_FALSE (jsontext::isSafeToParse ("[- .0" + nineteen + "]", 3));
    EXPECT_FALSE (jsontext::isSafeToParse ("[-e" + nineteen + "]", 3));
    // The digit value is the character code minus that of '0': 0x10ffff gives 1114063. Thirteen
    // further digits multiply this by ten to the 13th, about 1.1e19, which is past the 64-bit
    // limit of about 9.2e18.
    EXPECT_FALSE (jsontext::isSafeToParse ("[-" + juce::String::charToString (0x10ffff) + juce::String::repeatedString ("1", 13) + "]", 3))
        << "a first character worth a million leaves room for fewer digits";
    EXPECT_FALSE (jsontext::isSafeToParse ("[-", 3)) << "the parser would take the terminator as a digit";
    EXPECT_FALSE (jsontext::isSafeToParse ("[- \t", 3));

    // Bytes after a NUL stay in the text the parser walks, past the end this check sees.
    const char withNul[] = "[-\0" "5555555555555555555555]";
    // The explicit length carries the bytes behind the embedded NUL along, and the minus one drops
    // just the literal's own terminator. The literal is in two pieces because a 5 directly after
    // \0 would become part of the octal escape.
    EXPECT_FALSE (jsontext::isSafeToParse (juce::String::fromUTF8 (withNul, (int) sizeof (withNul) - 1), 3));
    // With a plain 0 between the minus and the point, the nineteen digits count as a fraction.
    // Without it, as in "- .0" above, they are refused.
    EXPECT_TRUE (jsontext::isSafeToParse ("[-0.5, - 0.25, -0." + nineteen + "]", 3));
}

TEST (MidiLearnMappingFile, ReadingTellsAMissingFileFromOneThatHoldsNoMappings)
{
    ScratchFolder scratch;
    const auto missing = scratch.folder.getChildFile ("missing.midimap");
    EXPECT_EQ (midimap::readFile (missing).error, midimap::ReadError::notAFile);
    EXPECT_EQ (midimap::readFile (scratch.folder).error, midimap::ReadError::notAFile) << "a folder is no file";

    const auto invalid = scratch.folder.getChildFile ("bad.midimap");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The file exists, so the error must
    // concern its content.
    ASSERT_TRUE (invalid.replaceWithData ("\xff\xfe{}", 4));
    EXPECT_EQ (midimap::readFile (invalid).error, midimap::ReadError::notMappings);

    ASSERT_TRUE (invalid.replaceWithText ("[1, 2]"));
    EXPECT_EQ (midimap::readFile (invalid).error, midimap::ReadError::notMappings);

    // From a stream: what remains of it is the file, and past the file limit it is not read.
    const juce::String text ("{\"mappings\": [{\"param_id\": \"a\", \"cc\": 7}]}");
    // The stream does not copy the data, so the text has to outlive it.
    juce::MemoryInputStream whole (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    const auto read = midimap::readStream (whole);
    EXPECT_EQ (read.error, midimap::ReadError::none);
    ASSERT_EQ (read.mappings.size(), 1u);
    EXPECT_EQ (read.mappings[0].controller, 7);

    juce::MemoryBlock padded (text.toRawUTF8(), text.getNumBytesAsUTF8());
    padded.append ("  ", 2);
    // Makes the block 1048577 bytes long, one more than 1 MiB, with zeros in the new part. A
    // failed parse would give the same error, so the unmoved position is what shows that the size
    // alone was enough.
    padded.setSize ((1 << 20) + 1, true);
    juce::MemoryInputStream tooLong (padded, false);
    EXPECT_EQ (midimap::readStream (tooLong).error, midimap::ReadError::notMappings);
    EXPECT_EQ (tooLong.getPosition(), 0);

    // A failed write leaves the target as it was and no temporary file behind: a folder
    // holding a file cannot be replaced by one.
    const auto target = scratch.folder.getChildFile ("keep.midimap");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("inside").replaceWithText ("kept"));
    const auto failed = midimap::writeFile (target, { { "a", 1 } });
    EXPECT_FALSE (failed.ok);
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "kept");
    // The two entries are "bad.midimap" and "keep.midimap". The count does not descend into
    // folders, so "inside" is not part of it.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST (JsonText, TheOneLineFormSeparatesWithACommaAndASpace)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("x", 1.5);
    inner->setProperty ("text", juce::String::fromUTF8 ("caf\xc3\xa9\n"));
    auto* root = new juce::DynamicObject();
    root->setProperty ("list", juce::Array<juce::var> { 1, "two", juce::var (inner) });
    root->setProperty ("none", juce::Array<juce::var>());
    root->setProperty ("empty", juce::var (new juce::DynamicObject()));

    // The newline inside the string has to appear as an escape, or the result would no longer be
    // one line. Empty arrays and objects get no inner space.
    EXPECT_EQ (jsontext::toOneLineString (juce::var (root)),
               juce::String::fromUTF8 ("{\"list\": [1, \"two\", {\"x\": 1.5, \"text\": \"caf\xc3\xa9\\n\"}], \"none\": [], \"empty\": {}}"));
}
