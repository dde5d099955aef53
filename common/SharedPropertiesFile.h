#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** One in-memory view of a per-user properties file, shared by everyone in the process who
    opens the same file, so that a save through one user never drops keys written through
    another. A per-machine file of the same name is read as the fallback for keys the user
    file lacks; it is never written.

    Any thread: opening is guarded here, and the properties guard their values with their own
    lock. */
class SharedPropertiesFile
{
public:
    /** The view of "CorvaneUserPaths.settings" in the product's System folder. */
    static std::shared_ptr<SharedPropertiesFile> openUserPaths();

    /** The view of the user file the options name (options.folderName a full path), with
        its per-machine fallback in fallbackFolder. Everyone asking for the same user file gets
        the same object while any of them holds it. */
    static std::shared_ptr<SharedPropertiesFile> open (const juce::PropertiesFile::Options& userOptions,
                                                       const juce::File& fallbackFolder);

    ~SharedPropertiesFile();

    /** The user file's properties, opened on first use. */
    juce::PropertiesFile* getUserSettings();

    /** Writes the whole user file now; false when that failed. */
    bool saveNow();

    /** Writes the user file only when something changed since the last save. */
    bool saveIfNeeded();

    /** Where the user file lives, whether or not it exists yet. */
    juce::File getUserFile() const;

private:
    SharedPropertiesFile (const juce::PropertiesFile::Options& userOptions, const juce::File& fallbackFolder);

    juce::PropertiesFile::Options userOptions;
    juce::PropertiesFile::Options fallbackOptions;
    juce::CriticalSection openLock;
    std::unique_ptr<juce::PropertiesFile> fallback;
    std::unique_ptr<juce::PropertiesFile> user;
};
