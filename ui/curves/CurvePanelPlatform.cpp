#include "ui/curves/CurvePanelPlatform.h"

CurvePanelPlatform CurvePanelPlatform::makeDefault()
{
    CurvePanelPlatform platform;

    platform.launchFileDialog = [] (std::shared_ptr<juce::FileChooser>& slot, const CurveFileDialogRequest& request,
                                    std::function<void (const juce::File&)> done)
    {
        slot = std::make_shared<juce::FileChooser> (request.title, request.initialFileOrFolder, request.pattern, true);
        slot->launchAsync (request.flags, [done = std::move (done)] (const juce::FileChooser& chooser)
        {
            if (done)
                done (chooser.getResult());
        });
    };

    platform.copyText = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
    platform.pasteText = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    return platform;
}

CurvePanelPlatform& CurvePanelPlatform::get()
{
    static CurvePanelPlatform platform = makeDefault();
    return platform;
}
