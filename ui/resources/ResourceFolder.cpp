/*
 * Finds the folder of resource files by walking upwards from the running module and remembers the
 * result in a text file. locateResourcesDirectory asks that cache first, walks only when it yields
 * nothing, and rewrites it after a successful walk. A cached path must pass the same candidate
 * list as a fresh search, so changing the list in walkUpwards affects both.
 */
#include "ui/resources/ResourceFolder.h"

#include "common/Log.h"
#include "common/ProductFolders.h"

namespace
{
    // Visits each level of the walk from startFolder upwards, stopping below the root.
    // The visitor returns true to end the walk.
    template <typename Visitor>
    void walkUpwards (juce::File folder, Visitor&& visit)
    {
        while (folder != juce::File() && folder.isDirectory())
        {
            const auto parent = folder.getParentDirectory();
            // The root is its own parent, so the walk ends before trying candidates there.
            if (parent == folder)
                return;

            // Order is preference: at one level the first match wins, and a nearer level wins over
            // a higher one.
            const juce::File candidates[] = {
                folder.getChildFile ("Resources"),
                folder.getChildFile ("corvane").getChildFile ("Resources"),
                folder.getChildFile ("internal").getChildFile ("corvane").getChildFile ("Resources"),
            };

            for (const auto& candidate : candidates)
                if (visit (candidate))
                    return;

            folder = parent;
        }
    }
} // namespace

juce::File getRunningModuleFile()
{
    // For a plug-in this is the plug-in's own binary, not the host's.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool isValidResourcesDirectory (const juce::File& folder)
{
    // The name alone is not enough, since the walk may pass unrelated "Resources" folders.
    return folder.isDirectory()
        && folder.getChildFile ("tokens.yaml").existsAsFile()
        && folder.getChildFile ("components.yaml").existsAsFile();
}

juce::File findResourcesDirectory (const juce::File& startFolder)
{
    juce::File found;

    walkUpwards (startFolder, [&found] (const juce::File& candidate)
    {
        if (! isValidResourcesDirectory (candidate))
            return false;

        found = candidate;
        return true;
    });

    return found;
}

bool isResourcesDirectoryCandidate (const juce::File& path, const juce::File& moduleFile)
{
    // juce::File compares case-sensitively where the file system does (Linux).
    bool matched = false;

    walkUpwards (moduleFile.getParentDirectory(), [&] (const juce::File& candidate)
    {
        // The walk ends on the first match, so no later candidate can overwrite a true.
        matched = (candidate == path);
        return matched;
    });

    return matched;
}

juce::File getResourcesPathCacheFile()
{
    return getProductSystemDirectory().getChildFile ("resources_path_cache.txt");
}

juce::File readResourcesPathCache (const juce::File& moduleFile)
{
    const auto cacheFile = getResourcesPathCacheFile();

    if (! cacheFile.existsAsFile())
        return {};

    const auto text = cacheFile.loadFileAsString().trim();
    if (text.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (text))
    {
        const juce::File cached (text);
        // Also refuses a valid folder that this module's walk would not visit, for example after
        // the module has moved.
        if (isValidResourcesDirectory (cached) && isResourcesDirectoryCandidate (cached, moduleFile))
            return cached;
    }

    // The entry is unusable, so it is removed and the next successful walk writes a new one.
    cacheFile.deleteFile();
    return {};
}

void writeResourcesPathCache (const juce::String& path)
{
    const auto cacheFile = getResourcesPathCacheFile();
    cacheFile.getParentDirectory().createDirectory();
    // Written as UTF-8 without a byte order mark. The result is not checked: after a failed write
    // the folder can still be found by walking.
    cacheFile.replaceWithText (path, false, false, "\r\n");
}

juce::File locateResourcesDirectory (const juce::File& moduleFile)
{
    const auto cached = readResourcesPathCache (moduleFile);
    if (cached != juce::File() && cached.exists())
        return cached;

    const auto found = findResourcesDirectory (moduleFile.getParentDirectory());
    if (found != juce::File())
    {
        writeResourcesPathCache (found.getFullPathName());
        return found;
    }

    // Callers recognise failure by comparing the result with an empty juce::File.
    logError ("no resource directory found from " + moduleFile.getFullPathName(), "Resources");
    return {};
}
