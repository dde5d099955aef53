#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

#include "ui/resources/FileWatcher.h"

/** Reloads the interface when resource files change: watches the resource folder and its
    "locales" and "icons" sub-folders (each non-recursively; the sub-folders only when they
    exist when watching starts) and folds a burst of changes into one call of the reload
    callback, once the debounce interval has passed without further changes. Deleting a file
    alone triggers nothing. Message thread only. */
class HotReloadManager : private juce::Timer
{
public:
    HotReloadManager (const juce::File& resourcesFolder, int debounceMilliseconds);
    ~HotReloadManager() override;

    void setReloadCallback (std::function<void()> callback);

    /** Starts the watchers; does nothing while watching. */
    void startWatching();

    /** Stops the timer and the watchers; a pending reload is dropped. */
    void stopWatching();

    bool isWatching() const noexcept { return watching; }

private:
    void timerCallback() override;
    void noteChange();

    juce::File folder;
    std::function<void()> reloadCallback;
    std::unique_ptr<FileWatcher> folderWatcher;
    std::unique_ptr<FileWatcher> localesWatcher;
    std::unique_ptr<FileWatcher> iconsWatcher;
    bool watching = false;
    int debounceMs;
    bool reloadPending = false;
    double lastChangeMs = 0.0;
};
