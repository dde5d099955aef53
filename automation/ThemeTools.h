#pragma once

#include "automation/CommandInterface.h"

/** The look and the language of the interface: theme, tint and locale. They act on the
    processor's resources and parameters; the editor, its toolbar and tabs follow through the
    processor's UI-reload listeners, so no progress dialog is shown. Message thread. */
namespace themetools
{
    /** The theme a style, brightness and accent choose (all lower case, the accent empty or
        "wasp"); empty for a combination that names none. */
    juce::String themeIdFor (const juce::String& style, const juce::String& brightness, const juce::String& accent);

    /** The colour text of a tint request: leading '#' removed, "ff" put in front of six
        characters; empty when the rest is neither six nor eight characters long. */
    juce::String normaliseTintText (const juce::String& colourText);

    void handleSetTheme (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetTheme (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetTintColour (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetTintColour (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetLocale (CommandInterface&, const juce::var& request, ReplyCallback reply);
}
