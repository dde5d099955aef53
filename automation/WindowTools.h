#pragma once

#include "automation/CommandInterface.h"

/** The editor window as a user handles it: size, zoom, title, raising it, a persistent
    notification, a key press, the progress dialog and the answer to a dialog. Message thread. */
namespace windowtools
{
    /** The key code of a key name the key tool knows (lower case); 0 for any other name. */
    int keyCodeFor (const juce::String& keyName);

    /** Answers the front-most visible confirmation or message dialog below root: children are
        searched from the last to the first, each one's own children before its earlier
        siblings. Returns "confirmation" or "message" for the dialog answered, empty when there
        was none. The dialog's callback runs after it has been dismissed. */
    juce::String answerVisibleDialog (juce::Component& root, bool confirm);

    void handleGetWindowSize (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetWindowSize (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetZoom (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetZoom (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleGetWindowTitle (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSetWindowTitle (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleBringToFront (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleNotify (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleSimulateKey (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleShowProgressDialog (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleCloseProgressDialog (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleConfirmDialog (CommandInterface&, const juce::var& request, ReplyCallback reply);
}
