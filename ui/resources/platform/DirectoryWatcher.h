#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A small directory watcher over libfswatch, shaped like the classic listener-style watcher
// API: add a watch of a folder with a listener, start watching, and receive add, delete,
// modify and move actions per file. Each watch runs its own monitor thread; removing a watch
// (or destroying the watcher) stops and joins that thread, after which its listener is never
// called again. A monitor thread sees a stop request only when its wait for events ends, up
// to the monitor's latency later: requestStop lets an owner of several watchers have them all
// end in one such wait instead of one after another.
namespace dirwatch
{

/** Identifies a watch; negative values are errors. */
using WatchID = long;

enum class Action
{
    Add = 1,
    Delete = 2,
    Modified = 3,
    Moved = 4
};

/** The watch could not be added because the folder does not exist or is not a folder. */
constexpr WatchID errorFileNotFound = -1;
/** The monitor could not be created. */
constexpr WatchID errorUnspecified = -3;

/** Receives file actions. Called on the watch's monitor thread. */
class FileWatchListener
{
public:
    virtual ~FileWatchListener() = default;

    /** dir is the watched folder, filename the changed entry's name inside it. For a move
        into the folder filename is the new name; the old name is not known and stays empty. */
    virtual void handleFileAction (WatchID watchId, const std::string& dir, const std::string& filename,
                                   Action action, std::string oldFilename) = 0;
};

class FileWatcher
{
public:
    FileWatcher();

    /** Stops and joins every monitor thread, all of them in the same wait. */
    ~FileWatcher();

    /** Watches the folder (UTF-8 path). Returns the watch id, or a negative error. A watch
        added after watch() starts at once. The listener must outlive the watch. */
    WatchID addWatch (const std::string& directory, FileWatchListener* listener, bool recursive);

    /** Stops and joins the watch's monitor thread; unknown ids are ignored. */
    void removeWatch (WatchID watchId);

    /** Starts the monitor threads of all watches. */
    void watch();

    /** Asks every running monitor thread to end, without waiting for it; removing the watches
        or destroying the watcher still joins them. */
    void requestStop();

    FileWatcher (const FileWatcher&) = delete;
    FileWatcher& operator= (const FileWatcher&) = delete;

private:
    struct Watch;

    std::mutex lock;
    std::vector<std::unique_ptr<Watch>> watches;
    WatchID nextId = 1;
    bool watching = false;
};

} // namespace dirwatch
