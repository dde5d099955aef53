/*
 * Checks the preset file format: an identifier, a version, length-prefixed JSON metadata and a
 * length-prefixed state block. The tests build files from raw fields with presetBytes, put them in
 * a temporary folder, and read them back through the metadata, state and identifier functions.
 * Building the bytes by hand allows versions and lengths that contradict the content, which shows
 * how far each reader gets before it gives up. Rewriting is held to two rules: the state and
 * version survive a success, and a failure leaves the file as it was.
 */
#include "persistence/PresetFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The length is given explicitly because the data contains a zero byte, at which a length taken
// from the C string would stop after 14 of the 16 bytes.
const juce::MemoryBlock someState ("state bytes \x01\x02\x00\x03", 16);

/** A preset file written field by field, so tests can give any version and lengths. */
constexpr int automatic = std::numeric_limits<int>::min();

juce::MemoryBlock presetBytes (int version, const juce::String& json, const juce::MemoryBlock& state,
                               int metadataLength = automatic, int stateLength = automatic)
{
    juce::MemoryOutputStream out;
    out.writeString (presetfile::formatId);
    out.writeInt (version);
    // The metadata length counts the terminating NUL, so "{}" is stored with length 3.
    out.writeInt (metadataLength != automatic ? metadataLength : (int) json.getNumBytesAsUTF8() + 1);
    // An explicit length of 0 leaves out the text and its NUL, giving a consistent file without
    // metadata. Other explicit lengths still write the text, so the field and the content can
    // disagree.
    if (metadataLength != 0)
        out.write (json.toRawUTF8(), json.getNumBytesAsUTF8() + 1);
    out.writeInt (stateLength != automatic ? stateLength : (int) state.getSize());
    out << state;
    return out.getMemoryBlock();
}

class PresetFileTest : public ::testing::Test
{
protected:
    // Files written under the default name replace one another, so a loop over cases works on one
    // file at a time.
    juce::File write (const juce::MemoryBlock& bytes, const char* name = "p.cvp")
    {
        auto f = temp[name];
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }

    /** The state bytes of a well-formed file. */
    static juce::MemoryBlock stateOf (const juce::File& f)
    {
        juce::FileInputStream in (f);
        juce::MemoryBlock state;
        // A failed read comes back as an empty block, which cannot equal someState, so comparing
        // the result also checks that the read succeeded.
        return presetfile::readState (in, state) ? state : juce::MemoryBlock();
    }

    testsupport::TempFolder temp;
};
} // namespace

TEST_F (PresetFileTest, NewMetadataJsonHasAnEmptyTagArrayAndNoLikedKey)
{
    PresetMetadata m;
    m.name = "Pad";
    m.author = "me";
    const auto json = m.toJson();

    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isObject());
    const auto& props = parsed.getDynamicObject()->getProperties();
    // Six keys in a fixed order, counted exactly, so an additional "liked" key would fail here.
    // That key appears once the flag is true.
    ASSERT_EQ (props.size(), 6);
    const char* keys[] = { "name", "author", "created", "modified", "notes", "tags" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (props.getName (i).toString(), keys[i]);

    EXPECT_TRUE (parsed["tags"].isArray());
    EXPECT_EQ (parsed["tags"].size(), 0);
    // The text itself is pinned too: an empty array on one line, two-space indentation and CRLF
    // line ends.
    EXPECT_TRUE (json.contains ("\"tags\": []"));
    EXPECT_TRUE (json.startsWith ("{\r\n  \"name\": \"Pad\",\r\n"));

    m.liked = true;
    EXPECT_TRUE ((bool) juce::JSON::parse (m.toJson())["liked"]);
}

TEST_F (PresetFileTest, TimesAreIso8601AndReadBackToTheMillisecond)
{
    PresetMetadata m;
    m.created = 1738341902123; // 2025-01-31 16:45:02.123 UTC
    // The last digit matters: if the written text dropped the milliseconds, this would read back
    // as 1700000000000.
    m.modified = 1700000000001;

    const auto parsed = juce::JSON::parse (m.toJson());
    const auto created = parsed["created"].toString();
    EXPECT_EQ (created, juce::Time (m.created).toISO8601 (true));
    EXPECT_TRUE (created.contains (".123")) << created;
    EXPECT_TRUE (created.matchesWildcard ("2025-01-3?T??:45:02.123*", false)) << created;

    const auto back = PresetMetadata::fromJson (m.toJson());
    EXPECT_EQ (back.created, m.created);
    EXPECT_EQ (back.modified, m.modified);

    // An empty time reads as 0 and does not keep the other fields from being read.
    const auto empty = PresetMetadata::fromJson (R"({"created": "", "name": "x"})");
    EXPECT_EQ (empty.created, 0);
    EXPECT_EQ (empty.name, "x");
}

