/*
 * Keeps the tag store in step with the preset files by comparing what a file holds now with what
 * it held at the last scan, and applying only the difference. A rescan of the directory starts
 * this through the listener. Moving or removing a preset changes the store and the remembered scan
 * together, so that the next comparison starts from the right place. Loading and saving go through
 * a temporary model, and getEntries puts the store's tags on copies of the scanned entries.
 */
#include "persistence/PresetLibrary.h"

#include "persistence/PresetBrowserData.h"

namespace
{
std::string nameKeyOf (const PresetFileEntry& entry)
{
    return entry.file.getFileNameWithoutExtension().toStdString();
}
} // namespace

PresetLibrary::PresetLibrary (std::string folder)
    : ownModel (std::make_unique<PresetBrowserModel>()), model (*ownModel), dataFolder (std::move (folder))
{
    // Registered before anyone else, so the store has followed a scan before the views hear of it.
    directory.addListener (this);
    // The directory scanned in its own constructor, before this object was listening, so that
    // first list is taken over by hand.
    syncWithScan();
}

// The model is held by reference and must outlive this object. Tags it already holds stay, and the
// first sync adds those of the files.
PresetLibrary::PresetLibrary (PresetBrowserModel& externalModel, std::string folder)
    : model (externalModel), dataFolder (std::move (folder))
{
    directory.addListener (this);
    syncWithScan();
}

PresetLibrary::~PresetLibrary()
{
    directory.removeListener (this);
}

// Spellings with the same normalised form become one tag, and a tag that normalises to nothing is
// dropped.
std::set<std::string> PresetLibrary::fileTagsOf (const PresetFileEntry& entry)
{
    std::set<std::string> tags;
    for (const auto& tag : entry.metadata.tags)
        if (auto normalised = normaliseTag (tag.toStdString()); ! normalised.empty())
            tags.insert (std::move (normalised));
    return tags;
}

// With {bass} at the last scan, {lead} in the file now and {bass, warm} in the store, the result
// is {lead, warm}. A tag removed from the store while the file keeps it is in both file sets, so
// it does not come back. A preset without an earlier set gets the union.
void PresetLibrary::syncWithScan()
{
    auto tags = model.getPresetTagMap();
    std::map<std::string, std::set<std::string>> scanned;

    for (const auto& entry : directory.getPresets())
    {
        const auto key = keyOf (entry.file);
        auto fileTags = fileTagsOf (entry);
        auto& own = tags[key];

        if (const auto before = scannedTags.find (key); before != scannedTags.end())
        {
            // Only what the file itself changed: a tag the store gained or lost meanwhile stays so.
            for (const auto& tag : before->second)
                if (fileTags.count (tag) == 0)
                    own.erase (tag);
            for (const auto& tag : fileTags)
                if (before->second.count (tag) == 0)
                    own.insert (tag);
        }
        else
        {
            own.insert (fileTags.begin(), fileTags.end());
        }

        scanned[key] = std::move (fileTags);
    }

    // Only keys of the last scan can be erased, so entries under other ids stay. After a change of
    // folder this drops the presets that are no longer scanned.
    for (const auto& [key, fileTags] : scannedTags)
        if (scanned.count (key) == 0)
            tags.erase (key);

    scannedTags = std::move (scanned);
    model.setPresetTags (tags);
}

// Must run before the next scan, which would erase the entry of the vanished path and with it the
// tags given only in the store. Tags already under the new key are joined, not replaced.
void PresetLibrary::movePreset (const juce::File& from, const juce::File& to)
{
    const auto oldKey = keyOf (from), newKey = keyOf (to);
    if (oldKey == newKey)
        return;

    // The file is the same file: what the last scan saw of it holds under its new name.
    if (const auto it = scannedTags.find (oldKey); it != scannedTags.end())
    {
        // Without this set under the new key, the next scan would take the preset for a new one
        // and bring back file tags that were removed from the store.
        auto seen = std::move (it->second);
        scannedTags.erase (it);
        scannedTags[newKey] = std::move (seen);
    }

    const auto tags = model.getPresetTags (oldKey);
    model.removePreset (oldKey);
    for (const auto& tag : tags)
        model.addTag (newKey, tag);
}

