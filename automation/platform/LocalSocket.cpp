/*
 * Wraps the system calls for a local stream socket that serves one user. On the server side claim
 * takes a lock file, then binds and listens, and release undoes both from what claim stored in
 * Listening. acceptSameUser and connectTo each compare the peer's user id with our own. The
 * sockets are non-blocking: receiveSome and sendSome report wouldBlock, and the caller then waits
 * in waitReadable or waitWritable, which a WakeSignal can cut short.
 */
#include "automation/platform/LocalSocket.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace localsocket
{
namespace
{
    // Reads errno, so it has to be called before another system call can overwrite it.
    std::string systemError (const char* what)
    {
        return std::string (what) + ": " + std::strerror (errno);
    }

    // The zero fill ends the copied path with a NUL, since maxPathBytes is one less than the array
    // holds.
    bool makeAddress (const std::string& path, sockaddr_un& address)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        // A NUL inside would name another file; a leading NUL the abstract namespace.
        if (path.empty() || path.size() > maxPathBytes() || path.find ('\0') != std::string::npos)
            return false;

        std::memcpy (address.sun_path, path.data(), path.size());
        return true;
    }

    using Clock = std::chrono::steady_clock;

    int remainingMs (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return left > 0 ? (int) left : 0;
    }

    // A negative timeout waits without limit. After a signal the wait resumes with the time still
    // left, not the full time. The wake descriptor is checked first, so a wake-up wins over a
    // ready socket. A hang-up or socket error counts as ready: the next read or write then reports
    // it.
    Wait waitFor (int fd, short events, int wakeFd, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);

        for (;;)
        {
            pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { fd, events, 0 } };
            const auto result = ::poll (fds, 2, timeoutMs < 0 ? -1 : remainingMs (deadline));

            if (result < 0)
            {
                if (errno == EINTR)
                    continue;
                return Wait::failed;
            }

            if (result == 0)
                return Wait::timedOut;

            if ((fds[0].revents & POLLIN) != 0)
                return Wait::woken;

            if (fds[1].revents != 0)
                return (fds[1].revents & POLLNVAL) != 0 ? Wait::failed : Wait::ready;
        }
    }

    // lstat looks at the path itself, so a symbolic link to one of our sockets does not count.
    bool isOurSocket (const std::string& path)
    {
        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 && S_ISSOCK (info.st_mode) && info.st_uid == ::geteuid();
    }

    enum class Bound { ok, inUse, unusable, failed };

    // Fills listening only on success; on failure it closes what it opened. inUse is kept apart
    // from failed because claim may then remove a stale socket and try again.
    Bound bindAndListen (const std::string& path, Listening& listening, std::string& error)
    {
        sockaddr_un address {};
        if (! makeAddress (path, address))
        {
            error = "socket path unusable or longer than " + std::to_string (maxPathBytes()) + " bytes: " + path;
            return Bound::unusable;
        }

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
        {
            error = systemError ("socket");
            return Bound::failed;
        }

        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            const auto inUse = errno == EADDRINUSE;
            error = systemError ("bind");
            ::close (fd);
            return inUse ? Bound::inUse : Bound::failed;
        }

        struct stat info {};
        // The folder already keeps others out; the mode says the same for the file itself.
        if (::chmod (path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::lstat (path.c_str(), &info) != 0
            || ::listen (fd, 16) != 0)
        {
            error = systemError ("listen");
            ::unlink (path.c_str());
            ::close (fd);
            return Bound::failed;
        }

        listening.fd = fd;
        // Device and inode identify this very file, so release can tell it from another one later
        // placed at the same path.
        listening.device = (unsigned long long) info.st_dev;
        listening.inode = (unsigned long long) info.st_ino;
        return Bound::ok;
    }
}

// An empty variable counts as unset. Trailing slashes are dropped: TMPDIR "/var/tmp//" and user id
// 1000 give "/var/tmp/corvane-1000". The user id keeps users apart in a shared temporary folder.
std::string defaultFolder()
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
        return std::string (runtime) + "/corvane";

    const char* temp = std::getenv ("TMPDIR");
    std::string base = (temp != nullptr && *temp != 0) ? temp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    return base + "/corvane-" + std::to_string ((unsigned long) ::geteuid());
}

