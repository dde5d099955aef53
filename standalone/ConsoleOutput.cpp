/*
 * Builds the version and usage texts and answers command lines that need only a console reply. The
 * parsed options are checked first: without an error, help or version request nothing is printed
 * and the caller goes on to start the program. Otherwise the warnings go out, then a single
 * answer, and the exit code is returned.
 */
#include "standalone/ConsoleOutput.h"

namespace
{
    // The text is passed as bytes with a length, not as a format string, so a percent sign in a
    // user's argument is printed as it stands.
    void write (std::FILE* stream, const juce::String& text)
    {
        // Console write errors are ignored: there is nowhere left to report them.
        const auto utf8 = text.toStdString();
        std::fwrite (utf8.data(), 1, utf8.size(), stream);
        std::fflush (stream);
    }
}

juce::String getVersionText()
{
    return juce::String (standaloneinfo::displayName) + " " + standaloneinfo::version
         + " (build " + standaloneinfo::buildNumber + ")";
}

juce::String printUsage()
{
    // Descriptions start in column 28.
    return getVersionText()
         + "\n"
           "Usage:\n"
           "  " + standaloneinfo::programName + " [options]\n\n"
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
}

void printStartupWarnings (const StartupOptions& options, std::FILE* err)
{
    for (auto& warning : options.warnings)
        write (err, warning + "\n");
}

std::optional<int> handleConsoleOptions (const StartupOptions& options, std::FILE* out, std::FILE* err)
{
    // Warnings alone are no reason to stop. They are not printed on this path, so the caller that
    // starts normally prints them itself.
    if (options.error.isEmpty() && ! options.help && ! options.version)
        return std::nullopt;

    // A Linux program already writes to its parent's terminal: nothing to attach.
    printStartupWarnings (options, err);

    // An error outranks the other requests: a bad option together with --help gives the error text
    // and code 2, not the usage.
    if (options.error.isNotEmpty())
    {
        write (err, options.error + "\nUse --help for usage.\n");
        return 2;
    }

    // Help wins over version, and loses nothing by it, since the usage text begins with the
    // version line.
    if (options.help)
        write (out, printUsage());
    else
        write (out, getVersionText() + "\n");

    return 0;
}
