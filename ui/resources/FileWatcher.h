#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/resources/platform/DirectoryWatcher.h"

/** Watches one folder, or one file through its folder, non-recursively, and runs the change
    callback on the message thread for every file added, modified or moved in (deletes are
    ignored). Events arrive on the watcher's own thread and are posted; once the watcher is
    destroyed, messages still queued do nothing. A path that cannot be watched leaves the
    watcher inert, silently. Create and destroy on the message thread. */
class FileWatcher
{
public:
    FileWatcher (const juce::File& path, std::function<void()> onChange);

    /** Stops and joins the watching thread. */
    ~FileWatcher();

    /** Drops every change from now on and asks the watching thread to end, without waiting
        for it (the destructor does), so that several watchers end in the same wait. */
    void beginStopping();

    /** True when the watch was set up. */
    bool isWatching() const noexcept { return watchId >= 0; }

    FileWatcher (const FileWatcher&) = delete;
    FileWatcher& operator= (const FileWatcher&) = delete;

private:
    class Listener : public dirwatch::FileWatchListener
    {
    public:
        Listener (std::string filter, std::function<void()> onChange, std::shared_ptr<std::atomic<bool>> stopped);

        void handleFileAction (dirwatch::WatchID, const std::string& dir, const std::string& filename,
                               dirwatch::Action action, std::string oldFilename) override;

    private:
        const std::string fileNameFilter;
        const std::function<void()> callback;
        const std::shared_ptr<std::atomic<bool>> stopFlag;
    };

    std::shared_ptr<std::atomic<bool>> stopFlag;
    std::unique_ptr<dirwatch::FileWatcher> watcher;
    std::unique_ptr<Listener> listener;
    dirwatch::WatchID watchId = dirwatch::errorFileNotFound;
};
