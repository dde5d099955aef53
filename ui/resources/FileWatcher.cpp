/*
 * Passes file events from the watching thread to a callback on the message thread. The listener
 * filters each event and posts it; a shared stop flag is tested both before posting and before
 * running, so stopping also silences messages already queued.
 */
#include "ui/resources/FileWatcher.h"

#include <juce_events/juce_events.h>

FileWatcher::Listener::Listener (std::string filter, std::function<void()> onChange,
                                 std::shared_ptr<std::atomic<bool>> stopped)
    : fileNameFilter (std::move (filter)), callback (std::move (onChange)), stopFlag (std::move (stopped))
{
}

void FileWatcher::Listener::handleFileAction (dirwatch::WatchID, const std::string&, const std::string& filename,
                                              dirwatch::Action action, std::string)
{
    // The watcher's thread: only the filter and the atomic flag are read here.
    if (stopFlag->load())
        return;

    if (! fileNameFilter.empty() && filename != fileNameFilter)
        return;

    if (action == dirwatch::Action::Delete)
        return;

    // Captures copies rather than the listener, which may be destroyed before the message runs.
    juce::MessageManager::callAsync ([onChange = callback, stopped = stopFlag]
    {
        if (! stopped->load() && onChange)
            onChange();
    });
}

FileWatcher::FileWatcher (const juce::File& path, std::function<void()> onChange)
    : stopFlag (std::make_shared<std::atomic<bool>> (false))
{
    const bool isFolder = path.isDirectory();
    // An empty filter accepts every name in the folder.
    listener = std::make_unique<Listener> (isFolder ? std::string() : path.getFileName().toStdString(),
                                           std::move (onChange), stopFlag);
    watcher = std::make_unique<dirwatch::FileWatcher>();

    const auto folder = isFolder ? path : path.getParentDirectory();
    watchId = watcher->addWatch (folder.getFullPathName().toStdString(), listener.get(), false);
    if (watchId >= 0)
        watcher->watch();
}

void FileWatcher::beginStopping()
{
    stopFlag->store (true);
    watcher->requestStop();
}

FileWatcher::~FileWatcher()
{
    stopFlag->store (true);

    if (watchId >= 0)
        watcher->removeWatch (watchId);

    // The watcher goes first because it was given a bare pointer to the listener.
    watcher.reset();
    listener.reset();
}
