#pragma once

#include <juce_core/juce_core.h>

/** The per-user settings file and its keys. Values are read and written only through
    UserSettings, which holds the defaults and limits. */
namespace settingskeys
{
inline constexpr const char* fileName = "CorvaneUserPaths";
inline constexpr const char* fileSuffix = ".settings";

/** Written once, when the file is first created. */
inline const juce::Identifier initialised { "_initialized" };

inline const juce::Identifier lastLoadDirectory { "lastLoadDirectory" };
inline const juce::Identifier lastMidiLearnDirectory { "lastMidiLearnDirectory" };
inline const juce::Identifier lastPresetDirectory { "lastPresetDirectory" };
inline const juce::Identifier lastVortaneDirectory { "lastVortaneDirectory" };
inline const juce::Identifier lastCurveDirectory { "lastCurveDirectory" };
inline const juce::Identifier selectedLocale { "selectedLocale" };
inline const juce::Identifier uiZoomFactor { "uiZoomFactor" };
inline const juce::Identifier windowWidth { "windowWidth" };
inline const juce::Identifier windowHeight { "windowHeight" };
inline const juce::Identifier selectedMainTab { "selectedMainTab" };
inline const juce::Identifier selectedVortaneSubTab { "selectedVortaneSubTab" };
inline const juce::Identifier selectedVortaneSubTabVersion { "selectedVortaneSubTabVersion" };
inline const juce::Identifier selectedCurveSubTab { "selectedCurveSubTab" };
inline const juce::Identifier autoMonitorEnabled { "autoMonitorEnabled" };
inline const juce::Identifier recordLatchingEnabled { "recordLatchingEnabled" };
inline const juce::Identifier allpassEnabled { "allpassEnabled" };
inline const juce::Identifier toolbarPlayEnabled { "toolbarPlayEnabled" };
inline const juce::Identifier presetTableHeaderState { "presetTableHeaderState" };

/** The interface language before the user picks one; also the typeface selection's start. */
inline constexpr const char* defaultLocale = "en-uk";
} // namespace settingskeys
