#include "ui/widgets/FileDialogLauncher.h"

namespace filedialogs
{
    Launcher& launcher()
    {
        static Launcher launch = [] (juce::FileChooser& chooser, const Request& request, Completion completion)
        {
            chooser.launchAsync (request.flags, [completion = std::move (completion)] (const juce::FileChooser& fc)
            {
                if (completion)
                    completion (fc.getResult());
            });
        };
        return launch;
    }

    void launch (std::unique_ptr<juce::FileChooser>& slot, const Request& request, Completion completion)
    {
        slot.reset();
        slot = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.patterns);

        if (auto& launch = launcher())
            launch (*slot, request, std::move (completion));
    }
}
