/*
 * Checks the list of presets found below a folder: its order, the files it admits, its filters,
 * and the settings that remember the chosen folder. Most tests fill a temporary user data folder
 * with presets and settings first and construct the PresetDirectory afterwards, since it then
 * picks both up without a further rescan. Tests that change the folder read the settings file back
 * to see which keys were stored or dropped. Listeners that record their calls show what is
 * announced and in which order.
 */
#include "persistence/PresetDirectory.h"

#include "common/ProductFolders.h"
#include "BarePresetFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace
{
using testsupport::ScopedUserDataFolder;
using testsupport::TempFolder;

using barepresetfile::writePreset;

// Has to match the path used by the code under test. Otherwise prepared keys go unnoticed and
// readSettings finds no file.
juce::File settingsFile (const ScopedUserDataFolder& home)
{
    return home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings");
}

// Writes the layout of a juce::PropertiesFile: a PROPERTIES root with one VALUE element for each
// key. The file is replaced as a whole, so keys not in the map are gone afterwards. A failed
// ASSERT leaves this function but not the calling test, which runs on.
void writeSettings (const ScopedUserDataFolder& home, const std::map<juce::String, juce::String>& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (const auto& [key, value] : values)
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    ASSERT_TRUE (settingsFile (home).getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (settingsFile (home)));
}

// A missing or unreadable file gives an empty map. count() then answers 0 for a key, while at()
// throws.
std::map<juce::String, juce::String> readSettings (const ScopedUserDataFolder& home)
{
    std::map<juce::String, juce::String> values;
    if (auto xml = juce::parseXML (settingsFile (home)))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values[e->getStringAttribute ("name")] = e->getStringAttribute ("val");
    return values;
}

// Joins the names in list order, so one string comparison checks content, order and number of
// entries together.
juce::String names (const std::vector<PresetFileEntry>& entries)
{
    juce::StringArray result;
    for (const auto& e : entries)
        result.add (e.metadata.name);
    return result.joinIntoString ("|");
}

juce::String joined (const juce::StringArray& list) { return list.joinIntoString ("|"); }

// Keeps the calls in the order they arrive, so that "list|folder" also proves which came first.
struct RecordingListener : PresetDirectory::Listener
{
    juce::StringArray heard;
    void presetFolderChanged() override { heard.add ("folder"); }
    void presetListChanged() override { heard.add ("list"); }
};
} // namespace

TEST (PresetOrder, FoldsAccentsAndSortsCaseBlindThenUpperFirst)
{
    // Names are folded and compared without regard to case first; if that leaves a tie, as with
    // "Alpha" and "alpha", upper case wins. Accented letters are spelled as UTF-8 escapes. A
    // literal is split where a letter from a to f follows, because "\xa1c" would be read as a
    // single escape.
    struct Case
    {
        const char* first;
        const char* second;
    };

    // Each pair in the preset order; the reverse must not hold.
    const Case cases[] = {
        { "Alpha", "alpha" },
        { "alpha", "beta" },
        { "beta", "\xc3\x89mile" },             // É folds to E
        { "\xc3\x89mile", "Emily" },            // folded "Emile" < "Emily"
        { "Ab", "\xc3\xa1" "c" },               // á folds to a
        { "\xc5\x81odz", "Lodzz" },             // Ł (U+0141) folds to L
        { "\xc3\x98", "\xc3\x97" },             // Ø (U+00D8) folds to O; × (U+00D7) stays, above it
        { "O", "\xc3\x97" },
        { "e\xcc\x81t", "ez" },                 // the combining acute is dropped: "et" < "ez"
        { "[", "Z" },                           // Z is compared as z, above the bracket
        { "abc", "abcd" },                      // a prefix comes first
    };

    for (const auto& c : cases)
    {
        // CharPointer_UTF8 is needed because the plain const char* constructor of juce::String
        // expects ASCII.
        const juce::String a (juce::CharPointer_UTF8 (c.first)), b (juce::CharPointer_UTF8 (c.second));
        SCOPED_TRACE (a + " / " + b);
        EXPECT_TRUE (PresetDirectory::comesBefore (a, b));
        EXPECT_FALSE (PresetDirectory::comesBefore (b, a));
    }

    // The input is Þ, ß, ÷, ÿ and ſ. The four letters each become one base letter, T, s, y and l,
    // while the division sign stays although it lies among the accented letters. T keeps its upper
    // case, so folding alone does not make names case-blind.
    EXPECT_EQ (foldPresetName (juce::String (juce::CharPointer_UTF8 ("\xc3\x9e\xc3\x9f\xc3\xb7\xc3\xbf\xc5\xbf"))),
               std::u32string (U"Ts\u00F7yl"));
}