// A folder that is already there gets the same checks as a new one, and its mode is not repaired:
// 0750 is refused because of the group bits. With lstat, a symbolic link fails as not being a
// folder. The parent must exist, as mkdir makes one level.
bool prepareFolder (const std::string& folder, std::string& error)
{
    if (::mkdir (folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    {
        error = systemError (("cannot create " + folder).c_str());
        return false;
    }

    struct stat info {};
    if (::lstat (folder.c_str(), &info) != 0)
    {
        error = systemError (("cannot read " + folder).c_str());
        return false;
    }

    if (! S_ISDIR (info.st_mode))
        error = folder + " is not a folder";
    else if (info.st_uid != ::geteuid())
        error = folder + " belongs to another user";
    else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        error = folder + " is open to other users";
    else
        return true;

    return false;
}

// One byte stays reserved for the closing NUL: 107 on Linux, where sun_path has 108.
std::size_t maxPathBytes()
{
    return sizeof (sockaddr_un::sun_path) - 1;
}

namespace
{
    std::string lockPathOf (const std::string& path) { return path + ".lock"; }

    enum class Locked { ok, held, failed };

    // A live server holds the lock beside its socket for as long as it serves, and the system
    // lets it go when the process ends: whether a socket is stale is known without connecting
    // to it (a connect would be a client waiting behind the server's idle one), and only one
    // of two claims of a stale socket can remove and bind it.
    Locked lockBeside (const std::string& path, int& lockFd, std::string& error)
    {
        const auto lockPath = lockPathOf (path);

        // Another round is needed when the file was removed or replaced between open and flock;
        // eight such rounds end in failure.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const int fd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
            if (fd < 0)
            {
                error = systemError (("cannot open " + lockPath).c_str());
                return Locked::failed;
            }

            int locked;
            do
                locked = ::flock (fd, LOCK_EX | LOCK_NB);
            while (locked != 0 && errno == EINTR);

            if (locked != 0)
            {
                const auto held = errno == EWOULDBLOCK;
                error = held ? "in use by a live server: " + path : systemError ("flock");
                ::close (fd);
                return held ? Locked::held : Locked::failed;
            }

            // The holder before us removes the file as it lets go: a lock on a removed file
            // locks nothing anyone else can open.
            struct stat opened {}, named {};
            if (::fstat (fd, &opened) == 0 && ::lstat (lockPath.c_str(), &named) == 0 && opened.st_dev == named.st_dev
                && opened.st_ino == named.st_ino)
            {
                lockFd = fd;
                return Locked::ok;
            }

            ::close (fd);
        }

        error = "lock beside the socket keeps changing: " + lockPath;
        return Locked::failed;
    }

    // The file is removed while the lock is still held. Closing first would let another claim lock
    // the file and then lose its name to our unlink, after which a third could create and lock a
    // new one.
    void unlockBeside (const std::string& path, int& lockFd)
    {
        if (lockFd < 0)
            return;

        ::unlink (lockPathOf (path).c_str());
        ::close (lockFd);
        lockFd = -1;
    }
}

// The lock comes before the first bind, so that removing a leftover socket does not hit one
// another claim has just bound. On success the lock stays held in listening until release; a
// failure to bind gives it up here. Both a live server and a foreign file at the path are reported
// as taken.
Claim claim (const std::string& path, Listening& listening, std::string& error)
{
    sockaddr_un address {};
    if (! makeAddress (path, address))
    {
        error = "socket path unusable or longer than " + std::to_string (maxPathBytes()) + " bytes: " + path;
        return Claim::unusable;
    }

    int lockFd = -1;
    switch (lockBeside (path, lockFd, error))
    {
        case Locked::ok: break;
        case Locked::held: return Claim::taken;
        case Locked::failed: return Claim::failed;
    }

    auto bound = bindAndListen (path, listening, error);

    // No server holds the lock: a socket of ours left here is a dead server's.
    if (bound == Bound::inUse && isOurSocket (path))
    {
        ::unlink (path.c_str());
        bound = bindAndListen (path, listening, error);
    }

    if (bound == Bound::ok)
    {
        listening.lockFd = lockFd;
        return Claim::claimed;
    }

    unlockBeside (path, lockFd);

    if (bound == Bound::inUse)
    {
        error = "in use: " + path + " (not a socket of ours)";
        return Claim::taken;
    }

    return bound == Bound::unusable ? Claim::unusable : Claim::failed;
}

// A second call does nothing, since the first one resets listening. The socket file goes only if
// it is still the one claim bound.
void release (const std::string& path, Listening& listening)
{
    if (listening.fd < 0)
        return;

    struct stat info {};
    if (::lstat (path.c_str(), &info) == 0 && S_ISSOCK (info.st_mode)
        && (unsigned long long) info.st_dev == listening.device && (unsigned long long) info.st_ino == listening.inode)
        ::unlink (path.c_str());

    ::close (listening.fd);
    // After the socket has gone, so that the next claim finds the path free.
    unlockBeside (path, listening.lockFd);
    listening = {};
}

// If no pipe can be made both ends are -1: wake and reset then do nothing, and poll ignores the
// descriptor, so waits end by time or socket alone.
WakeSignal::WakeSignal()
{
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        fds[0] = fds[1] = -1;
}

WakeSignal::~WakeSignal()
{
    closeDescriptor (fds[0]);
    closeDescriptor (fds[1]);
}

void WakeSignal::wake() noexcept
{
    const char byte = 1;
    if (fds[1] >= 0)
        [[maybe_unused]] auto written = ::write (fds[1], &byte, 1); // a full pipe is already awake
}

// Reads until the non-blocking pipe is empty, which clears several wakes at once. Waiting does not
// consume the byte, so without a reset later waits would also return woken.
void WakeSignal::reset() noexcept
{
    char buffer[64];
    while (fds[0] >= 0 && ::read (fds[0], buffer, sizeof (buffer)) > 0)
    {
    }
}

Wait waitReadable (int fd, int wakeFd, int timeoutMs) { return waitFor (fd, POLLIN, wakeFd, timeoutMs); }
Wait waitWritable (int fd, int wakeFd, int timeoutMs) { return waitFor (fd, POLLOUT, wakeFd, timeoutMs); }

// Returns a descriptor the caller must close, or -1. refused then tells a turned-away client from
// an accept that brought nobody. The flags go to accept4 because Linux does not carry them over
// from the listening socket.
int acceptSameUser (int listenFd, bool& refused)
{
    refused = false;

    int fd;
    do
        fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return -1;

    ucred peer {};
    socklen_t size = sizeof (peer);
    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof (peer)
        || peer.uid != ::geteuid())
    {
        ::close (fd);
        refused = true;
        return -1;
    }

    return fd;
}

