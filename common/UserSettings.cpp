/*
 * Reads and writes interface settings as typed values on top of a properties file shared with
 * other users of the same file. A getter fetches the properties through getUserFile(), reads its
 * key with a default and, for the zoom and the tabs, forces the result into range, because the
 * file may hold anything. A setter applies the same limit, changes the value in memory and then
 * saves through the shared file object. Folders are checked on reading instead, since a folder can
 * vanish after it was stored.
 */
#include "common/UserSettings.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "common/UserSettingsKeys.h"

namespace keys = settingskeys;

namespace
{
constexpr int lastMainTab = 6;
constexpr int lastVortaneSubTab = 8;
constexpr int lastCurveSubTab = 9;

// Sub-tab numbering version: below 1 the stored tab counts one higher than today.
constexpr int currentVortaneSubTabVersion = 1;

/** NaN and out-of-range zooms both fall back to 1. */
float limitZoom (float zoom)
{
    // Both comparisons are false for NaN, which sends it to the fallback. A zoom of 1.6 becomes 1,
    // not the nearest limit 1.5.
    return (zoom >= 0.5f && zoom <= 1.5f) ? zoom : 1.0f;
}
} // namespace

UserSettings::UserSettings (std::shared_ptr<SharedPropertiesFile> f) : file (std::move (f)) {}

juce::PropertiesFile* UserSettings::getUserFile()
{
    // Each accessor asks again instead of keeping the pointer, and handles null itself.
    return file != nullptr ? file->getUserSettings() : nullptr;
}

void UserSettings::openUserFile()
{
    auto* properties = getUserFile();
    if (properties == nullptr)
    {
        logError ("getUserSettings() returned nullptr!");
        return;
    }

    // The folder comes first so that the first save has somewhere to go. When creating it fails,
    // the error is logged and the save is still tried.
    const auto folder = properties->getFile().getParentDirectory();
    if (! folder.isDirectory())
    {
        const auto result = folder.createDirectory();
        if (result.failed())
            logError ("Failed to create settings directory: " + result.getErrorMessage(), "Settings");
    }

    if (! properties->getFile().existsAsFile())
    {
        // Gives a new file one entry, so it exists on disk before the user changes a setting. A
        // file that is already there is not touched.
        properties->setValue (settingskeys::initialised, "true");
        properties->save();
    }
}

juce::File UserSettings::getDirectorySetting (juce::PropertiesFile* properties, const juce::Identifier& key,
                                              const juce::File& defaultFolder)
{
    if (properties != nullptr)
    {
        const auto stored = properties->getValue (key);

        // A relative path names no folder this program could find again.
        if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored))
        {
            // The folder must exist at this moment. One on an unplugged drive yields the default
            // for now and is used again once it is back, because the stored path is not
            // overwritten.
            const juce::File folder (stored);
            if (folder.isDirectory())
                return folder;
        }
    }

    // Reached only when the stored folder is unusable, so the default folder is not created while
    // a stored one serves.
    return ensureDirectoryExists (defaultFolder);
}

juce::File UserSettings::getFolder (const juce::Identifier& key, const juce::File& defaultFolder)
{
    return getDirectorySetting (getUserFile(), key, defaultFolder);
}

void UserSettings::setFolder (const juce::Identifier& key, const juce::File& folder)
{
    if (auto* props = getUserFile())
    {
        // The path is stored unchecked; getDirectorySetting() decides on reading whether it can be
        // used.
        props->setValue (key, folder.getFullPathName());
        file->saveNow();
    }
}

bool UserSettings::getBool (const juce::Identifier& key, bool defaultValue)
{
    auto* props = getUserFile();
    return props != nullptr ? props->getBoolValue (key, defaultValue) : defaultValue;
}

void UserSettings::setBool (const juce::Identifier& key, bool value)
{
    if (auto* props = getUserFile())
    {
        // JUCE marks the properties as changed only if the new text differs from the stored one,
        // so setting the same value again causes no write below.
        props->setValue (key, value);
        file->saveIfNeeded();
    }
}

