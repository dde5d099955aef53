/*
 * Serves a local socket from one thread, one connection at a time. start claims the socket and
 * launches run, which waits for clients and hands each accepted one to serveConnection. That reads
 * framed requests and passes them to the handler, whose callback writes the framed reply to the
 * same connection. The waits also watch the wake descriptor of stopSignal, which is how stop
 * reaches a thread that would otherwise block.
 */
#include "automation/CommandPipeServer.h"

#include "automation/PipeFraming.h"

#include <cerrno>
#include <chrono>

namespace
{
    using PipeClock = std::chrono::steady_clock;

    // Short slices let an idle connection notice a client waiting behind it.
    constexpr int pollSliceMs = 100;
    constexpr int claimRetryMs = 100;

    long long pipeMillisecondsSince (PipeClock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (PipeClock::now() - start).count();
    }

    /** The connection a reply callback belongs to; closed once the server has moved on. */
    struct PipeConnection
    {
        // The descriptor is borrowed: run closes it after serveConnection returns, so it may be
        // used only while open is true.
        int fd = -1;
        int wakeFd = -1;
        int stallMs = 0;
        std::atomic<bool> open { true };
    };
}

CommandPipeServer::CommandPipeServer (juce::String socketPath, RequestHandler handler, Limits l)
    : juce::Thread ("CommandPipeServer"),
      pipeName (std::move (socketPath)),
      requestHandler (std::move (handler)),
      stopFlag (std::make_shared<std::atomic<bool>> (false)),
      limits (l)
{
}

CommandPipeServer::~CommandPipeServer()
{
    stop();
    // Comes after stop, so the thread no longer uses the socket. It also covers a thread that the
    // stop time-out ended before its own release.
    localsocket::release (pipeName.toStdString(), listening);
}

juce::String CommandPipeServer::getLastError() const
{
    const juce::ScopedLock sl (errorLock);
    return lastError;
}

bool CommandPipeServer::claim()
{
    std::string error;
    const auto result = localsocket::claim (pipeName.toStdString(), listening, error);

    const juce::ScopedLock sl (errorLock);
    lastError = result == localsocket::Claim::claimed ? juce::String() : juce::String (error);
    // A failed claim also counts as true: start then launches the thread, and run tries again
    // every 100 ms while lastError keeps the reason. Another outcome gives false, which lets the
    // owner move on to a different name.
    return result == localsocket::Claim::claimed || result == localsocket::Claim::failed;
}

bool CommandPipeServer::start()
{
    if (isThreadRunning())
        return true;

    if (! stopSignal.isValid())
    {
        const juce::ScopedLock sl (errorLock);
        lastError = "no wake descriptor";
        return false;
    }

    if (listening.fd < 0 && ! claim())
        return false;

    stopFlag->store (false);
    // An earlier stop leaves the signal raised. Without this reset, before the thread starts, a
    // restarted run would leave at its first wait.
    stopSignal.reset();

    if (! startThread())
    {
        localsocket::release (pipeName.toStdString(), listening);
        return false;
    }

    return true;
}

bool CommandPipeServer::stop()
{
    if (! isThreadRunning())
        return false;

    // The flag is set before the wake, so a thread that has just been woken already finds it set
    // when it tests its loop condition.
    stopFlag->store (true);
    stopSignal.wake();
    return stopThread (limits.stopTimeoutMs);
}

