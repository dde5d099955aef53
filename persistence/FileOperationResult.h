#pragma once

#include <juce_core/juce_core.h>

/** The outcome of reading or writing one of the program's own files. Such functions never
    throw, log or show anything: the caller tests ok and shows or forwards code and message.
    A success has both texts empty; a failure always has both. */
struct FileOperationResult
{
    bool ok = false;
    juce::String code;    // upper-case, e.g. "WRITE_FAILED"; empty when ok
    juce::String message; // for the user or the log; empty when ok

    static FileOperationResult success() { return { true, {}, {} }; }
    static FileOperationResult failure (const juce::String& code, const juce::String& message)
    {
        return { false, code, message };
    }
};
