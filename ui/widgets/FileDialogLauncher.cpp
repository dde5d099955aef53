/*
 * Opens asynchronous file dialogs through one replaceable function. Both launch overloads put a
 * fresh chooser in the caller's slot and pass it to the current launcher, which reports the picked
 * file to the completion.
 */
#include "ui/widgets/FileDialogLauncher.h"

namespace filedialogs
{
    // Returned by reference, so assigning to the result changes the launcher for later calls.
    Launcher& launcher()
    {
        static Launcher launch = [] (juce::FileChooser& chooser, const Request& request, Completion completion)
        {
            chooser.launchAsync (request.flags, [completion = std::move (completion)] (const juce::FileChooser& fc)
            {
                // An empty completion is allowed; the result is then dropped.
                if (completion)
                    completion (fc.getResult());
            });
        };
        return launch;
    }

    namespace
    {
        void start (juce::FileChooser& chooser, const Request& request, Completion completion)
        {
            // With an empty launcher nothing opens and the completion is not called.
            if (auto& launch = launcher())
                launch (chooser, request, std::move (completion));
        }
    }

    // Resetting the slot first ends the dialog it held.
    void launch (std::unique_ptr<juce::FileChooser>& slot, const Request& request, Completion completion)
    {
        slot.reset();
        slot = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.patterns);
        start (*slot, request, std::move (completion));
    }

    void launch (std::shared_ptr<juce::FileChooser>& slot, const Request& request, Completion completion)
    {
        slot.reset();
        slot = std::make_shared<juce::FileChooser> (request.title, request.startFolder, request.patterns);
        start (*slot, request, std::move (completion));
    }
}
