/*
 * Finds the theme parameter by its ID and writes the index in normalised form; a missing or
 * non-ranged parameter gives false.
 */
#include "ui/editor/ThemeChoice.h"

bool writeThemeChoice (juce::AudioProcessorValueTreeState& parameters, int themeIndex)
{
    auto* theme = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter ("app_theme"));
    if (theme == nullptr || themeIndex < 0)
        return false;

    theme->beginChangeGesture();
    theme->setValueNotifyingHost (theme->convertTo0to1 ((float) themeIndex));
    theme->endChangeGesture();
    return true;
}
