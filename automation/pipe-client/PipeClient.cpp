/*
 * Talks to a running instance over its local socket: a payload goes out behind a four-byte length,
 * and a reply framed the same way comes back. run turns the command line, or standard input, into
 * a request and hands it to request, which connects, sends and receives. One deadline, fixed at
 * the start of request, is passed to sendAll and receiveAll, so time spent on one step is gone for
 * the next. Failures come back in Result as a code and a text, which run prints.
 */
#include "automation/pipe-client/PipeClient.h"

#include "automation/platform/LocalSocket.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <vector>

namespace pipeclient
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // Stops at 0, because a negative timeout would make the wait functions wait without limit.
    // With 2.7 ms left it gives 2; past the deadline 0, which turns a wait into a single check.
    int millisecondsLeft (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return left > 0 ? (int) left : 0;
    }

    // The length goes in front with its lowest byte first, whatever the machine's byte order: a
    // payload of 300 bytes starts with 44, 1, 0, 0, since 300 = 1 * 256 + 44.
    std::string encodeFrame (const std::string& payload)
    {
        const auto size = (std::uint32_t) payload.size();
        std::string frame;
        for (int i = 0; i < 4; ++i)
            frame.push_back ((char) ((size >> (8 * i)) & 0xff));
        return frame + payload;
    }

    // Waits only when the socket takes nothing more. One send may take just part of the bytes, so
    // sent marks where the next one starts. After false, part of the frame may already be gone.
    bool sendAll (int fd, const std::string& bytes, int wakeFd, Clock::time_point deadline)
    {
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = localsocket::sendSome (fd, bytes.data() + sent, bytes.size() - sent);
            if (n > 0)
                sent += (std::size_t) n;
            else if (n != localsocket::wouldBlock
                     || localsocket::waitWritable (fd, wakeFd, millisecondsLeft (deadline)) != localsocket::Wait::ready)
                return false;
        }
        return true;
    }

    enum class Received { complete, closed, timedOut };

    // An end of stream counts as closed even in the middle of a frame. Because it reads before it
    // waits, bytes that have already arrived are still taken once the deadline has passed. A size
    // of 0 is complete at once.
    Received receiveAll (int fd, char* into, std::size_t size, int wakeFd, Clock::time_point deadline)
    {
        std::size_t got = 0;
        while (got < size)
        {
            const auto n = localsocket::receiveSome (fd, into + got, size - got);
            if (n > 0)
            {
                got += (std::size_t) n;
                continue;
            }
            if (n != localsocket::wouldBlock)
                return Received::closed;

            const auto waited = localsocket::waitReadable (fd, wakeFd, millisecondsLeft (deadline));
            if (waited == localsocket::Wait::timedOut)
                return Received::timedOut;
            if (waited != localsocket::Wait::ready)
                return Received::closed;
        }
        return Received::complete;
    }

    // Keeps a name inside the socket folder: a slash or ".." would lead out of it, and a NUL would
    // cut the path short in system calls. "corvane-2" passes, "a/b" does not.
    bool isPlainFileName (const std::string& name)
    {
        return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
            && name.find ('\0') == std::string::npos;
    }
}

std::string socketPathFor (const std::string& name)
{
    return isPlainFileName (name) ? localsocket::defaultFolder() + "/" + name : std::string();
}

