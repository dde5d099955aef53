#pragma once

#include <cstddef>
#include <string>

/** The system calls behind the automation socket: a per-user folder, a listening Unix-domain
    socket that only this user can reach, and waits that a wake descriptor ends early. Plain
    POSIX, so the command-line client links it without the framework. Any thread; each object
    is used by one thread at a time except WakeSignal::wake. */
namespace localsocket
{
    /** $XDG_RUNTIME_DIR/corvane when that variable is set, else ${TMPDIR:-/tmp}/corvane-<uid>. */
    std::string defaultFolder();

    /** Creates the folder (0700) when it is missing. True only for a real folder (not a link)
        owned by this user that neither group nor others can reach; else false with the reason. */
    bool prepareFolder (const std::string& folder, std::string& error);

    /** The longest socket path, in bytes, that fits sockaddr_un. */
    std::size_t maxPathBytes();

    enum class Claim
    {
        claimed,
        taken,    // a live server answers on the path, or something else occupies it
        unusable, // the path cannot name a socket (too long for sockaddr_un)
        failed    // anything else; worth trying again later
    };

    struct Listening
    {
        int fd = -1;
        unsigned long long device = 0, inode = 0; // of the socket file we bound
        int lockFd = -1;                          // the lock held beside it, "<path>.lock"
    };

    /** Takes the lock beside the path ("<path>.lock"), then binds and listens on the path,
        mode 0600. A lock held by another means a live server: taken. A socket of ours left
        on the path without its lock is a dead server's: it is removed and bound again; the
        path is never connected to. Another file on the path: taken. */
    Claim claim (const std::string& path, Listening& listening, std::string& error);

    /** Closes the socket and removes the path while it is still the file we bound; then
        removes and lets go of the lock. */
    void release (const std::string& path, Listening& listening);

    /** A descriptor that becomes readable, and stays so, once wake was called. */
    class WakeSignal
    {
    public:
        WakeSignal();
        ~WakeSignal();
        WakeSignal (const WakeSignal&) = delete;
        WakeSignal& operator= (const WakeSignal&) = delete;

        bool isValid() const noexcept { return fds[0] >= 0; }
        int fd() const noexcept { return fds[0]; }
        /** Async-signal-safe and callable from any thread. */
        void wake() noexcept;
        /** Makes the descriptor quiet again. */
        void reset() noexcept;

    private:
        int fds[2] = { -1, -1 };
    };

    enum class Wait
    {
        ready,
        woken,
        timedOut,
        failed
    };

    /** Waits until fd can be read (or written), the wake descriptor is readable, or the time
        (negative: none) has passed. A wake wins over a ready descriptor. */
    Wait waitReadable (int fd, int wakeFd, int timeoutMs);
    Wait waitWritable (int fd, int wakeFd, int timeoutMs);

    /** Accepts one waiting connection, non-blocking. Returns its descriptor, or -1 when there
        was none or it was refused: a peer whose credentials name another user (or cannot be
        read) is closed before a byte is read or written, and refused is set. When the accept
        itself failed, errno holds its reason. */
    int acceptSameUser (int listenFd, bool& refused);

    /** Non-blocking transfers: the byte count, 0 at the end of the stream (receive only),
        wouldBlock, or failure. Sends never raise SIGPIPE. */
    inline constexpr long wouldBlock = -1;
    inline constexpr long failure = -2;
    long receiveSome (int fd, void* buffer, std::size_t size);
    long sendSome (int fd, const void* data, std::size_t size);

    /** Client side: a blocking-free connect with a time limit; the descriptor or -1 with the
        reason. The descriptor is non-blocking. A server of another user is refused (EPERM). */
    int connectTo (const std::string& path, int timeoutMs, std::string& error);

    void closeDescriptor (int fd) noexcept;
}
