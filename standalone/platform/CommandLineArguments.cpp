/*
 * Keeps the arguments in one static list; storing again replaces them, and readers get their own
 * copy.
 */
#include "standalone/platform/CommandLineArguments.h"

namespace
{
    juce::StringArray& storedArguments()
    {
        static juce::StringArray arguments;
        return arguments;
    }
}

void storeCommandLineArguments (int argc, const char* const* argv)
{
    auto& arguments = storedArguments();
    arguments.clear();

    // Index 0 is the program path.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
}

juce::StringArray getCommandLineArguments() { return storedArguments(); }
