#include "common/platform/DebuggerOutput.h"

void writeToDebuggerOutput (const juce::String& line)
{
   #if JUCE_WINDOWS
    juce::Logger::outputDebugString (line);
   #else
    // On Linux JUCE's debugger output is standard error itself, which logError has already
    // written; a second copy would only duplicate the line.
    juce::ignoreUnused (line);
   #endif
}
