#pragma once

#include "automation/platform/LocalSocket.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Every handler answers through one of these, exactly once. */
using ReplyCallback = std::function<void (const juce::var&)>;

/** How long the pipe server waits for a client that stops in the middle. */
struct PipeServerLimits
{
    int stalledFrameMs = 5000;  // no byte of a started request for this long: the client is dropped
    int stalledReplyMs = 5000;  // a reply that makes no progress for this long is given up
    int idleYieldMs = 1000;     // an idle client yields to a waiting one after this long
    int stopTimeoutMs = 3000;
};

/** The automation socket's server: a thread of its own that owns one listening socket of this
    user, serves one client at a time, reads length-prefixed JSON requests, hands each to the
    request handler and writes the handler's reply back in the same framing. It knows nothing
    about commands.

    Every wait of the thread also watches a wake descriptor, so stop ends it promptly in every
    state: waiting for a client, reading a silent client, writing to one that does not read. */
class CommandPipeServer : public juce::Thread
{
public:
    /** Called on the server thread once per request with its text; the handler must call the
        callback (on this thread, before it returns) to send the reply. */
    using RequestHandler = std::function<void (const juce::String&, ReplyCallback)>;

    using Limits = PipeServerLimits;

    /** socketPath is the full path of the socket. Creates nothing yet. */
    CommandPipeServer (juce::String socketPath, RequestHandler handler, Limits limits = PipeServerLimits());
    ~CommandPipeServer() override;

    /** Claims the socket and starts the thread. False when a live server answers on the path,
        something else occupies it or the path cannot name a socket; other failures are
        retried every 100 ms by the thread.
        True at once when already running. */
    bool start();

    /** Wakes the thread and waits for it to end; false when it was not running. */
    bool stop();

    const juce::String& getPipeName() const noexcept { return pipeName; }

    /** Why the last claim did not succeed; empty after success. Not for the server thread. */
    juce::String getLastError() const;

    /** Writes one reply frame to a connected descriptor, giving up when the wake descriptor
        fires or the client takes nothing for stallMs. */
    static bool writePipeMessage (int fd, const juce::var& value, int wakeFd, int stallMs);

private:
    void run() override;
    void serveConnection (int fd);
    /** Reads one request frame; false when the connection is to end (a frame that is too
        large has then had its error reply). */
    bool readPipeMessage (int fd, juce::String& text);
    bool claim();

    const juce::String pipeName;
    const RequestHandler requestHandler;
    const std::shared_ptr<std::atomic<bool>> stopFlag;
    localsocket::WakeSignal stopSignal;
    const Limits limits;

    localsocket::Listening listening; // server thread while it runs
    mutable juce::CriticalSection errorLock;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (CommandPipeServer)
};