TEST (PresetDirectory, FreshSystemCreatesTheDefaultFolderAndListsNothing)
{
    ScopedUserDataFolder home;
    ASSERT_FALSE (PresetDirectory::getDefaultPresetFolder().exists());

    PresetDirectory directory;
    EXPECT_TRUE (directory.getPresets().empty());
    // The default folder is created when it is missing, in contrast to a stored folder that has
    // gone.
    EXPECT_TRUE (PresetDirectory::getDefaultPresetFolder().isDirectory());
    EXPECT_EQ (directory.getPresetFolder(), getDefaultPluginPresetsDirectory());
    EXPECT_EQ (directory.getLibraryRoot(), getDefaultPresetsDirectory());
}

TEST (PresetDirectory, ScanListsPresetFilesBelowTheFolderInPresetOrder)
{
    ScopedUserDataFolder home;
    const auto folder = PresetDirectory::getDefaultPresetFolder();
    // The names are chosen so that neither file names nor paths give the expected order.
    // Subfolders are searched, hidden files count, and the extension matches in upper case too.
    writePreset (folder.getChildFile ("b.cvp"), "beta");
    writePreset (folder.getChildFile ("a.cvp"), "alpha");
    writePreset (folder.getChildFile ("Sub/Deeper/x.cvp"), "Alpha");
    writePreset (folder.getChildFile ("UPPER.CVP"), juce::String (juce::CharPointer_UTF8 ("\xc3\x89mile")));
    writePreset (folder.getChildFile (".hidden.cvp"), "hidden");
    // With an empty stored name the entry is listed under its file name without the extension.
    writePreset (folder.getChildFile ("Unnamed Pad.cvp"), "");
    writePreset (folder.getChildFile ("wrong-extension.cvx"), "never");
    // The extension alone is not enough: a file without preset content and a folder named like a
    // preset are both left out.
    ASSERT_TRUE (folder.getChildFile ("fake.cvp").replaceWithText ("not a preset at all"));
    ASSERT_TRUE (folder.getChildFile ("Folder.cvp").createDirectory());

    PresetDirectory directory;
    EXPECT_EQ (names (directory.getPresets()),
               juce::String (juce::CharPointer_UTF8 ("Alpha|alpha|beta|\xc3\x89mile|hidden|Unnamed Pad")));
    // "Alpha" from the deepest folder precedes "alpha" from a.cvp, because the list is sorted
    // across folders and upper case goes first.
    EXPECT_EQ (directory.getPresets().front().file, folder.getChildFile ("Sub/Deeper/x.cvp"));
}

TEST (PresetDirectory, ScanSurvivesALinkCycleAndReadsLinkedFoldersOnce)
{
    ScopedUserDataFolder home;
    const auto folder = PresetDirectory::getDefaultPresetFolder();
    writePreset (folder.getChildFile ("Inner/one.cvp"), "one");
    // The link leads from inside the folder back to its top. Following it without a check would
    // descend through Inner/back-to-top/Inner and so on, listing "one" again at each level.
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(),
                          folder.getChildFile ("Inner/back-to-top").getFullPathName().toRawUTF8()), 0);

    // A link to a folder elsewhere is followed, so the preset in it belongs to the list.
    TempFolder outside;
    writePreset (outside["two.cvp"], "two");
    ASSERT_EQ (::symlink (outside.get().getFullPathName().toRawUTF8(),
                          folder.getChildFile ("linked").getFullPathName().toRawUTF8()), 0);

    PresetDirectory directory;
    EXPECT_EQ (names (directory.getPresets()), "one|two");
}