Result request (const std::string& socketPath, const std::string& payload, int timeoutMs)
{
    Result result;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    std::string error;
    const int fd = localsocket::connectTo (socketPath, timeoutMs, error);
    if (fd < 0)
    {
        result.code = exitNoConnection;
        result.error = error;
        return result;
    }

    // Never woken: the client's waits end by time or by the socket.
    localsocket::WakeSignal quiet;

    // A server that refuses the frame still answers before it closes: read even after a
    // failed send.
    sendAll (fd, encodeFrame (payload), quiet.fd(), deadline);

    unsigned char header[4] {};
    auto received = receiveAll (fd, reinterpret_cast<char*> (header), 4, quiet.fd(), deadline);

    if (received == Received::complete)
    {
        // The bytes are widened to unsigned before shifting: as a plain int, a top byte of 128 or
        // more would not fit after a shift by 24. Bytes 44, 1, 0, 0 give 300. A length of 0 makes
        // an empty reply, which still counts as a reply.
        const auto length = (std::uint32_t) header[0] | ((std::uint32_t) header[1] << 8)
                          | ((std::uint32_t) header[2] << 16) | ((std::uint32_t) header[3] << 24);
        result.reply.resize (length);
        received = receiveAll (fd, result.reply.data(), length, quiet.fd(), deadline);
    }

    localsocket::closeDescriptor (fd);

    if (received == Received::complete)
    {
        result.code = exitReply;
        return result;
    }

    // A reply cut off half way already has its full size, so it is dropped rather than returned
    // with gaps.
    result.reply.clear();
    result.code = exitNoReply;
    result.error = received == Received::timedOut ? "no reply within " + std::to_string (timeoutMs) + " ms"
                                                  : std::string ("the connection closed without a reply");
    return result;
}

std::string usage()
{
    return "Usage: fellmoor-pipe [--name NAME | --socket PATH] [--timeout MS] [REQUEST]\n"
           "Sends one JSON request (REQUEST, else standard input) to a running instance and\n"
           "prints its reply. NAME defaults to \"corvane\"; the socket is\n"
           "$XDG_RUNTIME_DIR/corvane/NAME, else ${TMPDIR:-/tmp}/corvane-<uid>/NAME.\n"
           "Exit status: 0 reply, 1 no connection, 2 usage, 3 no reply in time (default 15000 ms).\n";
}

int run (int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    std::string name, socketPath, requestText;
    bool haveRequest = false;
    int timeoutMs = defaultTimeoutMs;

    const auto usageError = [&err] (const std::string& message)
    {
        err << "fellmoor-pipe: " << message << "\n" << usage();
        return (int) exitUsage;
    };

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--help" || argument == "-h")
        {
            out << usage();
            return exitReply;
        }

        if (argument == "--name" || argument == "--socket" || argument == "--timeout")
        {
            if (i + 1 >= argc)
                return usageError ("option '" + argument + "' requires a value");

            const std::string value = argv[++i];

            if (argument == "--timeout")
            {
                char* end = nullptr;
                const auto parsed = std::strtol (value.c_str(), &end, 10);
                // end must stand on the final NUL, so "15s" is refused although strtol reads 15
                // from it. The upper bound of one day, 86400000 ms, also keeps the cast to int in
                // range.
                if (value.empty() || *end != 0 || parsed <= 0 || parsed > 24L * 3600 * 1000)
                    return usageError ("invalid --timeout: " + value);
                timeoutMs = (int) parsed;
            }
            else if (! (argument == "--name" ? name : socketPath).empty())
                return usageError ("duplicate " + argument);
            else
                (argument == "--name" ? name : socketPath) = value;

            continue;
        }

        // A single dash does not mark an option here: "-5" is taken as the request text.
        if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')
            return usageError ("unknown option: " + argument);

        if (haveRequest)
            return usageError ("more than one request given");

        requestText = argument;
        haveRequest = true;
    }

    if (! name.empty() && ! socketPath.empty())
        return usageError ("--name and --socket exclude each other");

    if (socketPath.empty())
    {
        socketPath = socketPathFor (name.empty() ? defaultName : name);
        if (socketPath.empty())
            return usageError ("invalid --name: " + name);
    }

    // Reads to the end of the input, so nothing is sent before the writer has closed it.
    if (! haveRequest)
        requestText.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());

    const auto result = request (socketPath, requestText, timeoutMs);

    if (result.code == exitReply)
        out << result.reply << "\n";
    else if (result.code == exitNoConnection)
        err << "fellmoor-pipe: no connection to " << socketPath << " (" << result.error << ")\n";
    else
        err << "fellmoor-pipe: " << result.error << " from " << socketPath << "\n";

    out.flush();
    return result.code;
}
}
