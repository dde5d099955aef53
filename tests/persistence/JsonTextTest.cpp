/*
 * Checks the text that jsontext::toString makes of juce::var values. The object helper builds the
 * JSON objects. The tests compare the result with JUCE's own writer for ASCII content, then cover
 * non-ASCII characters and the bell, where the two differ, and read the text back through
 * juce::JSON::parse.
 */
#include "persistence/JsonText.h"

#include <gtest/gtest.h>

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    // The var shares ownership of the reference-counted object, so nothing has to delete it by
    // hand. Properties keep the order of the list, which the exact text comparisons rely on.
    return juce::var (o);
}
} // namespace

TEST (JsonText, MatchesTheFrameworksLayoutForAsciiContent)
{
    juce::Array<juce::var> tags { "a", "b \"quoted\"" };
    juce::Array<juce::var> none;

    const juce::var values[] = {
        object ({ { "name", "Pad\tone\\" }, { "n", 3 }, { "big", (juce::int64) 1700000000123 }, { "d", 0.25 },
                  { "flag", true }, { "off", false }, { "tags", tags }, { "none", none },
                  { "nested", object ({ { "x", 1.5 } }) }, { "empty", object ({}) } }),
        juce::var ("line\r\nbreak\x01\x7f"),
        juce::var (tags),
        juce::var(),
    };

    for (const auto& v : values)
        EXPECT_EQ (jsontext::toString (v), juce::JSON::toString (v, false, 15)) << juce::JSON::toString (v);
}

TEST (JsonText, WritesNonAsciiCharactersAsUtf8)
{
    // Covers UTF-8 sequences of two, three and four bytes.
    const auto name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9"));
    const auto text = jsontext::toString (object ({ { "name", name } }));

    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("{\r\n  \"name\": \"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9\"\r\n}")));
    EXPECT_FALSE (text.contains ("\\u"));
    EXPECT_EQ (juce::JSON::parse (text).getProperty ("name", {}).toString(), name);
}

TEST (JsonText, ABellIsWrittenAsAJsonEscapeAndReadsBack)
{
    // The framework writes "\a", which strict JSON readers (the automation socket's clients)
    // refuse.
    const juce::String text ("ring\a");
    const auto json = jsontext::toString (object ({ { "error", text } }));

    EXPECT_FALSE (json.contains ("\\a")) << json;
    EXPECT_TRUE (json.contains ("ring\\u0007")) << json;
    EXPECT_EQ (juce::JSON::parse (json).getProperty ("error", {}).toString(), text);
}
