/*
 * Checks how user settings are limited, stored and read back. The tests compare two views: what
 * the processor's getters return and what the XML file on disk holds, since a getter may replace a
 * bad value without rewriting it. Each test sets up its own temporary home before it creates a
 * processor, because the settings path depends on that home and the file is opened during
 * construction. Where a test needs existing settings, it writes the file before that point.
 */
#include "common/ProductFolders.h"
#include "common/UserSettingsKeys.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace usersettingstest
{
namespace keys = settingskeys;

juce::File settingsFile()
{
    return getProductSystemDirectory().getChildFile ("CorvaneUserPaths.settings");
}

/** Writes a user file holding exactly these keys before any processor opens it. */
void writeSettingsFile (std::initializer_list<std::pair<const char*, const char*>> values)
{
    // This is the XML layout of JUCE's PropertiesFile: one VALUE element per key, with name and
    // val attributes.
    juce::XmlElement root ("PROPERTIES");
    for (const auto& [name, value] : values)
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", name);
        e->setAttribute ("val", value);
    }
    // No processor has run yet in this home, so the folder may not exist.
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (settingsFile()));
}

// Parses the file anew on each call, so it shows what was really saved and not what a settings
// object holds in memory. The two bracketed results keep a missing file and a missing key apart
// from a stored empty value.
juce::String storedValue (const juce::Identifier& key)
{
    auto xml = juce::parseXML (settingsFile());
    if (xml == nullptr)
        return "<no file>";
    for (auto* e : xml->getChildIterator())
        if (e->getStringAttribute ("name") == key.toString())
            return e->getStringAttribute ("val");
    return "<absent>";
}

TEST (UserSettings, FreshHomeGivesTheDefaultsAndCreatesTheFileInTheSystemFolder)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;

    EXPECT_EQ (settingsFile(), home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings"));
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (storedValue (keys::initialised), "true");

    EXPECT_EQ (processor.getSelectedLocale(), "en-uk");
    EXPECT_EQ (processor.getUiZoomFactor(), 1.0f);
    EXPECT_EQ (processor.getSelectedCurveSubTab(), 1);
    EXPECT_EQ (processor.getSelectedMainTab(), 0);
    EXPECT_EQ (processor.getSelectedVortaneSubTab(), 0);
    EXPECT_TRUE (processor.getRecordLatchingEnabled());
    EXPECT_TRUE (processor.getToolbarPlayEnabled());
    EXPECT_FALSE (processor.getAutoMonitorEnabled());
    EXPECT_FALSE (processor.getAllpassEnabledSetting());
    EXPECT_FALSE (processor.isAllpassEnabled());
    // Zero means that no window size has been stored yet.
    EXPECT_EQ (processor.getWindowWidth(), 0);
    EXPECT_EQ (processor.getWindowHeight(), 0);
    // Tells a tab that was never chosen from a stored tab 0; getSelectedMainTab returns 0 in both
    // cases.
    EXPECT_FALSE (processor.hasSelectedMainTab());
    EXPECT_TRUE (processor.getPresetTableHeaderState().isEmpty());
    EXPECT_EQ (processor.getLastCurveDirectory(), getDefaultControlCurvePresetsDirectory());
    EXPECT_TRUE (getDefaultControlCurvePresetsDirectory().isDirectory());
}

