/*
 * Routes clipboard text through two replaceable functions held in one shared instance, built on
 * first use; a replacement stays until it is set again.
 */
#include "ui/curves/CurvePanelPlatform.h"

CurvePanelPlatform CurvePanelPlatform::makeDefault()
{
    CurvePanelPlatform platform;
    platform.copyText = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
    platform.pasteText = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    return platform;
}

CurvePanelPlatform& CurvePanelPlatform::get()
{
    static CurvePanelPlatform platform = makeDefault();
    return platform;
}
