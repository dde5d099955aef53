/*
 * Finds the user's preset folder through the settings file, scans it for presets and keeps the
 * sorted result for filtering. A scan first picks the folder, then walks it for matching file
 * names, and only then opens the candidates to check their identifier and read their metadata.
 * Setting a folder stores it before rescanning, because the scan takes its folder from the
 * settings. The kept list changes only in rescan, which replaces it before telling the listeners.
 * The settings file is opened on first use, which the constructor's own scan already brings about.
 */
#include "persistence/PresetDirectory.h"

#include "common/ProductFolders.h"
#include "common/UserSettingsKeys.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace
{
const juce::Identifier libraryRootKey { "presetLibraryRootDirectory" };
const juce::Identifier oldPresetFolderKey { "presetBrowser.directory" };
const auto& presetFolderKey = settingskeys::lastPresetDirectory;
constexpr const char* presetFolderName = "Plugin Presets";

// U+00C0..U+00FF; '*' and '/' mark the two code points that stay as they are.
constexpr const char latin1Fold[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
// U+0100..U+017F.
constexpr const char latinExtendedFold[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIdIiJjKkkLlLlLlLlLlNnNnNnnEeOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzl";
// Both tables are indexed by code point minus the start of their range, so they need exactly 64
// and 128 entries, plus the closing NUL that sizeof counts. For U+00E9 the index is 0xE9 - 0xC0 =
// 41, which holds 'e'. A character lost in editing would shift the entries behind it.
static_assert (sizeof (latin1Fold) == 65 && sizeof (latinExtendedFold) == 129);

bool isCombiningMark (juce::juce_wchar c) noexcept
{
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::u32string asciiLower (std::u32string text)
{
    for (auto& c : text)
        if (c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
    return text;
}

// A missing settings file reads like a missing key, so callers only have to handle the empty text.
juce::String readKey (juce::PropertiesFile* file, const juce::Identifier& key)
{
    return file != nullptr ? file->getValue (key) : juce::String();
}

bool namesExistingFolder (const juce::String& path)
{
    // The absolute path test comes first because juce::File expects one; a relative path in the
    // settings counts as no folder.
    return juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

/** Every ".cvp" file below the folder, in any letter case, hidden ones too. Links are
    followed, but a folder already visited (by its real path) is not entered again. */
void collectPresetCandidates (const std::filesystem::path& folder, int depth,
                              std::set<std::filesystem::path>& visited, std::vector<juce::File>& found)
{
    std::error_code error;
    // The real path is the same whichever link led here, so a link back to a parent ends the walk
    // instead of looping. A folder that cannot be resolved is left out without stopping the rest
    // of the scan.
    const auto real = std::filesystem::canonical (folder, error);
    if (error || ! visited.insert (real).second)
        return;

    std::filesystem::directory_iterator it (folder, std::filesystem::directory_options::skip_permission_denied, error);
    if (error)
        return;

    // The listing is finished before a subfolder is entered. If reading breaks off with an error,
    // the children found so far are still used.
    std::vector<std::filesystem::path> children;
    for (; it != std::filesystem::directory_iterator(); it.increment (error))
    {
        if (error)
            break;
        children.push_back (it->path());
    }

    for (const auto& child : children)
    {
        std::error_code statError;
        const auto status = std::filesystem::status (child, statError); // follows links
        if (statError)
            continue;

        if (std::filesystem::is_directory (status))
        {
            // The preset folder itself is depth 0, so a folder at level 32 still gives its files,
            // but its subfolders are not entered.
            if (depth < PresetDirectory::maxScanDepth)
                collectPresetCandidates (child, depth + 1, visited, found);
        }
        else if (std::filesystem::is_regular_file (status))
        {
            const juce::File file (juce::String (juce::CharPointer_UTF8 (child.string().c_str())));
            // Only the name is tested here; scanPresets checks the content. Files are not compared
            // by real path, so two links to one preset give two entries.
            if (file.getFileName().endsWithIgnoreCase (presetfile::extension))
                found.push_back (file);
        }
    }
}
} // namespace

// Adds at most one code point for each one read, so the reserved length is enough. Both ways of
// storing an accent come out alike: "e" followed by U+0301 gives "e", and so does the single code
// point U+00E9.
std::u32string foldPresetName (const juce::String& name)
{
    std::u32string folded;
    folded.reserve ((size_t) name.length());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= 0xC0 && c <= 0xFF)
        {
            const auto mapped = latin1Fold[c - 0xC0];
            folded.push_back (mapped == '*' || mapped == '/' ? (char32_t) c : (char32_t) mapped);
        }
        else if (c >= 0x100 && c <= 0x17F)
            folded.push_back ((char32_t) latinExtendedFold[c - 0x100]);
        else if (! isCombiningMark (c))
            folded.push_back ((char32_t) c);
    }

    return folded;
}

// For "bass" and "Bass" the lower-cased texts are equal, so the folded ones decide and "Bass"
// comes first, as 'B' (66) is below 'b' (98). Names that differ only in folded accents are equal
// here: neither comes before the other.
bool PresetDirectory::comesBefore (const juce::String& a, const juce::String& b)
{
    const auto foldedA = foldPresetName (a);
    const auto foldedB = foldPresetName (b);
    const auto lowerA = asciiLower (foldedA);
    const auto lowerB = asciiLower (foldedB);

    if (lowerA != lowerB)
        return lowerA < lowerB;
    return foldedA < foldedB;
}

//==============================================================================
PresetDirectory::PresetDirectory()
{
    // No listener can be registered yet, so an owner has to pick up this first list itself.
    rescan();
}

PresetDirectory::~PresetDirectory()
{
    if (userPaths != nullptr)
        userPaths->saveIfNeeded();
}

void PresetDirectory::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void PresetDirectory::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// Walks a copy because a callback may add or remove listeners and so change the member vector
// under the loop. The lookup just before each call keeps a listener that an earlier callback
// removed, and perhaps destroyed, from being called.
template <typename Call>
void PresetDirectory::notify (Call call)
{
    // Those added during the round wait for the next; those removed are skipped.
    const auto round = listeners;
    for (auto* listener : round)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}

SharedPropertiesFile& PresetDirectory::getUserPaths()
{
    if (userPaths == nullptr)
        userPaths = SharedPropertiesFile::openUserPaths();
    return *userPaths;
}

juce::PropertiesFile* PresetDirectory::userFile()
{
    return getUserPaths().getUserSettings();
}

void PresetDirectory::saveUserFile()
{
    getUserPaths().saveIfNeeded();
}

juce::File PresetDirectory::getDefaultPresetFolder()
{
    return getDefaultPluginPresetsDirectory();
}

// The library root wins over the current folder key, and that one over the old key. A root
// "/Music" gives "/Music/Plugin Presets", even if that subfolder does not exist. A stored folder
// that is gone gives the default but stays in the settings, so it is used again once it is back.
juce::File PresetDirectory::getPresetFolder()
{
    auto* file = userFile();

    const auto root = readKey (file, libraryRootKey);
    if (root.isNotEmpty() && namesExistingFolder (root))
        return juce::File (root).getChildFile (presetFolderName);

    auto path = readKey (file, presetFolderKey);
    if (path.isEmpty())
        path = readKey (file, oldPresetFolderKey);

    if (path.isEmpty() || ! namesExistingFolder (path))
        return getDefaultPresetFolder();

    // Reached only with a folder that exists, so an old entry for an absent folder is not moved.
    // Both key changes go out in one save.
    if (file != nullptr && ! file->containsKey (presetFolderKey.toString()))
    {
        file->setValue (presetFolderKey, path);
        file->removeValue (oldPresetFolderKey);
        saveUserFile();
    }

    return juce::File (path);
}

// Follows the same order of keys as getPresetFolder but changes no setting. A preset folder
// "/Music/Plugin Presets" gives "/Music"; a folder of another name gives no hint of a root, so the
// default is returned.
juce::File PresetDirectory::getLibraryRoot()
{
    auto* file = userFile();

    const auto root = readKey (file, libraryRootKey);
    if (root.isNotEmpty() && namesExistingFolder (root))
        return juce::File (root);

    auto path = readKey (file, presetFolderKey);
    if (path.isEmpty())
        path = readKey (file, oldPresetFolderKey);

    if (path.isNotEmpty() && namesExistingFolder (path)
        && juce::File (path).getFileName().equalsIgnoreCase (presetFolderName))
        return juce::File (path).getParentDirectory();

    return getDefaultPresetsDirectory();
}

void PresetDirectory::setPresetFolder (const juce::File& folder)
{
    if (auto* file = userFile())
    {
        // A root left in place would still win in getPresetFolder and hide the new folder.
        file->removeValue (libraryRootKey);
        file->setValue (presetFolderKey, folder.getFullPathName());
        file->removeValue (oldPresetFolderKey);
        saveUserFile();
    }

    // The rescan sends presetListChanged first, so the list is already up to date when
    // presetFolderChanged arrives. Both are sent even without a settings file to write to.
    rescan();
    notify ([] (Listener& l) { l.presetFolderChanged(); });
}

void PresetDirectory::setLibraryRoot (const juce::File& folder)
{
    if (auto* file = userFile())
    {
        file->setValue (libraryRootKey, folder.getFullPathName());
        // With these keys gone, a root that does not exist leads getPresetFolder to the default
        // folder, not back to the previous one.
        file->removeValue (presetFolderKey);
        file->removeValue (oldPresetFolderKey);
        saveUserFile();
    }

    rescan();
    notify ([] (Listener& l) { l.presetFolderChanged(); });
}

void PresetDirectory::rescan()
{
    presets = scanPresets();
    notify ([] (Listener& l) { l.presetListChanged(); });
}

std::vector<PresetFileEntry> PresetDirectory::scanPresets()
{
    const auto folder = getPresetFolder();
    std::vector<PresetFileEntry> result;

    if (! folder.isDirectory())
    {
        // Only the product's own folder is made here; a folder named in the settings file
        // that has gone stays gone.
        if (folder == getDefaultPresetFolder())
            folder.createDirectory();
        return result;
    }

    std::vector<juce::File> candidates;
    std::set<std::filesystem::path> visited;
    collectPresetCandidates (std::filesystem::path (folder.getFullPathName().toStdString()), 0, visited, candidates);

    for (const auto& file : candidates)
    {
        if (! isPresetFile (file))
            continue;

        PresetFileEntry entry { file, readPresetMetadata (file) };
        // The list is sorted and searched by this name, so a preset without one takes its file's.
        if (entry.metadata.name.isEmpty())
            entry.metadata.name = file.getFileNameWithoutExtension();
        result.push_back (std::move (entry));
    }

    // Stable, so presets whose names compare equal keep the order in which the walk found them.
    std::stable_sort (result.begin(), result.end(), [] (const PresetFileEntry& a, const PresetFileEntry& b)
                      { return comesBefore (a.metadata.name, b.metadata.name); });
    return result;
}

std::vector<PresetFileEntry> PresetDirectory::getFilteredPresets (
    const juce::String& searchText, const juce::StringArray& requiredTags,
    const std::function<juce::StringArray (const juce::String&)>& expand) const
{
    return filterPresetEntries (presets, searchText, requiredTags, expand);
}

// Empty search text and an empty tag list each let every entry through. The result holds copies,
// so it stays valid after the next scan.
std::vector<PresetFileEntry> filterPresetEntries (const std::vector<PresetFileEntry>& entries,
                                                  const juce::String& searchText, const juce::StringArray& requiredTags,
                                                  const std::function<juce::StringArray (const juce::String&)>& expand)
{
    const auto needle = searchText.toLowerCase();
    std::vector<PresetFileEntry> result;

    for (const auto& entry : entries)
    {
        if (needle.isNotEmpty() && ! entry.metadata.name.toLowerCase().contains (needle))
            continue;

        const auto& tags = entry.metadata.tags;
        const bool hasAllTags = std::all_of (requiredTags.begin(), requiredTags.end(), [&] (const juce::String& required)
        {
            if (tags.contains (required, true))
                return true;
            if (! expand)
                return false;
            // Asked only when the entry lacks the required tag itself; one matching alternative is
            // enough. If "bass" is required and expand gives "sub", an entry tagged "Sub" is kept,
            // since letter case is ignored.
            for (const auto& alternative : expand (required))
                if (tags.contains (alternative, true))
                    return true;
            return false;
        });

        if (hasAllTags)
            result.push_back (entry);
    }

    return result;
}
