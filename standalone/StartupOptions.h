#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What the standalone program's command line asks for. Every flag starts false, every
    text empty. */
struct StartupOptions
{
    bool audioDeviceProbe = false;
    bool automation = false;
    bool noRestore = false;
    bool minimised = false;
    bool help = false;
    bool version = false;
    juce::String notify;
    juce::String title;
    juce::StringArray warnings; // in the order they arose
    juce::String error;         // the first error; parsing stops there
};

/** Turns the argument list (without the program path) into options. Prints nothing and
    changes no state. */
StartupOptions parseCommandLine (const juce::StringArray& arguments);

/** The value of "<optionName>=value" with one pair of enclosing quotes removed; no value
    when the argument does not start with the option name and "=". */
std::optional<juce::String> inlineOptionValue (const juce::String& argument, const juce::String& optionName);

/** The value trimmed and unquoted; an empty result sets `error` to the non-empty-value
    message for the option. */
juce::String requireNonEmptyOptionValue (const juce::String& optionName, const juce::String& rawValue,
                                         juce::String& error);
