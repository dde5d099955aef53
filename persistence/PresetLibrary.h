#pragma once

#include "persistence/PresetBrowserModel.h"
#include "persistence/PresetDirectory.h"

#include <map>
#include <memory>
#include <set>
#include <string>

/** The preset library of one editor: the one scanner of the preset folder, the one tag store
    and the browser's data folder with its tag and synonym files. The "Presets" tab, the
    audition manager and the pipe's preset tools are all handed this object, so a change made
    by one is what the others read next; nobody else keeps a scanner or a copy of the store.

    In the store a preset file is one entry, under its full path. The scans keep it in step
    with the files: a preset that left the folder loses its entry, and a tag that a file gained
    or lost since the last scan is added or removed; tags given through the store itself stay.
    Message thread only. */
class PresetLibrary : private PresetDirectory::Listener
{
public:
    /** Over a tag store of its own, on the browser's data folder (not read until asked). */
    explicit PresetLibrary (std::string dataFolder);
    /** Over a tag store that someone else keeps (a browser tab without an editor). */
    PresetLibrary (PresetBrowserModel& model, std::string dataFolder);
    ~PresetLibrary() override;

    PresetDirectory& getDirectory() noexcept { return directory; }
    PresetBrowserModel& getModel() noexcept { return model; }

    /** The folder of "tags.yaml" and "synonyms.yaml"; the pipe's storage tools may replace
        the text. */
    std::string& getDataFolder() noexcept { return dataFolder; }

    /** The store's key of a preset file. */
    static std::string keyOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    /** Replaces the store by the data folder's files and the scanned presets' own tags, then
        notifies once. A preset's entry in "tags.yaml" is its full path, or, when that is
        absent, its name. False (store unchanged) when the folder does not exist, false too
        when a file was missing or broken (the store then holds what could be read). */
    bool loadBrowserFiles();

    /** Writes both files, each crash-safe. A preset of the folder goes under its full path
        and under its name (the file's name without extension), with the same tags; other
        keys as they are. */
    bool saveBrowserFiles() const;

    /** A preset file was renamed or moved: its tags go with it. */
    void movePreset (const juce::File& from, const juce::File& to);
    /** A preset file was deleted: its entry goes. */
    void removePreset (const juce::File& file);

    /** Brings the store in step with the last scan, without notifying. */
    void syncWithScan();

    /** The scanned presets, in the scan's order, each showing the tags the store holds for it
        (in its file's spelling where the file has the tag). */
    std::vector<PresetFileEntry> getEntries() const;

private:
    void presetFolderChanged() override {}
    void presetListChanged() override { syncWithScan(); }

    /** The normalised tags of a scanned preset's file. */
    static std::set<std::string> fileTagsOf (const PresetFileEntry& entry);

    std::unique_ptr<PresetBrowserModel> ownModel;
    PresetBrowserModel& model;
    std::string dataFolder;
    PresetDirectory directory;
    /** Per scanned preset's key, the tags its file held at the last scan. */
    std::map<std::string, std::set<std::string>> scannedTags;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
