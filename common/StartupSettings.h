#pragma once

#include <juce_core/juce_core.h>

namespace juce { class PropertiesFile; }

/** The process-wide values that the standalone program's command line fills in before the
    interface exists. In the plug-in they keep their defaults: empty, false or null.

    Message thread in practice; every value is nonetheless replaced whole and read as a
    complete copy, so a reader on another thread sees either the old or the new value. */
namespace startup
{
    /** The longest pipe-name suffix kept, in bytes: with the socket folder in front it must
        still fit a Unix socket path. */
    inline constexpr int maxPipeNameSuffixBytes = 64;

    /** Sets every value back to its default. */
    void resetStartupSettings();

    /** The window title as typed; also stores its socket-safe form (see getStartupPipeNameSuffix). */
    void setStartupWindowTitle (const juce::String& title);
    juce::String getStartupWindowTitle();

    /** The window title made safe for a socket name: every character a file name cannot
        hold on some system (\\ / : * ? " < > |) and every control character becomes '_',
        white space is trimmed at both ends, and the result is cut at a character boundary to
        at most maxPipeNameSuffixBytes of UTF-8. Empty when the title is empty. */
    juce::String getStartupPipeNameSuffix();
    juce::String sanitisePipeNameSuffix (const juce::String& title);

    void setStartupNotifyText (const juce::String& text);
    juce::String getStartupNotifyText();

    void setStartupNoRestore (bool shouldSkipRestore);
    /** While set, the state reader restores nothing except a preset being loaded. */
    bool isStartupNoRestore();

    void setStartupMinimised (bool minimised);
    bool isStartupMinimised();

    void setStartupAutomation (bool automation);
    bool isStartupAutomation();

    /** The standalone program's settings file (not owned); null in the plug-in and once the
        application object has gone. */
    void setStandaloneSettings (juce::PropertiesFile* settings);
    juce::PropertiesFile* getStandaloneSettings();
}