TEST (UserSettings, SettersClampAndSaveSoASecondInstanceReadsThem)
{
    testsupport::ScopedUserDataFolder home;
    // Declared outside the inner scope, because the folder has to exist when the second instance
    // reads it back: a missing one is replaced by a default.
    testsupport::TempFolder folder;
    {
        CorvaneAudioProcessor processor;
        // A zoom outside its limits becomes the default 1.0 instead of the nearest limit. The tabs
        // are clamped: 9 becomes 6, -3 becomes 0 and 42 becomes 8.
        processor.setUiZoomFactor (2.0f);
        processor.setSelectedMainTab (9);
        processor.setSelectedCurveSubTab (-3);
        processor.setSelectedVortaneSubTab (42);
        processor.setWindowSize (1200, 800);
        processor.setSelectedLocale ("de");
        processor.setLastLoadDirectory (folder.get());
        processor.setAllpassEnabled (true);
        processor.setPresetTableHeaderState ("cols");

        // Written through to the file already, before anything is destroyed.
        EXPECT_EQ (storedValue (keys::uiZoomFactor).getDoubleValue(), 1.0);
        EXPECT_EQ (storedValue (keys::selectedMainTab), "6");
        EXPECT_EQ (storedValue (keys::lastLoadDirectory), folder.get().getFullPathName());
    }

    // Created after the first instance is gone, so its values can only have come from the file.
    CorvaneAudioProcessor reopened;
    EXPECT_EQ (reopened.getUiZoomFactor(), 1.0f);
    EXPECT_EQ (reopened.getSelectedMainTab(), 6);
    EXPECT_TRUE (reopened.hasSelectedMainTab());
    EXPECT_EQ (reopened.getSelectedCurveSubTab(), 0);
    EXPECT_EQ (reopened.getSelectedVortaneSubTab(), 8);
    EXPECT_EQ (reopened.getWindowWidth(), 1200);
    EXPECT_EQ (reopened.getWindowHeight(), 800);
    EXPECT_EQ (reopened.getSelectedLocale(), "de");
    EXPECT_EQ (reopened.getLastLoadDirectory(), folder.get());
    EXPECT_TRUE (reopened.isAllpassEnabled());
    EXPECT_EQ (reopened.getPresetTableHeaderState(), "cols");
}

TEST (UserSettings, StoredValuesOutsideTheirLimitsReadAsTheirDefaultsAndStayUntilWritten)
{
    testsupport::ScopedUserDataFolder home;
    writeSettingsFile ({ { "uiZoomFactor", "0.4" }, { "selectedMainTab", "-1" }, { "selectedCurveSubTab", "12" },
                         { "selectedLocale", "" } });
    CorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getUiZoomFactor(), 1.0f);
    EXPECT_EQ (processor.getSelectedMainTab(), 0);
    // Here the stored 12 reads as the highest sub-tab, 9, while the zoom above falls back to its
    // default.
    EXPECT_EQ (processor.getSelectedCurveSubTab(), 9);
    EXPECT_EQ (processor.getSelectedLocale(), "en-uk");
    // Reading corrects only the returned value; the file keeps 0.4 until a setter runs.
    EXPECT_EQ (storedValue (keys::uiZoomFactor), "0.4");

    processor.setUiZoomFactor (1.25f);
    EXPECT_EQ (processor.getUiZoomFactor(), 1.25f);
    // NaN compares false with everything, so a check written as "below the minimum or above the
    // maximum" would let it through.
    processor.setUiZoomFactor (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (processor.getUiZoomFactor(), 1.0f);

    processor.setSelectedMainTab (-1);
    // The setter limits before it stores, so the file gets 0 and not -1.
    EXPECT_EQ (storedValue (keys::selectedMainTab), "0");

    processor.setSelectedLocale ({});
    // An empty locale is stored as given; the getter puts the default in its place.
    EXPECT_EQ (storedValue (keys::selectedLocale), "");
    EXPECT_EQ (processor.getSelectedLocale(), "en-uk");
}