TEST (PresetDirectory, AStoredFolderThatIsGoneFallsBackAndIsNeverCreated)
{
    ScopedUserDataFolder home;
    TempFolder elsewhere;
    const auto gone = elsewhere["gone/Plugin Presets"];
    // Both keys lead to places that do not exist, as when a drive is not mounted. The default
    // folder is used instead, but the stored paths are not overwritten with it.
    writeSettings (home, { { "presetLibraryRootDirectory", elsewhere["gone"].getFullPathName() },
                           { "lastPresetDirectory", gone.getFullPathName() } });

    PresetDirectory directory;
    EXPECT_EQ (directory.getPresetFolder(), PresetDirectory::getDefaultPresetFolder());
    EXPECT_FALSE (elsewhere["gone"].exists());
    EXPECT_EQ (readSettings (home).at ("lastPresetDirectory"), gone.getFullPathName()); // left as stored

    // An existing root whose preset folder is missing: the scan leaves it missing.
    ASSERT_TRUE (elsewhere["root"].createDirectory());
    directory.setLibraryRoot (elsewhere["root"]);
    EXPECT_EQ (directory.getPresetFolder(), elsewhere["root/Plugin Presets"]);
    EXPECT_TRUE (directory.getPresets().empty());
    EXPECT_FALSE (elsewhere["root/Plugin Presets"].exists());
}

TEST (PresetDirectory, SettingTheLibraryRootRewritesTheKeysAndNotifiesListThenFolder)
{
    ScopedUserDataFolder home;
    TempFolder library;
    writePreset (library["Plugin Presets/p.cvp"], "Warm pad");
    // Both folder keys are present beforehand so that their removal can be seen. Once a root is
    // stored, the preset folder is derived from it as its "Plugin Presets" child.
    writeSettings (home, { { "lastPresetDirectory", library.get().getFullPathName() },
                           { "presetBrowser.directory", library.get().getFullPathName() } });

    PresetDirectory directory;
    RecordingListener first, second;
    directory.addListener (&first);
    directory.addListener (&second);
    directory.addListener (&first); // once only

    directory.setLibraryRoot (library.get());

    const auto stored = readSettings (home);
    EXPECT_EQ (stored.count ("presetLibraryRootDirectory"), 1u);
    EXPECT_EQ (stored.at ("presetLibraryRootDirectory"), library.get().getFullPathName());
    EXPECT_EQ (stored.count ("lastPresetDirectory"), 0u);
    EXPECT_EQ (stored.count ("presetBrowser.directory"), 0u);
    EXPECT_EQ (directory.getPresetFolder(), library["Plugin Presets"]);
    EXPECT_EQ (directory.getLibraryRoot(), library.get());
    // The new folder has already been scanned when setLibraryRoot returns; no rescan is needed.
    EXPECT_EQ (names (directory.getPresets()), "Warm pad");
    // If the second registration counted, this listener would have recorded each call twice.
    EXPECT_EQ (joined (first.heard), "list|folder");
    EXPECT_EQ (joined (second.heard), "list|folder");

    // Choosing a preset folder directly drops the root again.
    directory.setPresetFolder (library["Plugin Presets"]);
    // Read again from disk, since the map above is a copy of the earlier contents. The root key
    // and lastPresetDirectory replace each other: setting either one removes the other.
    const auto after = readSettings (home);
    EXPECT_EQ (after.count ("presetLibraryRootDirectory"), 0u);
    EXPECT_EQ (after.at ("lastPresetDirectory"), library["Plugin Presets"].getFullPathName());
    EXPECT_EQ (directory.getLibraryRoot(), library.get()); // the folder is named "Plugin Presets"
}

TEST (PresetDirectory, TheOldKeyIsMigratedWhenRead)
{
    ScopedUserDataFolder home;
    TempFolder presets;
    writeSettings (home, { { "presetBrowser.directory", presets.get().getFullPathName() } });

    PresetDirectory directory;
    // The old key names the preset folder itself, so no "Plugin Presets" is appended as it would
    // be for a library root.
    EXPECT_EQ (directory.getPresetFolder(), presets.get());

    const auto stored = readSettings (home);
    EXPECT_EQ (stored.count ("presetBrowser.directory"), 0u);
    EXPECT_EQ (stored.at ("lastPresetDirectory"), presets.get().getFullPathName());
}

