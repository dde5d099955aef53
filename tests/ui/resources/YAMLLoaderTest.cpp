/*
 * Checks how YAML files become variant trees and what happens to files that cannot be used. Each
 * test writes files into a temporary folder, loads them while stderr is captured, and looks at
 * both the tree and the log. Scalars arrive as text, apart from nulls. A missing or empty file
 * gives void without a word, whereas a file that breaks a rule gives void as a whole and logs an
 * error, with no partial tree.
 */
#include "ui/resources/YAMLLoader.h"
#include "support/TestSupport.h"
#include "YamlText.h"

#include <gtest/gtest.h>

namespace yamlloadertest
{
using testsupport::json;

struct YamlCase
{
    const char* name;
    const char* text;
    const char* expectedJson; // nullptr: void
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// its messages instead of the raw bytes of the struct.
void PrintTo (const YamlCase& c, std::ostream* os) { *os << c.name; }

class YamlFiles : public testing::TestWithParam<YamlCase>
{
protected:
    testsupport::TempFolder folder;
};

TEST_P (YamlFiles, ConvertsEveryScalarToText)
{
    const auto& c = GetParam();
    const auto file = folder["table.yaml"];
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (c.text)));

    testsupport::StderrCapture capture;
    const auto tree = YAMLLoader::loadFile (file);
    // Runs for each case, so even an empty file or one with only a comment must load without
    // logging.
    EXPECT_EQ (capture.finish(), "");

    if (c.expectedJson == nullptr)
        EXPECT_TRUE (tree.isVoid()) << json (tree);
    else
        EXPECT_EQ (json (tree), c.expectedJson);
}

