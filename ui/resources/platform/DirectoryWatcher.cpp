#include "ui/resources/platform/DirectoryWatcher.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dirwatch
{
namespace
{
    // Reads (open, access, close without write) are not asked for, so loading a watched file
    // is not a change.
    constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB
                                       | IN_MOVED_FROM | IN_MOVED_TO;

    bool isDirectory (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    // One action per event. A move into the folder is a move, a move out a deletion.
    bool toAction (uint32_t mask, Action& action)
    {
        if ((mask & IN_MOVED_TO) != 0)
            action = Action::Moved;
        else if ((mask & (IN_MOVED_FROM | IN_DELETE)) != 0)
            action = Action::Delete;
        else if ((mask & IN_CREATE) != 0)
            action = Action::Add;
        else if ((mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) != 0)
            action = Action::Modified;
        else
            return false;
        return true;
    }

    void closeIfOpen (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
} // namespace

struct FileWatcher::Watch
{
    WatchID id = 0;
    std::string directory;
    FileWatchListener* listener = nullptr;
    int inotifyFd = -1;
    int stopFd = -1;
    std::thread thread;

    ~Watch()
    {
        stop();
        closeIfOpen (inotifyFd);
        closeIfOpen (stopFd);
    }

    bool open()
    {
        inotifyFd = ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
        stopFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        return inotifyFd >= 0 && stopFd >= 0 && ::inotify_add_watch (inotifyFd, directory.c_str(), watchedEvents) >= 0;
    }

    void start()
    {
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        if (! thread.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (stopFd, &one, sizeof (one));
        thread.join();
    }

    void run()
    {
        pollfd fds[2] = { { inotifyFd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        alignas (inotify_event) char buffer[4096];

        for (;;)
        {
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if ((fds[1].revents & POLLIN) != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            const auto length = ::read (inotifyFd, buffer, sizeof (buffer));
            if (length <= 0)
                continue;

            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                offset += (ssize_t) (sizeof (inotify_event) + event->len);

                // Events about the folder itself carry no name and are dropped.
                Action action;
                if (event->len == 0 || event->name[0] == '\0' || ! toAction (event->mask, action))
                    continue;

                listener->handleFileAction (id, directory, std::string (event->name), action, {});
            }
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

    toStop.clear();
}

WatchID FileWatcher::addWatch (const std::string& directory, FileWatchListener* listener)
{
    auto dir = directory;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    if (listener == nullptr || ! isDirectory (dir))
        return errorFileNotFound;

    auto watch = std::make_unique<Watch>();
    watch->directory = dir;
    watch->listener = listener;
    if (! watch->open())
        return errorUnspecified;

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

    removed.reset();
}

void FileWatcher::watch()
{
    std::lock_guard<std::mutex> guard (lock);
    watching = true;

    for (auto& w : watches)
        w->start();
}

} // namespace dirwatch
