// The program's entry point, alone in its file so that the test programs, which link this
// library, keep their own main.
#include "standalone/ConsoleOutput.h"
#include "standalone/CustomStandaloneFilterApp.h"
#include "standalone/platform/CommandLineArguments.h"

int main (int argc, char* argv[])
{
    storeCommandLineArguments (argc, argv);

    // Errors, help and version are answered before any window, settings file or device exists.
    if (const auto exitCode = handleConsoleOptions (parseCommandLine (getCommandLineArguments())))
        return *exitCode;

    juce::JUCEApplicationBase::createInstance = &juce::createStandaloneApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
