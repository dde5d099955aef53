/*
 * Shares one settings view per properties file path within the process. Opening looks the path up
 * in a registry and returns the live view or makes a new one. The view creates its user file and
 * its fallback only when the settings are first requested, and the fallback answers for keys the
 * user file lacks. Both save calls go through that same request, so they can trigger the creation
 * too.
 */
#include "common/SharedPropertiesFile.h"

#include "common/ProductFolders.h"
#include "common/UserSettingsKeys.h"

#include <map>
#include <mutex>

namespace
{
juce::PropertiesFile::Options userPathsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = settingskeys::fileName;
    o.filenameSuffix = settingskeys::fileSuffix;
    // A full path: on Linux a relative folder would land directly under the home folder.
    o.folderName = getProductSystemDirectory().getFullPathName();
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    // Each change restarts a three-second timer, so a burst of changes ends in one write; the
    // explicit save calls do not wait for it.
    o.millisecondsBeforeSaving = 3000;
    o.ignoreCaseOfKeyNames = false;
    o.commonToAllUsers = false;
    o.doNotSave = false;
    o.processLock = nullptr;
    return o;
}

std::mutex registryMutex;

// Weak pointers let a view die with its last holder; the registry alone never keeps one alive.
std::map<juce::String, std::weak_ptr<SharedPropertiesFile>>& registry()
{
    static std::map<juce::String, std::weak_ptr<SharedPropertiesFile>> views;
    return views;
}
} // namespace

std::shared_ptr<SharedPropertiesFile> SharedPropertiesFile::openUserPaths()
{
    return open (userPathsOptions(),
                 juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                     .getChildFile (productfolders::systemFolderRelativePath));
}

std::shared_ptr<SharedPropertiesFile> SharedPropertiesFile::open (const juce::PropertiesFile::Options& options,
                                                                  const juce::File& fallbackFolder)
{
    // Options that resolve to the same file share a view, and the first caller's options and
    // fallback folder stay in force while it lives.
    const auto key = options.getDefaultFile().getFullPathName();

    // Held from lookup to insertion, so two threads opening the same path cannot each make a view.
    std::lock_guard<std::mutex> guard (registryMutex);
    auto& views = registry();

    if (auto existing = views[key].lock())
        return existing;

    std::shared_ptr<SharedPropertiesFile> view (new SharedPropertiesFile (options, fallbackFolder));
    views[key] = view;

    // Forget views nobody holds any more.
    for (auto it = views.begin(); it != views.end();)
        it = it->second.expired() ? views.erase (it) : std::next (it);

    return view;
}

SharedPropertiesFile::SharedPropertiesFile (const juce::PropertiesFile::Options& options,
                                            const juce::File& fallbackFolder)
    : userOptions (options), fallbackOptions (options)
{
    fallbackOptions.commonToAllUsers = true;
    fallbackOptions.folderName = fallbackFolder.getFullPathName();
    // The fallback is only read from; nothing is written back to the shared folder.
    fallbackOptions.doNotSave = true;
}

SharedPropertiesFile::~SharedPropertiesFile()
{
    // The user file saves itself when destroyed if anything is unsaved; it must go before
    // the fallback it points to.
    user.reset();
    fallback.reset();
}

juce::PropertiesFile* SharedPropertiesFile::getUserSettings()
{
    // Two threads asking first still create one pair. The returned pointer belongs to this view,
    // so callers must keep the view alive while using it.
    const juce::ScopedLock sl (openLock);

    if (user == nullptr)
    {
        fallback = std::make_unique<juce::PropertiesFile> (fallbackOptions);
        user = std::make_unique<juce::PropertiesFile> (userOptions);
        user->setFallbackPropertySet (fallback.get());
    }

    return user.get();
}

bool SharedPropertiesFile::saveNow()
{
    if (auto* file = getUserSettings())
        return file->save();

    return false;
}

// Also true when there was nothing to write, whereas saveNow writes even without changes.
bool SharedPropertiesFile::saveIfNeeded()
{
    if (auto* file = getUserSettings())
        return file->saveIfNeeded();

    return false;
}

// Works the path out from the options, without opening either file.
juce::File SharedPropertiesFile::getUserFile() const
{
    return userOptions.getDefaultFile();
}