void CommandPipeServer::run()
{
    const auto path = pipeName.toStdString();

    while (! stopFlag->load() && ! threadShouldExit())
    {
        if (listening.fd < 0)
        {
            claim();
            if (listening.fd < 0)
            {
                // Watches no socket, just the wake descriptor: a pause between claims that stop
                // can cut short.
                if (localsocket::waitReadable (-1, stopSignal.fd(), claimRetryMs) == localsocket::Wait::woken)
                    break;
                continue;
            }
        }

        // No time limit: an idle server sleeps here until a client connects or stop wakes it.
        const auto waited = localsocket::waitReadable (listening.fd, stopSignal.fd(), -1);
        if (waited == localsocket::Wait::woken)
            break;

        if (waited != localsocket::Wait::ready)
        {
            // The pause keeps a lasting wait error from spinning the loop. Its result can be
            // ignored, as a wake during it comes with stopFlag set and ends the loop.
            localsocket::waitReadable (-1, stopSignal.fd(), claimRetryMs);
            continue;
        }

        bool refused = false;
        // errno is tested below, so nothing that could change it may be put between this call and
        // that test.
        const int fd = localsocket::acceptSameUser (listening.fd, refused);
        if (fd < 0)
        {
            // The client stays queued when the accept itself fails (out of descriptors, say):
            // the socket keeps reading ready, so waiting is all that stops a busy loop.
            if (! refused && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
                if (localsocket::waitReadable (-1, stopSignal.fd(), claimRetryMs) == localsocket::Wait::woken)
                    break;
            continue;
        }

        serveConnection (fd);
        localsocket::closeDescriptor (fd);
    }

    localsocket::release (path, listening);
}

// Gives true with one complete request text, or false when the connection should end. The quiet
// time starts afresh with each message, so the time the handler took for the previous one does not
// count.
bool CommandPipeServer::readPipeMessage (int fd, juce::String& text)
{
    pipeframing::FrameReader reader;
    auto lastProgress = PipeClock::now();

    for (;;)
    {
        const auto waited = localsocket::waitReadable (fd, stopSignal.fd(), pollSliceMs);

        if (waited == localsocket::Wait::woken || waited == localsocket::Wait::failed)
            return false;

        if (waited == localsocket::Wait::timedOut)
        {
            const auto quiet = pipeMillisecondsSince (lastProgress);

            // Two different patience rules. Inside a frame, silence of stalledFrameMs ends the
            // connection. Between frames, a quiet client may stay as long as it likes unless,
            // after idleYieldMs, another client is waiting on the listening socket; the zero
            // time-out makes that a mere look.
            if (reader.isMidFrame() ? quiet >= limits.stalledFrameMs
                                    : quiet >= limits.idleYieldMs
                                          && localsocket::waitReadable (listening.fd, stopSignal.fd(), 0) == localsocket::Wait::ready)
                return false;

            continue;
        }

        const auto got = localsocket::receiveSome (fd, reader.destination(), reader.bytesWanted());
        if (got == localsocket::wouldBlock)
            continue;
        if (got <= 0)
            return false;

        // Restarted by every piece received, so a large request may take long in total as long as
        // its bytes keep coming.
        lastProgress = PipeClock::now();

        switch (reader.advance ((std::size_t) got))
        {
            case pipeframing::FrameReader::State::incomplete:
                break;

            case pipeframing::FrameReader::State::complete:
                text = reader.takeText();
                return true;

            case pipeframing::FrameReader::State::tooLarge:
            {
                auto* reply = new juce::DynamicObject();
                reply->setProperty ("success", false);
                reply->setProperty ("error", "payload too large");
                // Sent before false ends the connection, since otherwise the client would see a
                // close without a reason.
                writePipeMessage (fd, juce::var (reply), stopSignal.fd(), limits.stalledReplyMs);
                return false;
            }
        }
    }
}

void CommandPipeServer::serveConnection (int fd)
{
    // Shared with the reply callbacks, so one that is kept beyond this connection still finds
    // valid memory and sees that open is false.
    auto connection = std::make_shared<PipeConnection>();
    connection->fd = fd;
    connection->wakeFd = stopSignal.fd();
    connection->stallMs = limits.stalledReplyMs;

    while (! stopFlag->load() && ! threadShouldExit())
    {
        juce::String text;
        if (! readPipeMessage (fd, text))
            break;

        // A reply stored before stop is still sent: once woken, a write only takes what the
        // socket accepts without waiting.
        requestHandler (text, [connection] (const juce::var& value)
        {
            if (connection->open.load())
                writePipeMessage (connection->fd, value, connection->wakeFd, connection->stallMs);
        });
    }

    // Must precede the close in run. The system may give the same descriptor number to the next
    // client, and a late reply would then reach the wrong one.
    connection->open.store (false);
}

bool CommandPipeServer::writePipeMessage (int fd, const juce::var& value, int wakeFd, int stallMs)
{
    const auto frame = pipeframing::encode (pipeframing::replyText (value));
    const auto* data = static_cast<const char*> (frame.getData());
    std::size_t sent = 0;

    while (sent < frame.getSize())
    {
        // A send may take part of the frame: of 10 bytes it might take 4, and the next round
        // offers the remaining 6 from offset 4.
        const auto n = localsocket::sendSome (fd, data + sent, frame.getSize() - sent);

        if (n > 0)
        {
            sent += (std::size_t) n;
            continue;
        }

        // A full socket is waited for, with stallMs counted anew for each wait and not for the
        // whole frame. A time-out, a wake or another send error gives up, possibly with part of
        // the frame sent.
        if (n != localsocket::wouldBlock
            || localsocket::waitWritable (fd, wakeFd, stallMs) != localsocket::Wait::ready)
            return false;
    }

    return true;
}