//==============================================================================
juce::File UserSettings::getLastLoadDirectory() { return getFolder (keys::lastLoadDirectory, getDefaultLayerPresetsDirectory()); }
// The five folder pairs from here on differ only in their key and default folder; checking and
// saving are left to getFolder() and setFolder().
void UserSettings::setLastLoadDirectory (const juce::File& f) { setFolder (keys::lastLoadDirectory, f); }

juce::File UserSettings::getLastMidiLearnDirectory()
{
    return getFolder (keys::lastMidiLearnDirectory, getDefaultMidiLearnMappingsDirectory());
}
void UserSettings::setLastMidiLearnDirectory (const juce::File& f) { setFolder (keys::lastMidiLearnDirectory, f); }

juce::File UserSettings::getLastPresetDirectory() { return getFolder (keys::lastPresetDirectory, getDefaultPluginPresetsDirectory()); }
void UserSettings::setLastPresetDirectory (const juce::File& f) { setFolder (keys::lastPresetDirectory, f); }

juce::File UserSettings::getLastVortaneDirectory() { return getFolder (keys::lastVortaneDirectory, getDefaultVortanePresetsDirectory()); }
void UserSettings::setLastVortaneDirectory (const juce::File& f) { setFolder (keys::lastVortaneDirectory, f); }

juce::File UserSettings::getLastCurveDirectory()
{
    return getFolder (keys::lastCurveDirectory, getDefaultControlCurvePresetsDirectory());
}
void UserSettings::setLastCurveDirectory (const juce::File& f) { setFolder (keys::lastCurveDirectory, f); }

//==============================================================================
juce::String UserSettings::getSelectedLocale()
{
    auto* props = getUserFile();
    const auto locale = props != nullptr ? props->getValue (keys::selectedLocale) : juce::String();
    // Covers an absent key and a stored empty text alike. Any other text is returned as it stands,
    // without checking that such a locale exists.
    return locale.isNotEmpty() ? locale : juce::String (keys::defaultLocale);
}

void UserSettings::setSelectedLocale (const juce::String& locale)
{
    if (auto* props = getUserFile())
    {
        props->setValue (keys::selectedLocale, locale);
        file->saveNow();
    }
}

float UserSettings::getUiZoomFactor()
{
    auto* props = getUserFile();
    // Text that is not a number parses as 0, which is out of range and so gives 1.
    return props != nullptr ? limitZoom ((float) props->getDoubleValue (keys::uiZoomFactor, 1.0)) : 1.0f;
}

void UserSettings::setUiZoomFactor (float zoom)
{
    if (auto* props = getUserFile())
    {
        // An out-of-range zoom is stored as 1; it does not leave the earlier zoom in place.
        props->setValue (keys::uiZoomFactor, (double) limitZoom (zoom));
        file->saveIfNeeded();
    }
}

int UserSettings::getWindowWidth()
{
    auto* props = getUserFile();
    // 0 means that no width is stored. The number is not limited here, so the caller must judge
    // whether it makes a usable window; the height works the same way.
    return props != nullptr ? props->getIntValue (keys::windowWidth, 0) : 0;
}

int UserSettings::getWindowHeight()
{
    auto* props = getUserFile();
    return props != nullptr ? props->getIntValue (keys::windowHeight, 0) : 0;
}

void UserSettings::setWindowSize (int width, int height)
{
    if (auto* props = getUserFile())
    {
        // Both values change before the single save, so one write carries the matching pair.
        props->setValue (keys::windowWidth, width);
        props->setValue (keys::windowHeight, height);
        file->saveIfNeeded();
    }
}

int UserSettings::getSelectedMainTab()
{
    auto* props = getUserFile();
    // A stored 9 gives 6 and a stored -1 gives 0, so the result is a valid tab even if the file
    // was edited by hand.
    return props != nullptr ? juce::jlimit (0, lastMainTab, props->getIntValue (keys::selectedMainTab, 0)) : 0;
}

void UserSettings::setSelectedMainTab (int tab)
{
    if (auto* props = getUserFile())
    {
        props->setValue (keys::selectedMainTab, juce::jlimit (0, lastMainTab, tab));
        file->saveIfNeeded();
    }
}

