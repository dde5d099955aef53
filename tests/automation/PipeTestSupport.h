/*
 * Gives the socket tests an isolated folder and a client that works on plain bytes.
 * ScopedSocketFolder redirects the runtime directory, so it has to exist before anything asks for
 * the default socket folder. RawClient sends exactly the bytes it is handed, which lets a test
 * split, shorten or falsify a message built by frame() or lengthOnly(). readFrame() undoes the
 * same layout: a four-byte length, low byte first, then the payload. Sending and receiving retry
 * against a steady-clock deadline and report failure as false.
 */
#pragma once

#include "automation/platform/LocalSocket.h"

#include "support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <string>
#include <sys/stat.h>

namespace pipetestsupport
{
/** A private socket folder for one test: $XDG_RUNTIME_DIR points into a fresh temp folder. */
class ScopedSocketFolder
{
public:
    /* The XDG rules ask for a runtime directory that only its owner can access, hence the mode
       0700 set below. */
    ScopedSocketFolder() : environment ("XDG_RUNTIME_DIR", temp.get().getFullPathName())
    {
        ::chmod (temp.get().getFullPathName().toRawUTF8(), 0700);
    }

    /** The folder the sockets live in (made by the first server). */
    juce::String folder() const { return juce::String (localsocket::defaultFolder()); }
    juce::String pathOf (const juce::String& name) const { return folder() + "/" + name; }

    bool prepare() const
    {
        std::string error;
        return localsocket::prepareFolder (folder().toStdString(), error);
    }

private:
    /* Must stay declared before environment, whose initial value is this folder's path.
       Destruction runs the other way round, so the folder outlives the variable that names it. */
    testsupport::TempFolder temp;
    testsupport::ScopedEnvironment environment;
};

/** A raw client connection for byte-level tests. */
class RawClient
{
public:
    explicit RawClient (const juce::String& path)
    {
        std::string error;
        fd = localsocket::connectTo (path.toStdString(), 1000, error);
    }

    /** Takes over a socket already connected (or connecting) to the server. */
    static RawClient adopt (int connectedFd)
    {
        /* The returned client owns the descriptor and closes it when destroyed, so the caller must
           not close it as well. */
        RawClient client;
        client.fd = connectedFd;
        return client;
    }

    /* Leaves -1 behind so that just one object owns the descriptor. The wake signal and lastEnded
       are not moved; the new object starts with its own. */
    RawClient (RawClient&& other) noexcept : fd (std::exchange (other.fd, -1)) {}

    ~RawClient() { close(); }

    bool isConnected() const { return fd >= 0; }

    void close()
    {
        localsocket::closeDescriptor (fd);
        fd = -1;
    }

    /* A partial write advances the offset and the loop sends the rest. Waiting happens in slices
       of 100 ms and the deadline is checked between them, so a blocked send can overrun timeoutMs
       by about one slice. */
    bool send (const std::string& bytes, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = localsocket::sendSome (fd, bytes.data() + sent, bytes.size() - sent);
            if (n > 0)
                sent += (std::size_t) n;
            else if (n != localsocket::wouldBlock || std::chrono::steady_clock::now() > deadline
                     || localsocket::waitWritable (fd, quiet.fd(), 100) == localsocket::Wait::failed)
                return false;
        }
        return true;
    }

    /** Whole frame payload, or nothing when the stream ended or the time passed first. */
    bool readFrame (std::string& payload, int timeoutMs = 5000)
    {
        std::string header;
        if (! readBytes (header, 4, timeoutMs))
            return false;
        /* Going through unsigned char keeps bytes above 0x7f from being sign-extended. The bytes
           2C 01 00 00 give 44 + 256 = 300. */
        const auto length = (std::uint32_t) (unsigned char) header[0] | ((std::uint32_t) (unsigned char) header[1] << 8)
                          | ((std::uint32_t) (unsigned char) header[2] << 16) | ((std::uint32_t) (unsigned char) header[3] << 24);
        /* The payload gets a fresh timeout, so a whole frame may take up to twice timeoutMs. A
           length of 0 succeeds with an empty payload. */
        return readBytes (payload, length, timeoutMs);
    }

    /** True when the server ended the stream (nothing more to read) within the time. */
    bool endsWithoutData (int timeoutMs = 5000)
    {
        std::string rest;
        /* readBytes() has to run first, because it fills both values tested after it. lastEnded
           tells a closed stream from one that merely stayed silent. */
        return ! readBytes (rest, 1, timeoutMs) && rest.empty() && lastEnded;
    }

    /* Succeeds only with exactly count bytes. On failure, out keeps whatever had arrived. */
    bool readBytes (std::string& out, std::size_t count, int timeoutMs)
    {
        out.clear();
        lastEnded = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        char buffer[65536];
        while (out.size() < count)
        {
            const auto want = std::min (sizeof (buffer), count - out.size());
            const auto n = localsocket::receiveSome (fd, buffer, want);
            if (n > 0)
            {
                out.append (buffer, (std::size_t) n);
                continue;
            }
            if (n != localsocket::wouldBlock)
            {
                lastEnded = true;
                return false;
            }
            const auto left = (int) std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || localsocket::waitReadable (fd, quiet.fd(), left) != localsocket::Wait::ready)
                return false;
        }
        return true;
    }

    int descriptor() const { return fd; }

private:
    RawClient() = default;

    int fd = -1;
    bool lastEnded = false;
    /* Nothing in this class raises this signal; it fills the wait functions' wake argument,
       leaving the socket or the time limit to end a wait. */
    localsocket::WakeSignal quiet;
};

inline std::string frame (const std::string& payload)
{
    const auto size = (std::uint32_t) payload.size();
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((char) ((size >> (8 * i)) & 0xff));
    return bytes + payload;
}

/* A header with no payload behind it, for announcing a size without having to build that many
   bytes. */
inline std::string lengthOnly (std::uint32_t size)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((char) ((size >> (8 * i)) & 0xff));
    return bytes;
}

inline juce::var parseJson (const std::string& text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

inline long long millisecondsOf (std::chrono::steady_clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (d).count();
}
}