// Converting scalars to numbers or booleans would lose the last zero of 12.50 and the leading
// zeros of 007. The quoted "null" stays a text while the three bare forms become null. The case
// names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Table, YamlFiles,
    testing::Values (
        YamlCase { "numbers_and_booleans_stay_text", "size: 12.50\nflag: true\ncount: 007\n",
                   R"({"size": "12.50", "flag": "true", "count": "007"})" },
        YamlCase { "colours_and_references", "bg: \"#112233\"\nref: $tokens.a.b\n",
                   R"({"bg": "#112233", "ref": "$tokens.a.b"})" },
        YamlCase { "empty_file", "", nullptr },
        YamlCase { "comment_only", "# nothing here\n", nullptr },
        YamlCase { "null_values", "a: ~\nb:\nc: null\nd: \"null\"\n", R"({"a": null, "b": null, "c": null, "d": "null"})" },
        YamlCase { "duplicate_key_keeps_second_in_first_place", "a: 1\nb: 2\na: 3\n", R"({"a": "3", "b": "2"})" },
        YamlCase { "nested_lists_in_order", "l:\n  - x\n  - [1, 2]\n  - {k: v}\n",
                   R"({"l": ["x", ["1", "2"], {"k": "v"}]})" },
        YamlCase { "keys_in_document_order", "z: 1\na: 2\nm: 3\n", R"({"z": "1", "a": "2", "m": "3"})" },
        YamlCase { "utf8_text", "t: \"caf\xc3\xa9\"\n", R"({"t": "caf\u00e9"})" },
        YamlCase { "top_level_scalar", "just text\n", R"("just text")" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (YamlLoader, MissingFileIsSilentVoid)
{
    testsupport::TempFolder folder;
    testsupport::StderrCapture capture;
    EXPECT_TRUE (YAMLLoader::loadFile (folder["absent.yaml"]).isVoid());
    // The folder itself is passed here: a path that exists but is no file is treated like a
    // missing one.
    EXPECT_TRUE (YAMLLoader::loadFile (folder.get()).isVoid());
    EXPECT_EQ (capture.finish(), "");
}

TEST (YamlLoader, BrokenFileLogsOnceAndTheOthersStillLoad)
{
    testsupport::TempFolder folder;
    folder["a.yaml"].replaceWithText ("a: 1\n");
    // The tab that indents the third line is what breaks this file, as YAML does not allow tabs
    // for indentation.
    folder["broken.yaml"].replaceWithText ("root:\n  child: 1\n\tbad: 2\n");
    folder["c.yaml"].replaceWithText ("c: 3\n");

    // One capture spans all three loads, so the single line break counted below also proves that
    // the two good files log nothing.
    testsupport::StderrCapture capture;
    std::vector<juce::var> loaded;
    for (const auto* name : { "a.yaml", "broken.yaml", "c.yaml" })
        loaded.push_back (YAMLLoader::loadFile (folder[name]));
    const auto log = capture.finish();

    EXPECT_EQ (json (loaded[0]), R"({"a": "1"})");
    EXPECT_TRUE (loaded[1].isVoid());
    EXPECT_EQ (json (loaded[2]), R"({"c": "3"})");

    const auto prefix = "[YAMLLoader] ERROR: Failed to parse YAML " + folder["broken.yaml"].getFullPathName().toStdString() + ": ";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ (log.rfind (prefix, 0), 0u) << log;
    // The extra 1 stands for the closing line break; anything beyond it is text from the parser.
    EXPECT_GT (log.size(), prefix.size() + 1) << "the parser's text follows";
    EXPECT_EQ (std::count (log.begin(), log.end(), '\n'), 1) << log;
}

TEST (YamlLoader, KeyThatIsNoStringFailsTheWholeFile)
{
    testsupport::TempFolder folder;
    // The question mark starts an explicit key, here a list. The valid entry ok after it must not
    // survive on its own.
    folder["key.yaml"].replaceWithText ("? [a, b]\n: value\nok: 1\n");

    testsupport::StderrCapture capture;
    EXPECT_TRUE (YAMLLoader::loadFile (folder["key.yaml"]).isVoid());
    EXPECT_NE (capture.finish().find ("[YAMLLoader] ERROR: Failed to parse YAML "), std::string::npos);
}

TEST (YamlLoader, AnEmptyKeyFailsTheWholeFileAndSaysWhere)
{
    testsupport::TempFolder folder;
    const char* texts[] = { "ok: 1\n\"\": value\n", "outer:\n  inner: 1\n  '': 2\n" };
    // Lines and columns count from 1: the nested key follows two spaces on the third line and is
    // therefore at column 3.
    const char* places[] = { "line 2, column 1", "line 3, column 3" };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (texts[i]);
        folder["empty.yaml"].replaceWithText (texts[i]);
        testsupport::StderrCapture capture;
        EXPECT_TRUE (YAMLLoader::loadFile (folder["empty.yaml"]).isVoid());
        const auto log = capture.finish();
        EXPECT_NE (log.find ("[YAMLLoader] ERROR: Failed to parse YAML "), std::string::npos) << log;
        EXPECT_NE (log.find (std::string ("empty mapping key at ") + places[i]), std::string::npos) << log;
    }
}

TEST (YamlLoader, TextThatIsNotUtf8FailsTheWholeFile)
{
    // JUCE's own check takes overlong forms, and a string holding one is written past its
    // buffer when it is copied from a later character (a reference's text, for one).
    const std::pair<const char*, std::string> cases[] = {
        { "an overlong NUL in a key", "ok: 1\nk\xf0\x80\x80\x80x: 2\n" },
        { "an overlong letter in a value", "a: \"x\xc1\x81y\"\n" },
        { "a three-byte character in four", "a: x\xf0\x86\x80\x80y\n" },
        { "a character past U+10FFFF", "a: x\xf4\x90\x80\x80y\n" },
        { "a surrogate", "a: x\xed\xa0\x80y\n" },
        { "a lead byte of no character", "a: x\xf8\x88\x80\x80\x80y\n" },
        { "bad bytes after a NUL", std::string ("a: \"x\\0y\xc0\x80z\"\n") },
        // A fuzz finding: text yaml-cpp reads as UTF-32 gives four-byte overlong forms.
        { "UTF-32 text", std::string ("?\0\0\0 \0\0\0\0`\0;A\0 \0\0\0\0`", 20) },
    };

    testsupport::TempFolder folder;
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        // Written as raw bytes with an explicit length. The UTF-32 case contains NULs, which would
        // end a C string early, and the other bytes must reach the file without any text
        // conversion.
        ASSERT_TRUE (folder["text.yaml"].replaceWithData (text.data(), text.size()));
        testsupport::StderrCapture capture;
        EXPECT_TRUE (YAMLLoader::loadFile (folder["text.yaml"]).isVoid());
        EXPECT_NE (capture.finish().find ("[YAMLLoader] ERROR: Failed to parse YAML "), std::string::npos);
    }

    // Every length of character still reads.
    folder["text.yaml"].replaceWithText (juce::String::fromUTF8 ("a: \"\x41\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"\n"));
    // The text has one character each of one, two, three and four bytes, so a check that is too
    // strict about any length fails here.
    EXPECT_EQ (YAMLLoader::loadFile (folder["text.yaml"])["a"].toString(), juce::String::fromUTF8 ("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"));
}

TEST (YamlLoader, AliasesThatMakeTheTreeCyclicOrHugeFailTheFile)
{
    // Ten aliases of the level below, eight levels up: 10^8 nodes from half a kilobyte.
    juce::String laughs ("l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n");
    // Each level is a list of ten aliases to the level before it, so l1 becomes [*l0, *l0, ...].
    // The loop runs upwards because an anchor must be defined before an alias can name it.
    for (int level = 1; level <= 8; ++level)
    {
        juce::StringArray below;
        for (int i = 0; i < 10; ++i)
            below.add ("*l" + juce::String (level - 1));
        laughs << "l" << level << ": &l" << level << " [" << below.joinIntoString (", ") << "]\n";
    }

    // The four cases reach the limits in different ways: a node that contains itself, in a list
    // and in a map, too many nodes after expansion, and 600 nested lists that use no alias at all.
    const std::pair<const char*, juce::String> cases[] = {
        { "cyclic", "a: &a [*a]\n" },
        { "cyclic map", "a: &a {b: *a}\n" },
        { "laughs", laughs },
        { "deep", juce::String::repeatedString ("[", 600) + juce::String::repeatedString ("]", 600) },
    };

    testsupport::TempFolder folder;
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        folder["alias.yaml"].replaceWithText (text);
        testsupport::StderrCapture capture;
        EXPECT_TRUE (YAMLLoader::loadFile (folder["alias.yaml"]).isVoid());
        EXPECT_NE (capture.finish().find ("[YAMLLoader] ERROR: Failed to parse YAML "), std::string::npos);
    }

    // Aliases within the limits are expanded as before.
    folder["shared.yaml"].replaceWithText ("base: &b {c: 1}\nuse: *b\nlist: [*b, *b]\n");
    EXPECT_EQ (json (YAMLLoader::loadFile (folder["shared.yaml"])), R"({"base": {"c": "1"}, "use": {"c": "1"}, "list": [{"c": "1"}, {"c": "1"}]})");
}
} // namespace