bool UserSettings::hasSelectedMainTab()
{
    auto* props = getUserFile();
    // Tells a stored tab 0 from the default 0. It can be false while getSelectedMainTab() returns
    // a tab taken from the per-machine fallback.
    return props != nullptr && props->containsKey (keys::selectedMainTab);
}

int UserSettings::getSelectedVortaneSubTab()
{
    auto* props = getUserFile();
    if (props == nullptr)
        return 0;

    auto tab = props->getIntValue (keys::selectedVortaneSubTab, 0);

    // Converts an old tab once: without a version, a stored 3 becomes 2, while 0 or an absent tab
    // becomes -1 and is limited to 0. The version is written together with the tab; without it the
    // next read would subtract one again. This getter can therefore save the file.
    if (props->getIntValue (keys::selectedVortaneSubTabVersion, 0) < currentVortaneSubTabVersion)
    {
        tab = juce::jlimit (0, lastVortaneSubTab, tab - 1);
        props->setValue (keys::selectedVortaneSubTab, tab);
        props->setValue (keys::selectedVortaneSubTabVersion, currentVortaneSubTabVersion);
        file->saveIfNeeded();
    }

    // Needed for a tab already in the current numbering, which skipped the limit above.
    return juce::jlimit (0, lastVortaneSubTab, tab);
}

void UserSettings::setSelectedVortaneSubTab (int tab)
{
    if (auto* props = getUserFile())
    {
        props->setValue (keys::selectedVortaneSubTab, juce::jlimit (0, lastVortaneSubTab, tab));
        // The version must go with the tab. Otherwise a 4 stored in a file without a version would
        // be taken for the old numbering and read back as 3.
        props->setValue (keys::selectedVortaneSubTabVersion, currentVortaneSubTabVersion);
        file->saveIfNeeded();
    }
}

int UserSettings::getSelectedCurveSubTab()
{
    auto* props = getUserFile();
    // The default is 1 here, unlike the other tabs, and a missing file has to give the same answer
    // as a missing key.
    return props != nullptr ? juce::jlimit (0, lastCurveSubTab, props->getIntValue (keys::selectedCurveSubTab, 1)) : 1;
}

void UserSettings::setSelectedCurveSubTab (int tab)
{
    if (auto* props = getUserFile())
    {
        props->setValue (keys::selectedCurveSubTab, juce::jlimit (0, lastCurveSubTab, tab));
        file->saveIfNeeded();
    }
}

//==============================================================================
bool UserSettings::getAutoMonitorEnabled() { return getBool (keys::autoMonitorEnabled, false); }
void UserSettings::setAutoMonitorEnabled (bool on) { setBool (keys::autoMonitorEnabled, on); }
// Record latching and toolbar play count as on until "off" is stored; auto monitor and allpass
// start off. The defaults live in these getters and are not written to the file.
bool UserSettings::getRecordLatchingEnabled() { return getBool (keys::recordLatchingEnabled, true); }
void UserSettings::setRecordLatchingEnabled (bool on) { setBool (keys::recordLatchingEnabled, on); }
bool UserSettings::getAllpassEnabled() { return getBool (keys::allpassEnabled, false); }
void UserSettings::setAllpassEnabled (bool on) { setBool (keys::allpassEnabled, on); }
bool UserSettings::getToolbarPlayEnabled() { return getBool (keys::toolbarPlayEnabled, true); }
void UserSettings::setToolbarPlayEnabled (bool on) { setBool (keys::toolbarPlayEnabled, on); }

juce::String UserSettings::getPresetTableHeaderState()
{
    auto* props = getUserFile();
    return props != nullptr ? props->getValue (keys::presetTableHeaderState) : juce::String();
}

void UserSettings::setPresetTableHeaderState (const juce::String& state)
{
    if (auto* props = getUserFile())
    {
        // The text is kept and handed back uninterpreted; an empty one reads the same as none
        // stored.
        props->setValue (keys::presetTableHeaderState, state);
        file->saveIfNeeded();
    }
}