TEST_F (PresetFileTest, NonAsciiTextIsWrittenAsUtf8AndSurvivesTheFile)
{
    PresetMetadata m;
    // CharPointer_UTF8 is needed because juce::String takes a plain char pointer as ASCII. The
    // literals are split where the next letter, c, is a hex digit that would extend the escape
    // before it.
    m.name = juce::String (juce::CharPointer_UTF8 ("N\xc3\xa4" "chtliche Fl\xc3\xa4" "che \xe9\x9b\xa8"));
    m.notes = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94 quiet"));
    m.tags = { juce::String (juce::CharPointer_UTF8 ("d\xc3\xbcster")), "pad" };

    const auto json = m.toJson();
    EXPECT_FALSE (json.contains ("\\u"));
    EXPECT_TRUE (json.contains (m.name));

    const auto f = write (presetBytes (1, json, someState));
    const auto back = readPresetMetadata (f);
    EXPECT_EQ (back.name, m.name);
    EXPECT_EQ (back.notes, m.notes);
    EXPECT_EQ (back.tags, m.tags);

    // The raw bytes of the name stand in the file as they are.
    juce::MemoryBlock raw;
    f.loadFileAsData (raw);
    // The string is built with an explicit size because the file has NUL bytes, the first directly
    // after the identifier.
    const std::string fileBytes (static_cast<const char*> (raw.getData()), raw.getSize());
    EXPECT_NE (fileBytes.find (m.name.toStdString()), std::string::npos) << "name bytes not found verbatim";
}

TEST_F (PresetFileTest, MetadataFromTextThatIsNotAnObjectIsEmpty)
{
    // Broken text and valid JSON of another kind, such as an array, a string or a number, are
    // treated alike: every field keeps its empty value.
    for (const char* text : { "", "[]", "\"x\"", "{ nope", "12" })
    {
        const auto m = PresetMetadata::fromJson (text);
        EXPECT_TRUE (m.name.isEmpty() && m.author.isEmpty() && m.notes.isEmpty()) << text;
        EXPECT_EQ (m.created, 0);
        EXPECT_TRUE (m.tags.isEmpty());
        EXPECT_FALSE (m.liked);
    }

    // Fields are judged one by one: tags of the wrong type are dropped while liked is still taken.
    const auto partial = PresetMetadata::fromJson (R"({"tags": "not an array", "liked": true})");
    EXPECT_TRUE (partial.tags.isEmpty());
    EXPECT_TRUE (partial.liked);
}

TEST_F (PresetFileTest, ReaderTableForVersionsAndLengths)
{
    // The name serves as the marker: a reader that returns "Named" has got through to the
    // metadata.
    const auto json = PresetMetadata { "Named" }.toJson();

    // The three flags are independent because the functions look at different parts. The
    // identifier alone decides isPreset, and metadata can be readable although the state after it
    // is not.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool isPreset;
        bool stateReadable;
        bool metadataRead;
    };

    juce::MemoryBlock garbage;
    {
        // The stream trims the block to the bytes written when it is destroyed, so it is closed in
        // its own scope before the block is used.
        juce::MemoryOutputStream out (garbage, false);
        out.writeString (presetfile::formatId);
        // Three bytes are one short of the integer that holds the version.
        out.writeRepeatedByte (0xee, 3);
    }

    // Versions 1 and 7 are accepted and 0 is refused. A metadata length of 0 is legal and the
    // state follows at once. A state length of 0 counts as unreadable, as does 17, one more than
    // the 16 bytes present; in both rows the metadata before it still reads.
    const Case cases[] = {
        { "version 1", presetBytes (1, json, someState), true, true, true },
        { "version 7", presetBytes (7, json, someState), true, true, true },
        { "version 0", presetBytes (0, json, someState), true, false, false },
        { "M = 0", presetBytes (1, "", someState, 0), true, true, false },
        { "negative M", presetBytes (1, json, someState, -5), true, false, false },
        { "M beyond the file", presetBytes (1, json, someState, 100000), true, false, false },
        { "S = 0", presetBytes (1, json, {}), true, false, true },
        { "S beyond the file", presetBytes (1, json, someState, automatic, 17), true, false, true },
        { "garbage after the identifier", garbage, true, false, false },
        { "identifier in other case",
          [] { juce::MemoryOutputStream o; o.writeString (juce::String (presetfile::formatId).toUpperCase()); o.writeInt (1); return o.getMemoryBlock(); }(),
          false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto f = write (c.bytes);
        EXPECT_EQ (isPresetFile (f), c.isPreset) << c.name;

        juce::FileInputStream in (f);
        juce::MemoryBlock state;
        EXPECT_EQ (presetfile::readState (in, state), c.stateReadable) << c.name;
        if (c.stateReadable)
            EXPECT_EQ (state, someState) << c.name;

        EXPECT_EQ (readPresetMetadata (f).name == "Named", c.metadataRead) << c.name;
        juce::MemoryInputStream bytes (c.bytes, false);
        // The stream overload must agree with the file overload on the same bytes.
        EXPECT_EQ (readPresetMetadata (bytes).name == "Named", c.metadataRead) << c.name;
    }

    EXPECT_FALSE (isPresetFile (temp["missing.cvp"]));
    // A folder is not a preset either, even though it exists.
    EXPECT_FALSE (isPresetFile (temp.get()));
    EXPECT_TRUE (readPresetMetadata (temp["missing.cvp"]).name.isEmpty());
}

