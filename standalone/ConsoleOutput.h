#pragma once

#include "common/ProductVersion.h"
#include "standalone/StartupOptions.h"

#include <cstdio>
#include <optional>

namespace standaloneinfo
{
    inline constexpr const char* displayName = "Fellmoor";
    inline constexpr const char* programName = "Fellmoor";
    inline constexpr const char* version = productversion::standaloneVersion;
    inline constexpr const char* buildNumber = productversion::standaloneBuild;
}

/** "Fellmoor 1.0.9.4109 (build 4109)". */
juce::String getVersionText();

/** The version text followed by the option list. */
juce::String printUsage();

/** Each warning and a line feed to `err`, flushed after every line. */
void printStartupWarnings (const StartupOptions& options, std::FILE* err = stderr);

/** Answers an error, help or version request on the console and returns the exit code
    (2 for an error, else 0); no value when the program should start normally. */
std::optional<int> handleConsoleOptions (const StartupOptions& options,
                                         std::FILE* out = stdout, std::FILE* err = stderr);
