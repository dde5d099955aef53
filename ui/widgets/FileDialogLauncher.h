#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Starts the platform's asynchronous file dialog for a chooser its caller owns. Tests replace
    the launcher to answer a dialog without a desktop. Message thread only. */
namespace filedialogs
{
    /** What the dialog was asked for, as the caller built its chooser. */
    struct Request
    {
        juce::String title;
        juce::File startFolder;
        juce::String patterns;
        int flags = 0;
    };

    /** The chosen file, or an empty juce::File when the dialog was cancelled. */
    using Completion = std::function<void (const juce::File&)>;
    using Launcher = std::function<void (juce::FileChooser&, const Request&, Completion)>;

    /** The process-wide launcher; by default juce::FileChooser::launchAsync. */
    Launcher& launcher();

    /** Makes the chooser of the request (replacing whatever the slot held, which ends that
        dialog) and launches it. */
    void launch (std::unique_ptr<juce::FileChooser>& slot, const Request& request, Completion completion);
    /** The same for a chooser its owner shares, as the curve panels do. */
    void launch (std::shared_ptr<juce::FileChooser>& slot, const Request& request, Completion completion);
}
