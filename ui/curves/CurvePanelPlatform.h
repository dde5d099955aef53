#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** One file dialog of a curve panel. */
struct CurveFileDialogRequest
{
    juce::String title;
    juce::File initialFileOrFolder;
    juce::String pattern;
    int flags = 0; // juce::FileBrowserComponent flags
};

/** How the curve panels reach the platform's file dialogs and the clipboard. The defaults use
    juce::FileChooser::launchAsync (its native dialog where one exists, else the framework's own
    browser) and juce::SystemClipboard; tests replace them. Message thread only. */
struct CurvePanelPlatform
{
    /** Opens the dialog, keeping it alive in slot, and calls done with the chosen file or with
        an empty File when the dialog was cancelled. */
    using LaunchFileDialog = std::function<void (std::shared_ptr<juce::FileChooser>& slot,
                                                 const CurveFileDialogRequest& request,
                                                 std::function<void (const juce::File&)> done)>;

    LaunchFileDialog launchFileDialog;
    std::function<void (const juce::String&)> copyText;
    std::function<juce::String()> pasteText;

    static CurvePanelPlatform makeDefault();
    /** The process-wide platform the panels use. */
    static CurvePanelPlatform& get();
};