TEST (UserSettings, VortaneSubTabMigratesFromTheOldNumberingOnce)
{
    struct Case
    {
        const char* storedTab;
        const char* storedVersion; // nullptr: absent
        int expected;
        const char* tabAfter;
        const char* versionAfter;
    };

    // Without a version the tab counts from 1, so it is moved down by one, limited to 0 to 8, and
    // written back with version 1. Thus 3 becomes 2, 0 stays 0 instead of going to -1, and 12
    // becomes 11 and then 8.
    const Case cases[] = {
        { "3", nullptr, 2, "2", "1" },
        { "1", nullptr, 0, "0", "1" },
        { "0", nullptr, 0, "0", "1" },
        { "12", nullptr, 8, "8", "1" },
        { "12", "1", 8, "12", "1" }, // current numbering: clamped on reading, not rewritten
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.storedTab) + " version " + (c.storedVersion ? c.storedVersion : "none"));
        // Made inside the loop so each case starts without the file the previous one left.
        testsupport::ScopedUserDataFolder home;
        if (c.storedVersion != nullptr)
            writeSettingsFile ({ { "selectedVortaneSubTab", c.storedTab }, { "selectedVortaneSubTabVersion", c.storedVersion } });
        else
            writeSettingsFile ({ { "selectedVortaneSubTab", c.storedTab } });

        CorvaneAudioProcessor processor;
        EXPECT_EQ (processor.getSelectedVortaneSubTab(), c.expected);
        EXPECT_EQ (storedValue (keys::selectedVortaneSubTab), c.tabAfter);
        EXPECT_EQ (storedValue (keys::selectedVortaneSubTabVersion), c.versionAfter);
        // Read a second time to show that the shift is not applied again.
        EXPECT_EQ (processor.getSelectedVortaneSubTab(), c.expected);
    }
}

TEST (UserSettings, DeletedFolderFallsBackToTheDefaultAndKeepsTheKey)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    juce::File gone;
    {
        // The folder is removed at the end of this scope, after its path has been stored.
        testsupport::TempFolder folder;
        gone = folder.get();
        processor.setLastCurveDirectory (gone);
    }

    EXPECT_EQ (processor.getLastCurveDirectory(), getDefaultControlCurvePresetsDirectory());
    EXPECT_TRUE (getDefaultControlCurvePresetsDirectory().isDirectory());
    // The fallback is not written back, so the user's own path stays in the file.
    EXPECT_EQ (storedValue (keys::lastCurveDirectory), gone.getFullPathName());
}

TEST (UserSettings, EveryViewOfTheFileIsOneObjectSoNoSaveDropsAnotherUsersKeys)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    auto scanner = SharedPropertiesFile::openUserPaths();

    // With two separate objects, each save would write that object's own set of keys over the
    // other's.
    ASSERT_EQ (scanner->getUserSettings(), processor.getUiSettings().getUserFile());

    scanner->getUserSettings()->setValue ("presetLibraryRootDirectory", "/library");
    scanner->saveNow();
    // This save comes after the scanner's. A processor with its own older copy would drop the
    // library key here.
    processor.setSelectedMainTab (3);

    EXPECT_EQ (storedValue ("presetLibraryRootDirectory"), "/library");
    EXPECT_EQ (storedValue (keys::selectedMainTab), "3");
}

TEST (UserSettings, UnusableSettingsFolderIsReportedAndAllpassStillSwitches)
{
    testsupport::ScopedUserDataFolder home;
    // A plain file where the maker's folder should be: nothing below it can be created.
    ASSERT_TRUE (home.get().getChildFile ("TarnwickPlugins").replaceWithText ("x"));

    // Started before the processor exists, because the error is reported while it is being
    // constructed.
    testsupport::StderrCapture capture;
    CorvaneAudioProcessor processor;
    const auto log = juce::String (capture.finish());

    juce::StringArray errors;
    for (const auto& line : juce::StringArray::fromLines (log))
        if (line.contains ("ERROR"))
            errors.add (line);
    // Exactly one error: the failure is reported once, not again for each setting that is read.
    ASSERT_EQ (errors.size(), 1) << log;
    EXPECT_TRUE (errors[0].startsWith ("[Settings] ERROR: Failed to create settings directory: ")) << log;
    EXPECT_FALSE (processor.isAllpassEnabled());

    // The switch has to work although its setting cannot be written to disk.
    processor.setAllpassEnabled (true);
    EXPECT_TRUE (processor.isAllpassEnabled());
    EXPECT_EQ (processor.getSelectedLocale(), "en-uk");
}
} // namespace