// For a size above 0, a result of 0 means the other side has closed its end; an open but empty
// socket gives wouldBlock instead.
long receiveSome (int fd, void* buffer, std::size_t size)
{
    for (;;)
    {
        const auto got = ::recv (fd, buffer, size, MSG_DONTWAIT);
        if (got >= 0)
            return (long) got;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? wouldBlock : failure;
    }
}

// May take fewer bytes than asked, so the caller continues from the returned count. Without
// MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default end the process.
long sendSome (int fd, const void* data, std::size_t size)
{
    for (;;)
    {
        const auto sent = ::send (fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return (long) sent;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? wouldBlock : failure;
    }
}

// Returns a connected descriptor the caller must close, or -1 with error set. A timeout of 0 or
// less allows one attempt. The limit governs the retries below; a missing socket fails at once.
int connectTo (const std::string& path, int timeoutMs, std::string& error)
{
    sockaddr_un address {};
    if (! makeAddress (path, address))
    {
        errno = ENAMETOOLONG;
        error = "socket path unusable: " + path;
        return -1;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);

    for (;;)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
        {
            error = systemError ("socket");
            return -1;
        }

        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            // The same check the server makes of its clients: with the shared /tmp fallback a
            // socket at our path may be another user's, who would read every request.
            ucred peer {};
            socklen_t size = sizeof (peer);
            if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof (peer)
                && peer.uid == ::geteuid())
                return fd;

            ::close (fd);
            errno = EPERM;
            error = "the socket at " + path + " belongs to another user";
            return -1;
        }

        // Kept because close may overwrite errno; it decides on the retry and is put back for
        // systemError below.
        const int reason = errno;
        ::close (fd);

        // A full backlog answers EAGAIN at once: the server lives but is busy; try again.
        if ((reason == EAGAIN || reason == EINTR) && remainingMs (deadline) > 0)
        {
            // The next round makes a new socket. With 20 ms allowed and at least 5 ms of sleep
            // between them, at most five attempts fit.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            continue;
        }

        errno = reason;
        error = systemError (("cannot connect to " + path).c_str());
        return -1;
    }
}

// Accepts -1, so that WakeSignal can close a pair that was never opened.
void closeDescriptor (int fd) noexcept
{
    if (fd >= 0)
        ::close (fd);
}
}
