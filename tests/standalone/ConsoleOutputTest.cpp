/*
 * Pins what a console start prints and the exit code it yields. Each table row sends its arguments
 * through parseCommandLine into handleConsoleOptions, which writes to two temporary files in place
 * of stdout and stderr; these are then read back and compared in full. Two separate tests spell
 * out the version and usage texts, so the rows for help and version can reuse them without
 * repeating the layout.
 */
#include "standalone/ConsoleOutput.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace consoleoutputtest
{
std::string readAll (std::FILE* f)
{
    // A stream must be flushed or repositioned between writing and reading. The rewind is needed
    // as well, since after the writes the position stands at the end and a read would return
    // nothing.
    std::fflush (f);
    std::rewind (f);
    std::string s;
    char buffer[1024];
    size_t n;
    while ((n = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
        s.append (buffer, n);
    return s;
}

struct Console
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Console() { std::fclose (out); std::fclose (err); }
};

// It is also the first line of the usage text and, with a line feed added, the whole output of the
// Version row.
const std::string versionText = "Fellmoor 1.0.9.4109 (build 4109)";

TEST (ConsoleOutput, VersionTextIsOneLine)
{
    EXPECT_EQ (getVersionText().toStdString(), versionText);
}

TEST (ConsoleOutput, UsageTextHasItsExactLayout)
{
    const std::string expected = versionText + "\n"
        "Usage:\n"
        "  Fellmoor [options]\n\n"
        "Options:\n"
        "  --help, --?              Show this help text and quit.\n"
        "  --version                Show version and build number and quit.\n"
        "  --automation             Disable interactive crash and assert UI.\n"
        "  --no-restore             Skip restoring persisted state at startup.\n"
        "  --notify <text>          Show a persistent startup notification.\n"
        "  --notify=<text>          Same as above.\n"
        "  --title <name>           Override the window title and serve the automation\n"
        "                           socket $XDG_RUNTIME_DIR/corvane/corvane-<name>\n"
        "                           (else ${TMPDIR:-/tmp}/corvane-<uid>/corvane-<name>).\n"
        "  --title=<name>           Same as above.\n"
        "  --minimised              Start minimised to the task bar without\n"
        "                           requesting input focus.\n";

    EXPECT_EQ (printUsage().toStdString(), expected);
}

struct ConsoleCase
{
    const char* name;
    juce::StringArray args;
    // Empty means that the program goes on starting; 0 ends it after help or version, 2 after an
    // error.
    std::optional<int> code;
    std::string out;
    std::string err;
};

// GoogleTest finds this overload through the argument's namespace and shows the row's name when a
// case fails.
void PrintTo (const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class HandleConsoleOptions : public testing::TestWithParam<ConsoleCase> {};

TEST_P (HandleConsoleOptions, PrintsAndReturnsTheExitCode)
{
    const auto& c = GetParam();
    Console console;

    const auto code = handleConsoleOptions (parseCommandLine (c.args), console.out, console.err);

    EXPECT_EQ (code, c.code);
    EXPECT_EQ (readAll (console.out), c.out);
    EXPECT_EQ (readAll (console.err), c.err);
}

// The rows fix the precedence: an error beats help, and help beats version. With --help and a
// --title that lacks its value, nothing goes to out and the code is 2.
INSTANTIATE_TEST_SUITE_P (
    Table, HandleConsoleOptions,
    testing::Values (
        ConsoleCase { "NormalStartPrintsNothing", { "--minimised", "--minimised" }, std::nullopt, "", "" },
        ConsoleCase { "ErrorAfterWarnings", { "--automation", "--automation", "--bogus" }, 2, "",
                      "warning: duplicate --automation ignored.\nerror: unknown option '--bogus'.\nUse --help for usage.\n" },
        ConsoleCase { "HelpWinsOverVersion", { "--help", "--version" }, 0, printUsage().toStdString(), "" },
        ConsoleCase { "Version", { "--version" }, 0, versionText + "\n", "" },
        ConsoleCase { "ErrorWinsOverHelp", { "--help", "--title" }, 2, "",
                      "error: option '--title' requires a value.\nUse --help for usage.\n" }),
    [] (const testing::TestParamInfo<ConsoleCase>& info) { return std::string (info.param.name); });
} // namespace
