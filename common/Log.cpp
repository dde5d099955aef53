/*
 * Formats an error line once and sends that same text to both outputs, so they cannot differ in
 * wording.
 */
#include "common/Log.h"

#include "common/platform/DebuggerOutput.h"

#include <cstdio>

juce::String formatErrorLine (const juce::String& message, const juce::String& context)
{
    if (context.isEmpty())
        return "ERROR: " + message;

    return "[" + context + "] ERROR: " + message;
}

void logError (const juce::String& message, const juce::String& context)
{
    const auto line = formatErrorLine (message, context);
    const auto utf8 = line.toStdString();

    // Written by length, not as a format string, so percent signs in a message stay literal.
    std::fwrite (utf8.data(), 1, utf8.size(), stderr);
    std::fputc ('\n', stderr);
    std::fflush (stderr);

    writeToDebuggerOutput (line);
}
