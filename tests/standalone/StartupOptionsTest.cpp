/*
 * Checks how command line arguments become a record of flags, values, warnings and an error. Each
 * row of a table holds the arguments and the whole expected record, and one parameterised test
 * compares every field, so a row also fails when an option changes something it should not. A
 * separate test covers the helper that splits an inline value from its option name.
 */
#include "standalone/StartupOptions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace startupoptionstest
{
// To cover a new rule, add a row to the table below. Fields that should stay untouched are given
// as empty strings or lists.
struct ParseCase
{
    // Also becomes the end of the test's name in GoogleTest, so it has to be unique and made of
    // letters and digits.
    const char* name;
    juce::StringArray args;
    // Expected record; flags given as a string of letters: p probe, a automation,
    // r no-restore, m minimised, h help, v version.
    const char* flags;
    const char* notify;
    const char* title;
    juce::StringArray warnings;
    // Empty when parsing succeeds. Warnings can still come with an error, as both are compared.
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failure would print the raw bytes of the row.
void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P (ParseCommandLine, GivesTheExpectedRecord)
{
    const auto& c = GetParam();
    const auto o = parseCommandLine (c.args);
    // The order of the letters does not matter, and a letter left out means that the flag must be
    // false.
    const juce::String flags (c.flags);

    EXPECT_EQ (o.audioDeviceProbe, flags.containsChar ('p'));
    EXPECT_EQ (o.automation, flags.containsChar ('a'));
    EXPECT_EQ (o.noRestore, flags.containsChar ('r'));
    EXPECT_EQ (o.minimised, flags.containsChar ('m'));
    EXPECT_EQ (o.help, flags.containsChar ('h'));
    EXPECT_EQ (o.version, flags.containsChar ('v'));
    EXPECT_EQ (o.notify, juce::String (c.notify));
    EXPECT_EQ (o.title, juce::String (c.title));
    EXPECT_EQ (o.warnings, c.warnings);
    EXPECT_EQ (o.error, juce::String (c.error));
}

// Shared by the rows for an inline value that is empty and a separate value of blanks only. An
// option with nothing after it gets a different message.
const char* const needsValueNotify = "error: option '--notify' requires a non-empty value.";

// Values are trimmed and lose a quote at either end, even an unmatched one: " 'hi' " loses its
// double quotes, then its blanks, then its single quotes, and leaves hi. A value option takes the
// next argument whatever it looks like, so --notify --title gives the notify text --title. Parsing
// stops at the first error but keeps what it had: --minimised --bogus --version leaves only the
// minimised flag set. A repeated value option uses its last value with a warning, while a repeated
// --audio-device-probe passes without one.
INSTANTIATE_TEST_SUITE_P (
    Table, ParseCommandLine,
    testing::Values (
        ParseCase { "Empty", {}, "", "", "", {}, "" },
        ParseCase { "EveryFlag", { "--automation", "--no-restore", "--minimised", "--audio-device-probe", "--version", "--?" },
                    "arpmvh", "", "", {}, "" },
        ParseCase { "DuplicateHelp", { "--help", "--help" }, "h", "", "", { "warning: duplicate help option ignored." }, "" },
        ParseCase { "DuplicateFlags", { "--version", "--version", "--automation", "--automation", "--no-restore",
                                        "--no-restore", "--minimised", "--minimised", "--audio-device-probe",
                                        "--audio-device-probe" },
                    "varmp", "", "",
                    { "warning: duplicate --version ignored.", "warning: duplicate --automation ignored.",
                      "warning: duplicate --no-restore ignored.", "warning: duplicate --minimised ignored." },
                    "" },
        ParseCase { "DuplicateTitleUsesLast", { "--title", "a", "--title", "b" }, "", "", "b",
                    { "warning: duplicate --title; using last value." }, "" },
        ParseCase { "DuplicateNotifyInline", { "--notify=x", "--notify=y" }, "", "y", "",
                    { "warning: duplicate --notify; using last value." }, "" },
        ParseCase { "NotifyLast", { "--notify" }, "", "", "", {}, "error: option '--notify' requires a value." },
        ParseCase { "TitleLast", { "--title" }, "", "", "", {}, "error: option '--title' requires a value." },
        ParseCase { "NotifyInlineEmpty", { "--notify=" }, "", "", "", {}, needsValueNotify },
        ParseCase { "NotifyBlank", { "--notify", "   " }, "", "", "", {}, needsValueNotify },
        ParseCase { "DuplicateWarningBeforeFailedValue", { "--title", "a", "--title=  " }, "", "", "",
                    { "warning: duplicate --title; using last value." },
                    "error: option '--title' requires a non-empty value." },
        ParseCase { "NotifyTakesAnOptionAsValue", { "--notify", "--title" }, "", "--title", "", {}, "" },
        ParseCase { "HelpWithValue", { "--help=x" }, "", "", "", {}, "error: option '--help' does not take a value." },
        ParseCase { "QuestionWithValue", { "--?=1" }, "", "", "", {}, "error: option '--?' does not take a value." },
        ParseCase { "FlagsWithValues", { "--minimised=1" }, "", "", "", {}, "error: option '--minimised' does not take a value." },
        ParseCase { "VersionWithValue", { "--version=2" }, "", "", "", {}, "error: option '--version' does not take a value." },
        ParseCase { "AutomationWithValue", { "--automation=1" }, "", "", "", {}, "error: option '--automation' does not take a value." },
        ParseCase { "NoRestoreWithValue", { "--no-restore=" }, "", "", "", {}, "error: option '--no-restore' does not take a value." },
        ParseCase { "ProbeWithValueIsUnknown", { "--audio-device-probe=1" }, "", "", "", {},
                    "error: unknown option '--audio-device-probe=1'." },
        ParseCase { "OtherCaseIsUnknown", { "--Help" }, "", "", "", {}, "error: unknown option '--Help'." },
        ParseCase { "Positional", { "song.wav" }, "", "", "", {}, "error: unexpected positional argument 'song.wav'." },
        ParseCase { "StopsAtFirstError", { "--minimised", "--bogus", "--version" }, "m", "", "", {},
                    "error: unknown option '--bogus'." },
        ParseCase { "InlineQuotedTitle", { "--title=\"My Session\"" }, "", "", "My Session", {}, "" },
        ParseCase { "InlineOpenQuoteOnly", { "--title='abc" }, "", "", "abc", {}, "" },
        ParseCase { "InlineUnquoteTrimUnquote", { "--notify=\" 'hi' \"" }, "", "hi", "", {}, "" },
        ParseCase { "MixedQuotes", { "--title", " \"a b' " }, "", "", "a b", {}, "" }),
    [] (const testing::TestParamInfo<ParseCase>& info) { return std::string (info.param.name); });

TEST (InlineOptionValue, NeedsTheNameAndEquals)
{
    // A longer option that merely begins with the same name must not match.
    EXPECT_FALSE (inlineOptionValue ("--titles=x", "--title").has_value());
    EXPECT_FALSE (inlineOptionValue ("--title", "--title").has_value());
    // Only the first equals sign separates name and value, so later ones stay part of the value.
    EXPECT_EQ (inlineOptionValue ("--title=a=b", "--title").value(), juce::String ("a=b"));
}
} // namespace
