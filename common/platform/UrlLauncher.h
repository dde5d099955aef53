#pragma once

#include <juce_core/juce_core.h>

/** Opens a web address, or a page file of our own, in the desktop's browser. The address
    travels as one argument of the desktop's opener, never through a shell, so nothing in it
    can run as a command. Only "http://" and "https://" addresses (any letter case) and
    "file://" addresses of existing files are opened. True when the opener was started;
    failures stay silent. */
bool openUrlInBrowser (const juce::String& url);

/** As openUrlInBrowser, with the opener program named (found on PATH unless it has a "/"). */
bool openUrlWithProgram (const juce::String& url, const juce::String& program);

/** The address as it is handed to the opener: characters outside those an address may hold
    percent-encoded as UTF-8 bytes; empty when it is not one openUrlInBrowser opens. */
juce::String makeLaunchableUrl (const juce::String& url);
