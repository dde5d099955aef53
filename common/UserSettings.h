#pragma once

#include "common/SharedPropertiesFile.h"

#include <memory>

/** Typed access to the per-user interface settings, with one set of defaults and limits.

    Message thread. Without a usable file every getter returns its default and every setter
    does nothing. Folder setters and setSelectedLocale save the whole file at once; the other
    setters save only what changed. */
class UserSettings
{
public:
    explicit UserSettings (std::shared_ptr<SharedPropertiesFile> file);

    /** The user file's properties (opened on first use); null when there is none. */
    juce::PropertiesFile* getUserFile();
    /** Opens the user file, creates its folder when missing and, on a first run, writes the
        file at once; a failure is only logged. */
    void openUserFile();

    /** The stored folder when it names an existing one, else the default folder, created
        with its parents if missing. The stored key is left as it is. */
    static juce::File getDirectorySetting (juce::PropertiesFile* properties, const juce::Identifier& key,
                                           const juce::File& defaultFolder);

    juce::File getLastLoadDirectory();
    void setLastLoadDirectory (const juce::File& folder);
    juce::File getLastMidiLearnDirectory();
    void setLastMidiLearnDirectory (const juce::File& folder);
    juce::File getLastPresetDirectory();
    void setLastPresetDirectory (const juce::File& folder);
    juce::File getLastVortaneDirectory();
    void setLastVortaneDirectory (const juce::File& folder);
    juce::File getLastCurveDirectory();
    void setLastCurveDirectory (const juce::File& folder);

    /** "en-uk" when nothing or the empty text is stored. */
    juce::String getSelectedLocale();
    void setSelectedLocale (const juce::String& locale);

    /** 1.0 outside 0.5..1.5, on reading and on writing. */
    float getUiZoomFactor();
    void setUiZoomFactor (float zoom);

    int getWindowWidth();
    int getWindowHeight();
    void setWindowSize (int width, int height);

    /** 0..6. */
    int getSelectedMainTab();
    void setSelectedMainTab (int tab);
    /** Whether the user file itself holds the main tab (the per-machine file does not count). */
    bool hasSelectedMainTab();

    /** 0..8. Moves a tab stored in the old numbering (no version) to the current one. */
    int getSelectedVortaneSubTab();
    void setSelectedVortaneSubTab (int tab);

    /** 0..9, 1 when absent. */
    int getSelectedCurveSubTab();
    void setSelectedCurveSubTab (int tab);

    bool getAutoMonitorEnabled();
    void setAutoMonitorEnabled (bool enabled);
    bool getRecordLatchingEnabled();
    void setRecordLatchingEnabled (bool enabled);
    bool getAllpassEnabled();
    void setAllpassEnabled (bool enabled);
    bool getToolbarPlayEnabled();
    void setToolbarPlayEnabled (bool enabled);

    juce::String getPresetTableHeaderState();
    void setPresetTableHeaderState (const juce::String& state);

private:
    juce::File getFolder (const juce::Identifier& key, const juce::File& defaultFolder);
    void setFolder (const juce::Identifier& key, const juce::File& folder);
    bool getBool (const juce::Identifier& key, bool defaultValue);
    void setBool (const juce::Identifier& key, bool value);

    std::shared_ptr<SharedPropertiesFile> file;
};