TEST (PresetDirectory, LibraryRootIsTheParentOfAPluginPresetsFolderOnly)
{
    struct Case
    {
        const char* folderName;
        bool parentIsRoot;
    };
    // The folder name is compared without regard to case. Any other name says nothing about a
    // surrounding library, so "My Presets" gets the default root although the folder itself is in
    // use.
    const Case cases[] = { { "plugin presets", true }, { "Plugin Presets", true }, { "My Presets", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folderName);
        // Both folders are made anew for each case, so no settings carry over from the one before.
        ScopedUserDataFolder home;
        TempFolder library;
        ASSERT_TRUE (library[c.folderName].createDirectory());
        writeSettings (home, { { "lastPresetDirectory", library[c.folderName].getFullPathName() } });

        PresetDirectory directory;
        EXPECT_EQ (directory.getLibraryRoot(), c.parentIsRoot ? library.get() : getDefaultPresetsDirectory());
    }
}

TEST (PresetDirectory, ListenersRemovedOrAddedDuringANotification)
{
    ScopedUserDataFolder home;
    PresetDirectory directory;

    // Changes the listener list from inside a callback. A listener removed this way must not be
    // called any more in the running round, and one added must wait for the next. The three
    // pointers have to be set before the first rescan.
    struct Remover : PresetDirectory::Listener
    {
        PresetDirectory* owner = nullptr;
        PresetDirectory::Listener* victim = nullptr;
        PresetDirectory::Listener* newcomer = nullptr;
        void presetFolderChanged() override {}
        void presetListChanged() override
        {
            owner->removeListener (victim);
            owner->addListener (newcomer);
        }
    };

    RecordingListener victim, newcomer;
    Remover remover;
    remover.owner = &directory;
    remover.victim = &victim;
    remover.newcomer = &newcomer;
    // Added before the victim, so that it runs while the victim's call is still due. In the
    // opposite order the victim would already have been notified.
    directory.addListener (&remover);
    directory.addListener (&victim);

    directory.rescan();
    EXPECT_TRUE (victim.heard.isEmpty());
    EXPECT_TRUE (newcomer.heard.isEmpty());

    // The remover acts again, now with a victim that is no longer registered and a newcomer that
    // already is. Neither does harm, and the newcomer hears the change once. A rescan announces
    // the list but not the folder.
    directory.rescan();
    EXPECT_EQ (joined (newcomer.heard), "list");
}

TEST (PresetDirectory, FiltersByTextAndTags)
{
    ScopedUserDataFolder home;
    const auto folder = PresetDirectory::getDefaultPresetFolder();
    writePreset (folder.getChildFile ("a.cvp"), "Warm pad", { "bass" });
    writePreset (folder.getChildFile ("b.cvp"), "Lead", { "Lead", "bright" });
    PresetDirectory directory;

    // Expansion turns a chosen tag into the tags it also stands for, here "Low" into "bass"; other
    // tags gain nothing.
    const std::function<juce::StringArray (const juce::String&)> lowIsBass = [] (const juce::String& tag)
    { return tag == "Low" ? juce::StringArray ({ "bass" }) : juce::StringArray(); };
    // An empty function means no expansion. Both variables have the same std::function type, so
    // that the conditional operator below can choose between them.
    const std::function<juce::StringArray (const juce::String&)> noExpansion;

    struct Case
    {
        const char* text;
        juce::StringArray tags;
        bool expand;
        juce::StringArray expected;
    };
    // The text may match any part of a name, and case is ignored for text and tags alike. All
    // chosen tags must be met: "Bass" and "Lead" each match one preset, but none has both. Empty
    // text and no tags let everything through, still in preset order.
    const Case cases[] = {
        { "", {}, false, { "Lead", "Warm pad" } },
        { "PAD", {}, false, { "Warm pad" } },
        { "", { "Bass" }, false, { "Warm pad" } },
        { "", { "Low" }, false, {} },
        { "", { "Low" }, true, { "Warm pad" } },
        { "", { "Bass", "Lead" }, true, {} },
        { "ea", { "BRIGHT" }, false, { "Lead" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " | " + c.tags.joinIntoString (","));
        EXPECT_EQ (names (directory.getFilteredPresets (c.text, c.tags, c.expand ? lowIsBass : noExpansion)), joined (c.expected));
    }
}
