#pragma once

#include "common/SharedPropertiesFile.h"
#include "persistence/PresetFile.h"

#include <functional>
#include <memory>
#include <vector>

/** One preset file found by a scan, with the metadata read from it. */
struct PresetFileEntry
{
    juce::File file;
    PresetMetadata metadata; // name never empty after a scan unless the file name is
};

/** The user's preset library: where it is, the preset files below its preset folder sorted
    by name, and filtered views of them. Message thread only; takes no lock. */
class PresetDirectory
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The preset folder or the library root was set. */
        virtual void presetFolderChanged() = 0;
        /** The list was scanned again. */
        virtual void presetListChanged() = 0;
    };

    /** Scans at once, so a new instance already holds the list. */
    PresetDirectory();
    ~PresetDirectory();

    /** A listener is registered at most once; removal is safe during a notification. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const std::vector<PresetFileEntry>& getPresets() const noexcept { return presets; }

    /** Entries whose lower-cased name contains the lower-cased search text and that carry
        every required tag (directly, or through one of the texts `expand` gives for it). */
    std::vector<PresetFileEntry> getFilteredPresets (const juce::String& searchText,
                                                     const juce::StringArray& requiredTags,
                                                     const std::function<juce::StringArray (const juce::String&)>& expand) const;

    /** The folder to scan. Moves a folder stored under the old key to the current key. */
    juce::File getPresetFolder();
    juce::File getLibraryRoot();

    /** Neither creates the folder; both rescan, then tell the listeners the folder changed. */
    void setPresetFolder (const juce::File& folder);
    void setLibraryRoot (const juce::File& folder);

    void rescan();
    /** A fresh, sorted scan of the preset folder, not stored. */
    std::vector<PresetFileEntry> scanPresets();

    /** This instance's view of the user settings file, shared with the processor's settings
        so that neither save drops the other's keys. */
    SharedPropertiesFile& getUserPaths();

    static juce::File getDefaultPresetFolder();

    /** The preset order: names folded (Latin accents to base letters, combining marks
        dropped), compared case-blind in ASCII, then case-sensitively. */
    static bool comesBefore (const juce::String& a, const juce::String& b);

    /** Deepest folder level a scan descends to below the preset folder. */
    static constexpr int maxScanDepth = 32;

private:
    juce::PropertiesFile* userFile();
    void saveUserFile();
    template <typename Call>
    void notify (Call call);

    std::vector<Listener*> listeners;
    std::vector<PresetFileEntry> presets;
    std::shared_ptr<SharedPropertiesFile> userPaths;
};

/** The entries, in order, that PresetDirectory::getFilteredPresets would keep of a list. */
std::vector<PresetFileEntry> filterPresetEntries (const std::vector<PresetFileEntry>& entries,
                                                  const juce::String& searchText, const juce::StringArray& requiredTags,
                                                  const std::function<juce::StringArray (const juce::String&)>& expand);

/** The name with the preset order's folding applied (no lower-casing). */
std::u32string foldPresetName (const juce::String& name);