TEST_F (PresetFileTest, RewriteReplacesMetadataAndKeepsVersionAndStateBytes)
{
    PresetMetadata m = makeDefaultPresetMetadata ("Dawn");
    const auto f = write (presetBytes (7, m.toJson(), someState));

    m.liked = true;
    m.tags = { "warm", "slow" };
    // The longer text changes the metadata length, so the state has to be written at a new offset
    // instead of being left in place.
    m.notes = "longer notes than before, so the state moves";
    ASSERT_TRUE (rewritePresetMetadata (f, m));

    const auto back = readPresetMetadata (f);
    EXPECT_TRUE (back.liked);
    EXPECT_EQ (back.tags, m.tags);
    EXPECT_EQ (back.notes, m.notes);
    EXPECT_EQ (back.created, m.created);
    EXPECT_EQ (stateOf (f), someState);

    juce::FileInputStream in (f);
    // The identifier and its NUL take 37 bytes, and the version follows. It must still be 7, not
    // replaced by a version of the writer's choosing.
    in.skipNextBytes (37);
    EXPECT_EQ (in.readInt(), 7);

    // Only the preset itself is left in the folder: no temporary file behind.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetFileTest, FailedRewriteLeavesTheFileUnchanged)
{
    // The refused files have version 0, a state length of 999 with 16 bytes present, and a
    // negative metadata length. The content is compared byte for byte after each attempt.
    for (const auto& bytes : { presetBytes (0, "{}", someState), presetBytes (1, "{}", someState, automatic, 999),
                               presetBytes (1, "{}", someState, -3) })
    {
        const auto f = write (bytes);
        EXPECT_FALSE (rewritePresetMetadata (f, PresetMetadata { "New" }));

        juce::MemoryBlock after;
        f.loadFileAsData (after);
        EXPECT_EQ (after, bytes);
    }

    EXPECT_FALSE (rewritePresetMetadata (temp["absent.cvp"], PresetMetadata { "New" }));
    // A rewrite of a missing file must not create it.
    EXPECT_FALSE (temp["absent.cvp"].exists());
}

TEST_F (PresetFileTest, ResaveMetadataCarriesOverFromThePreferredOrFallbackFile)
{
    PresetMetadata old;
    old.name = "Old";
    old.author = "someone else";
    old.created = 1600000000000;
    old.tags = { "kept" };
    old.notes = "n";
    old.liked = true;
    const auto existing = write (presetBytes (1, old.toJson(), someState), "old.cvp");

    // Taken before the calls, so a modified time at or above it proves that the time was renewed
    // and not copied from the old file.
    const auto before = juce::Time::currentTimeMillis();

    // The first pair has a usable preferred file and no fallback. In the second the preferred file
    // does not exist, so the same metadata must come from the fallback.
    for (const auto& [preferred, fallback] : { std::pair { existing, juce::File() }, std::pair { temp["none.cvp"], existing } })
    {
        const auto m = makePresetMetadataForResave ("New", preferred, fallback);
        EXPECT_EQ (m.name, "New");
        EXPECT_EQ (m.author, "someone else");
        EXPECT_EQ (m.created, old.created);
        EXPECT_EQ (m.tags, old.tags);
        EXPECT_TRUE (m.liked);
        EXPECT_GE (m.modified, before);
    }

    // With neither file present the defaults apply, and created is the current time.
    const auto fresh = makePresetMetadataForResave ("Fresh", temp["none.cvp"], juce::File());
    EXPECT_EQ (fresh.author, makeDefaultPresetMetadata ("x").author);
    EXPECT_GE (fresh.created, before);
    EXPECT_TRUE (fresh.tags.isEmpty());
    EXPECT_FALSE (fresh.liked);
}