void PresetLibrary::removePreset (const juce::File& file)
{
    // If the file is still there at the next scan, it counts as new and its own tags are added
    // again.
    scannedTags.erase (keyOf (file));
    model.removePreset (keyOf (file));
}

std::vector<PresetFileEntry> PresetLibrary::getEntries() const
{
    auto entries = directory.getPresets();

    for (auto& entry : entries)
    {
        const auto stored = model.getPresetTags (keyOf (entry.file));
        juce::StringArray tags;

        // This pass keeps the file's order and spelling but leaves out tags the store no longer
        // holds; the next one adds what only the store has.
        for (const auto& tag : entry.metadata.tags)
            if (stored.count (normaliseTag (tag.toStdString())) > 0 && ! tags.contains (tag, true))
                tags.add (tag);
        for (const auto& tag : stored)
            if (const auto text = juce::String::fromUTF8 (tag.c_str()); ! tags.contains (text, true))
                tags.add (text);

        entry.metadata.tags = tags;
    }

    return entries;
}

bool PresetLibrary::loadBrowserFiles()
{
    if (! juce::File (juce::String::fromUTF8 (dataFolder.c_str())).isDirectory())
        return false;

    PresetBrowserModel files;
    const bool loaded = loadBrowserData (dataFolder, files);
    const auto& written = files.getPresetTagMap();

    const auto tagsUnder = [&written] (const std::string& key) -> const std::set<std::string>*
    {
        const auto it = written.find (key);
        // An entry without tags counts as absent, so an empty full-path entry lets the tags under
        // the name apply.
        return it != written.end() && ! it->second.empty() ? &it->second : nullptr;
    };

    TagSetMap tags;
    std::set<std::string> presetKeys;

    for (const auto& entry : directory.getPresets())
    {
        const auto key = keyOf (entry.file);
        const auto name = nameKeyOf (entry);
        presetKeys.insert (key);
        presetKeys.insert (name);

        auto& own = tags[key];
        if (const auto* stored = tagsUnder (key))
            own = *stored;
        else if (const auto* byName = tagsUnder (name))
            own = *byName;

        // The file's tags join what was loaded, so one missing from the data folder comes back
        // while the file still holds it.
        if (const auto it = scannedTags.find (key); it != scannedTags.end())
            own.insert (it->second.begin(), it->second.end());
    }

    // Keys that name no preset of the folder (a client's own ids) come back as they were.
    for (const auto& [key, stored] : written)
        if (presetKeys.count (key) == 0)
            tags[key].insert (stored.begin(), stored.end());

    // Tags and synonyms are both in place before the first notification, so no listener meets a
    // mix of new and old.
    model.setPresetTags (tags);
    model.setSynonyms (files.getSynonyms());
    model.notifySynonymsChanged ({});
    model.notifyPresetTagsChanged ({});
    return loaded;
}

bool PresetLibrary::saveBrowserFiles() const
{
    TagSetMap tags;

    for (const auto& [key, own] : model.getPresetTagMap())
    {
        if (own.empty())
            continue;

        // Joined, not assigned, because the key may be a name that an earlier preset in this loop
        // has already filled.
        tags[key].insert (own.begin(), own.end());

        // Readers of the folder that know a preset only by its name find it under that too.
        const auto path = juce::String::fromUTF8 (key.c_str());
        // "A/Lead.cvp" and "B/Lead.cvp" share the name "Lead", which gets the tags of both; their
        // full-path entries stay separate and win on loading.
        if (juce::File::isAbsolutePath (path))
            if (const juce::File file (path); file.hasFileExtension (presetfile::extension) && file.existsAsFile())
                tags[file.getFileNameWithoutExtension().toStdString()].insert (own.begin(), own.end());
    }

    // A separate model takes the extra name entries, so they do not enter the live store.
    PresetBrowserModel files;
    files.setPresetTags (tags);
    files.setSynonyms (model.getSynonyms());
    return saveBrowserData (dataFolder, files);
}
