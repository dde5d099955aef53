#include "ui/resources/platform/DirectoryWatcher.h"

#include <libfswatch/c++/event.hpp>
#include <libfswatch/c++/monitor.hpp>
#include <libfswatch/c++/monitor_factory.hpp>

#include <algorithm>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace dirwatch
{
namespace
{
    // How long the monitor waits for events before it looks at a stop request, and so how
    // often its thread wakes while nothing changes. Every instance watches for as long as it
    // lives, editor open or not: long enough to cost next to nothing then, short enough that
    // removing a watch holds its caller up little.
    constexpr double monitorLatencySeconds = 0.1;

    bool isDirectory (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    bool hasFlag (const std::vector<fsw_event_flag>& flags, fsw_event_flag wanted)
    {
        return std::find (flags.begin(), flags.end(), wanted) != flags.end();
    }

    // One action per event. A move into the folder also carries Created, a move out Removed.
    // Events that are only reads (open, access, close without write) carry none of these
    // flags and are dropped, so loading a watched file is not a change.
    bool toAction (const std::vector<fsw_event_flag>& flags, Action& action)
    {
        if (hasFlag (flags, MovedTo))
            action = Action::Moved;
        else if (hasFlag (flags, MovedFrom) || hasFlag (flags, Removed))
            action = Action::Delete;
        else if (hasFlag (flags, Created))
            action = Action::Add;
        else if (hasFlag (flags, Updated) || hasFlag (flags, AttributeModified))
            action = Action::Modified;
        else
            return false;
        return true;
    }
} // namespace

struct FileWatcher::Watch
{
    WatchID id = 0;
    std::string directory;
    FileWatchListener* listener = nullptr;
    std::unique_ptr<fsw::monitor> monitor;
    std::thread thread;
    std::promise<void> ended;
    bool started = false;

    void start()
    {
        if (started)
            return;

        started = true;
        thread = std::thread ([this]
        {
            try
            {
                monitor->start();
            }
            catch (...)
            {
                // A monitor that cannot run leaves the watch inert.
            }
            ended.set_value();
        });
    }

    void requestStop()
    {
        if (started)
            monitor->stop();
    }

    void stop()
    {
        if (! started)
            return;

        // A stop request made before the thread has entered the monitor's run loop is not
        // remembered by the monitor, so it is repeated until the thread has ended.
        auto finished = ended.get_future();
        do
        {
            monitor->stop();
        } while (finished.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready);

        thread.join();
        started = false;
    }

    static void onEvents (const std::vector<fsw::event>& events, void* context)
    {
        auto& watch = *static_cast<Watch*> (context);
        const auto& dir = watch.directory;

        for (const auto& event : events)
        {
            const auto path = event.get_path();

            // Only entries inside the folder; events about the folder itself are dropped.
            if (path.size() <= dir.size() + 1 || path.compare (0, dir.size(), dir) != 0
                || path[dir.size()] != '/')
                continue;

            Action action;
            if (! toAction (event.get_flags(), action))
                continue;

            watch.listener->handleFileAction (watch.id, dir, path.substr (dir.size() + 1), action, {});
        }
    }
};

FileWatcher::FileWatcher() = default;

FileWatcher::~FileWatcher()
{
    std::vector<std::unique_ptr<Watch>> toStop;
    {
        std::lock_guard<std::mutex> guard (lock);
        toStop.swap (watches);
    }

    for (auto& watch : toStop)
        watch->requestStop();
    for (auto& watch : toStop)
        watch->stop();
}

WatchID FileWatcher::addWatch (const std::string& directory, FileWatchListener* listener, bool recursive)
{
    auto dir = directory;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    if (listener == nullptr || ! isDirectory (dir))
        return errorFileNotFound;

    auto watch = std::make_unique<Watch>();
    watch->directory = dir;
    watch->listener = listener;

    try
    {
        watch->monitor.reset (fsw::monitor_factory::create_monitor (system_default_monitor_type,
                                                                   { dir }, &Watch::onEvents,
                                                                   watch.get()));
        if (watch->monitor == nullptr)
            return errorUnspecified;

        watch->monitor->set_latency (monitorLatencySeconds);
        watch->monitor->set_recursive (recursive);
    }
    catch (...)
    {
        return errorUnspecified;
    }

    std::lock_guard<std::mutex> guard (lock);
    watch->id = nextId++;
    const auto id = watch->id;

    if (watching)
        watch->start();

    watches.push_back (std::move (watch));
    return id;
}

void FileWatcher::removeWatch (WatchID watchId)
{
    std::unique_ptr<Watch> removed;
    {
        std::lock_guard<std::mutex> guard (lock);
        auto it = std::find_if (watches.begin(), watches.end(),
                                [watchId] (const auto& w) { return w->id == watchId; });
        if (it == watches.end())
            return;

        removed = std::move (*it);
        watches.erase (it);
    }

    removed->stop();
}

void FileWatcher::watch()
{
    std::lock_guard<std::mutex> guard (lock);
    watching = true;

    for (auto& w : watches)
        w->start();
}

void FileWatcher::requestStop()
{
    std::lock_guard<std::mutex> guard (lock);

    for (auto& w : watches)
        w->requestStop();
}

} // namespace dirwatch
