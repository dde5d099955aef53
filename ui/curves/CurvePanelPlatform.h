#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** How the curve panels reach the clipboard (their file dialogs go through
    ui/widgets/FileDialogLauncher.h). The defaults use juce::SystemClipboard; tests replace
    them. Message thread only. */
struct CurvePanelPlatform
{
    std::function<void (const juce::String&)> copyText;
    std::function<juce::String()> pasteText;

    static CurvePanelPlatform makeDefault();
    /** The process-wide platform the panels use. */
    static CurvePanelPlatform& get();
};
