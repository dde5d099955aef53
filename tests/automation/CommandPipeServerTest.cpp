#include "automation/CommandPipeServer.h"
#include "automation/PipeFraming.h"
#include "automation/platform/LocalSocket.h"

#include "automation/PipeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace commandpipeservertest
{
using pipetestsupport::RawClient;
using Clock = std::chrono::steady_clock;

/** The address of a socket path that fits. Made before a fork: the child of a threaded process
    may only make async-signal-safe calls. */
sockaddr_un socketAddress (const juce::String& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto text = path.toStdString();
    std::memcpy (address.sun_path, text.data(), std::min (text.size(), sizeof (address.sun_path) - 1));
    return address;
}

/** A server whose handler records each request and answers with its byte count (and the
    text itself while it is short). */
class EchoServer
{
public:
    explicit EchoServer (const juce::String& path, CommandPipeServer::Limits limits = {})
        : server (path, [this] (const juce::String& text, ReplyCallback reply) { handle (text, reply); }, limits)
    {
    }

    void handle (const juce::String& text, const ReplyCallback& reply)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            received.add (text);
        }

        if (beforeReply)
            beforeReply();

        if (bigReply.isNotEmpty())
        {
            reply (bigReply);
            return;
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("bytes", (int) text.getNumBytesAsUTF8());
        if (text.length() < 1000)
            object->setProperty ("echo", text);
        reply (juce::var (object));
    }

    juce::StringArray receivedTexts()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    std::function<void()> beforeReply;
    juce::String bigReply;
    CommandPipeServer server;

private:
    std::mutex mutex;
    juce::StringArray received;
};

/** A client whose one request has been answered, now idle on its connection; closed when the
    request was not. */
RawClient servedClient (const juce::String& path)
{
    RawClient client (path);
    std::string reply;
    if (! client.send (pipetestsupport::frame ("one")) || ! client.readFrame (reply))
        client.close();
    return client;
}

class CommandPipeServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (sockets.prepare()); }

    pipetestsupport::ScopedSocketFolder sockets;
    const juce::String path = sockets.pathOf ("corvane");
};

TEST_F (CommandPipeServerTest, FramesOfEverySizeAndShapeAreReadExactly)
{
    EchoServer echo (path);
    ASSERT_TRUE (echo.server.start());

    RawClient client (path);
    ASSERT_TRUE (client.isConnected());

    // Empty: reaches the handler as empty text.
    std::string reply;
    ASSERT_TRUE (client.send (pipetestsupport::frame ("")));
    ASSERT_TRUE (client.readFrame (reply));
    EXPECT_EQ ((int) pipetestsupport::parseJson (reply)["bytes"], 0);

    // Length written byte by byte, then the payload.
    for (char c : pipetestsupport::frame ("{\"a\":1}"))
    {
        ASSERT_TRUE (client.send (std::string (1, c)));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_TRUE (client.readFrame (reply));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "{\"a\":1}");

    // Two frames at once: two replies in order.
    ASSERT_TRUE (client.send (pipetestsupport::frame ("first") + pipetestsupport::frame ("second")));
    ASSERT_TRUE (client.readFrame (reply));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "first");
    ASSERT_TRUE (client.readFrame (reply));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "second");

    // Non-ASCII: the length counts UTF-8 bytes, both ways, and the reply keeps them raw.
    const std::string umlauts = "\xc3\xbc\xe2\x82\xac";
    ASSERT_TRUE (client.send (pipetestsupport::frame (umlauts)));
    ASSERT_TRUE (client.readFrame (reply));
    EXPECT_EQ ((int) pipetestsupport::parseJson (reply)["bytes"], 5);
    EXPECT_NE (reply.find (umlauts), std::string::npos) << reply;
    EXPECT_NE (reply.find ("\r\n"), std::string::npos) << "multi-line CR LF layout";

    // Exactly the limit is read and handled.
    ASSERT_TRUE (client.send (pipetestsupport::frame (std::string (pipeframing::maxRequestBytes, 'x')), 20000));
    ASSERT_TRUE (client.readFrame (reply, 20000));
    EXPECT_EQ ((int) pipetestsupport::parseJson (reply)["bytes"], (int) pipeframing::maxRequestBytes);
}

TEST_F (CommandPipeServerTest, AnOversizedFrameGetsOneErrorAndTheConnectionCloses)
{
    EchoServer echo (path);
    ASSERT_TRUE (echo.server.start());

    RawClient client (path);
    ASSERT_TRUE (client.send (pipetestsupport::lengthOnly (pipeframing::maxRequestBytes + 1)));

    std::string reply;
    ASSERT_TRUE (client.readFrame (reply));
    const auto value = pipetestsupport::parseJson (reply);
    EXPECT_FALSE ((bool) value["success"]);
    EXPECT_EQ (value["error"].toString(), "payload too large");
    EXPECT_TRUE (client.endsWithoutData());
    EXPECT_TRUE (echo.receivedTexts().isEmpty());

    RawClient next (path);
    ASSERT_TRUE (next.send (pipetestsupport::frame ("after")));
    ASSERT_TRUE (next.readFrame (reply));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "after");
}

TEST_F (CommandPipeServerTest, ClientsThatStopHalfWayAreDroppedAndTheNextIsServed)
{
    CommandPipeServer::Limits limits;
    limits.stalledFrameMs = 300;
    EchoServer echo (path, limits);
    ASSERT_TRUE (echo.server.start());

    {
        RawClient silent (path); // connects, writes nothing, leaves
    }
    {
        RawClient half (path);
        ASSERT_TRUE (half.send (pipetestsupport::frame ("0123456789").substr (0, 9)));
    }
    {
        RawClient shortLength (path);
        ASSERT_TRUE (shortLength.send ("\x05\x00", 2));
    }

    // Half a payload and then silence: dropped after the stall limit, without a reply.
    RawClient stalled (path);
    ASSERT_TRUE (stalled.send (pipetestsupport::frame ("0123456789").substr (0, 7)));
    EXPECT_TRUE (stalled.endsWithoutData (3000));

    std::string reply;
    RawClient next (path);
    ASSERT_TRUE (next.send (pipetestsupport::frame ("fine")));
    ASSERT_TRUE (next.readFrame (reply));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "fine");
    EXPECT_EQ (echo.receivedTexts(), juce::StringArray ("fine"));
}

TEST_F (CommandPipeServerTest, AnIdleClientYieldsToOneWaitingBehindIt)
{
    CommandPipeServer::Limits limits;
    limits.idleYieldMs = 200;
    EchoServer echo (path, limits);
    ASSERT_TRUE (echo.server.start());

    auto idle = servedClient (path);
    ASSERT_TRUE (idle.isConnected());
    std::string reply;

    const auto start = Clock::now();
    RawClient waiting (path);
    ASSERT_TRUE (waiting.send (pipetestsupport::frame ("two")));
    ASSERT_TRUE (waiting.readFrame (reply, 3000));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "two");
    EXPECT_LT (pipetestsupport::millisecondsOf (Clock::now() - start), 2000);
}

TEST_F (CommandPipeServerTest, ClaimsTellFreeTakenStaleAndForeignPaths)
{
    // Free, and start on a running server adds no thread.
    auto first = std::make_unique<EchoServer> (path);
    ASSERT_TRUE (first->server.start());
    EXPECT_TRUE (first->server.start());
    EXPECT_EQ (localsocket::defaultFolder().find ("/corvane"), localsocket::defaultFolder().size() - 8);

    struct stat info {};
    ASSERT_EQ (::lstat (path.toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISSOCK (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // Live and idle: taken.
    EchoServer second (path);
    EXPECT_FALSE (second.server.start());

    // Live and busy with a client: still taken.
    {
        RawClient busy (path);
        std::string reply;
        ASSERT_TRUE (busy.send (pipetestsupport::frame ("x")));
        ASSERT_TRUE (busy.readFrame (reply));
        EXPECT_FALSE (second.server.start());
    }

    // Stopping removes the socket it bound.
    first.reset();
    EXPECT_NE (::lstat (path.toRawUTF8(), &info), 0);

    // A dead server's socket file: reclaimed.
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        const auto address = socketAddress (path);
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }
    EchoServer reclaiming (path);
    EXPECT_TRUE (reclaiming.server.start());
    RawClient client (path);
    std::string reply;
    ASSERT_TRUE (client.send (pipetestsupport::frame ("hi")));
    EXPECT_TRUE (client.readFrame (reply));

    // Something that is not a socket: left alone, and the name counts as taken.
    const auto plainFile = juce::File (sockets.pathOf ("corvane-2"));
    ASSERT_TRUE (plainFile.replaceWithText ("keep me"));
    EchoServer blocked (plainFile.getFullPathName());
    EXPECT_FALSE (blocked.server.start());
    EXPECT_EQ (plainFile.loadFileAsString(), "keep me");

    // A path too long for a socket address is refused, not retried for ever.
    EchoServer tooLong (sockets.pathOf (juce::String::repeatedString ("x", 200)));
    EXPECT_FALSE (tooLong.server.start());
    EXPECT_TRUE (tooLong.server.getLastError().contains ("longer than"));
}

// Another instance looking for a free name asks whether this socket is live; the asking must
// not look like a client waiting behind the idle one, which would then be dropped.
TEST_F (CommandPipeServerTest, AClaimOfALiveServersPathLeavesItsIdleClientConnected)
{
    CommandPipeServer::Limits limits;
    limits.idleYieldMs = 0; // yields at once to anyone waiting
    EchoServer echo (path, limits);
    ASSERT_TRUE (echo.server.start());

    auto idle = servedClient (path);
    ASSERT_TRUE (idle.isConnected());
    std::string reply;

    for (int i = 0; i < 3; ++i)
    {
        EchoServer other (path);
        EXPECT_FALSE (other.server.start());
    }

    // A dropped client reads the end of its stream within a slice of the server's wait.
    EXPECT_FALSE (idle.readFrame (reply, 1000));
    ASSERT_TRUE (idle.send (pipetestsupport::frame ("two")));
    ASSERT_TRUE (idle.readFrame (reply));
    EXPECT_EQ (pipetestsupport::parseJson (reply)["echo"].toString(), "two");
}

// Two instances starting together both find a dead server's socket: one serves on it, the
// other finds it taken; neither removes the socket the other has just bound.
TEST (LocalSocketRaces, ClaimsOfOneStaleSocketFromTwoThreadsGiveOneServer)
{
    pipetestsupport::ScopedSocketFolder sockets;
    ASSERT_TRUE (sockets.prepare());
    const auto path = sockets.pathOf ("corvane").toStdString();

    for (int round = 0; round < 200; ++round)
    {
        {
            const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            const auto address = socketAddress (path);
            ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
            ::close (fd);
        }

        constexpr int claimants = 3;
        localsocket::Listening listening[claimants];
        localsocket::Claim results[claimants];
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < claimants; ++t)
            threads.emplace_back ([&, t]
            {
                std::string error;
                ready.fetch_add (1);
                while (ready.load() < claimants)
                {
                }
                results[t] = localsocket::claim (path, listening[t], error);
            });

        for (auto& thread : threads)
            thread.join();

        int claimed = 0;
        for (int t = 0; t < claimants; ++t)
            claimed += results[t] == localsocket::Claim::claimed ? 1 : 0;
        ASSERT_EQ (claimed, 1) << "round " << round;

        // The one that claimed serves on the path that is there.
        RawClient client (sockets.pathOf ("corvane"));
        EXPECT_TRUE (client.isConnected()) << "round " << round;
        client.close();

        for (auto& l : listening)
            localsocket::release (path, l);
    }
}

TEST (SocketFolder, OnlyAPrivateFolderOfThisUserIsUsed)
{
    testsupport::TempFolder temp;
    std::string error;

    const auto fresh = temp["fresh"].getFullPathName().toStdString();
    EXPECT_TRUE (localsocket::prepareFolder (fresh, error)) << error;
    struct stat info {};
    ASSERT_EQ (::lstat (fresh.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    const auto open = temp["open"].getFullPathName().toStdString();
    ASSERT_EQ (::mkdir (open.c_str(), 0755), 0);
    ::chmod (open.c_str(), 0755);
    EXPECT_FALSE (localsocket::prepareFolder (open, error));
    EXPECT_NE (error.find ("other users"), std::string::npos) << error;

    const auto link = temp["link"].getFullPathName().toStdString();
    ASSERT_EQ (::symlink (fresh.c_str(), link.c_str()), 0);
    EXPECT_FALSE (localsocket::prepareFolder (link, error));

    const auto file = temp["file"];
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (localsocket::prepareFolder (file.getFullPathName().toStdString(), error));

    const auto foreign = temp["foreign"].getFullPathName().toStdString();
    ASSERT_EQ (::mkdir (foreign.c_str(), 0700), 0);
    if (::geteuid() == 0 && ::chown (foreign.c_str(), 65534, 65534) == 0)
    {
        EXPECT_FALSE (localsocket::prepareFolder (foreign, error));
        EXPECT_NE (error.find ("another user"), std::string::npos) << error;
    }
}

TEST_F (CommandPipeServerTest, StopEndsPromptlyInEveryState)
{
    const auto timedStop = [] (EchoServer& echo)
    {
        const auto start = Clock::now();
        EXPECT_TRUE (echo.server.stop());
        EXPECT_FALSE (echo.server.isThreadRunning());
        return pipetestsupport::millisecondsOf (Clock::now() - start);
    };

    {
        EchoServer never (path);
        EXPECT_FALSE (never.server.stop());
    }

    {
        EchoServer waiting (path);
        ASSERT_TRUE (waiting.server.start());
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_LT (timedStop (waiting), 1000);
    }

    {
        EchoServer silent (path);
        ASSERT_TRUE (silent.server.start());
        RawClient client (path);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_LT (timedStop (silent), 1000);
        EXPECT_TRUE (client.endsWithoutData (1000));
    }

    {
        // A reply far larger than the socket buffer that the client never reads.
        EchoServer unread (path);
        unread.bigReply = juce::String::repeatedString ("y", 2 * 1024 * 1024);
        ASSERT_TRUE (unread.server.start());
        RawClient client (path);
        ASSERT_TRUE (client.send (pipetestsupport::frame ("{}")));
        // Until the reply is formatted and the write waits (slow under the sanitizers).
        std::string start;
        ASSERT_TRUE (client.readBytes (start, 4, 5000));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_LT (timedStop (unread), 1000);
    }
}

TEST_F (CommandPipeServerTest, APeerOfAnotherUserGetsNoByte)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";

    EchoServer echo (path);
    ASSERT_TRUE (echo.server.start());

    // Open the way for the other user; only the peer check is left to refuse it.
    ::chmod (sockets.folder().toRawUTF8(), 0755);
    ::chmod (juce::File (sockets.folder()).getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    ::chmod (path.toRawUTF8(), 0666);

    const auto request = pipetestsupport::frame ("{\"command\":\"help\"}");
    const auto address = socketAddress (path);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls in the child of a threaded process.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (10);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            ::_exit (11);
        [[maybe_unused]] auto sent = ::send (fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Closed unread: the end of the stream, or a reset for the bytes left unread.
        char byte;
        const auto got = ::read (fd, &byte, 1);
        ::_exit (got > 0 ? 12 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "10/11: child setup failed, 12: it read a byte";
    EXPECT_TRUE (echo.receivedTexts().isEmpty());

    // The server keeps serving its own user.
    RawClient own (path);
    std::string reply;
    ASSERT_TRUE (own.send (pipetestsupport::frame ("mine")));
    ASSERT_TRUE (own.readFrame (reply));
}

TEST_F (CommandPipeServerTest, AFailingAcceptWaitsInsteadOfSpinningAndTheClientIsServedAfterwards)
{
    EchoServer echo (path);
    ASSERT_TRUE (echo.server.start());

    // The client's socket exists before the descriptors run out; its connection then waits in
    // the backlog while every accept fails for want of a descriptor.
    const int clientFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE (clientFd, 0);
    auto client = RawClient::adopt (clientFd);

    rlimit before {};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = std::min<rlim_t> (before.rlim_cur, 1024);
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &lowered), 0);

    std::vector<int> filler;
    for (int fd; (fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back (fd);

    const auto address = socketAddress (path);
    const bool connected = ::connect (clientFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

    timespec cpuBefore {}, cpuAfter {};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &cpuBefore);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &cpuAfter);

    for (const int fd : filler)
        ::close (fd);
    ::setrlimit (RLIMIT_NOFILE, &before);

    ASSERT_TRUE (connected);
    const auto cpuMs = (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1000.0 + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1.0e6;
    EXPECT_LT (cpuMs, 200.0) << "the pipe thread kept retrying the accept";

    std::string reply;
    ASSERT_TRUE (client.send (pipetestsupport::frame ("after")));
    ASSERT_TRUE (client.readFrame (reply));
    EXPECT_EQ (juce::JSON::parse (juce::String (reply))["echo"].toString(), "after") << reply;
}

TEST_F (CommandPipeServerTest, AClientRefusesAServerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";

    // Where the shared /tmp fallback is used, another user can be first at our socket path.
    ::chmod (sockets.folder().toRawUTF8(), 0777);
    ::chmod (juce::File (sockets.folder()).getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    const std::string socketPath = path.toStdString();
    const auto address = socketAddress (path);

    int listening[2] {};
    ASSERT_EQ (::pipe (listening), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls in the child of a threaded process.
        ::close (listening[0]);
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (10);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 4) != 0)
            ::_exit (11);
        const char ready = 1;
        if (::write (listening[1], &ready, 1) != 1)
            ::_exit (12);
        ::pause();
        ::_exit (0);
    }

    // Connect only once the other user listens: a socket bound but not yet listening refuses
    // for a reason of its own.
    ::close (listening[1]);
    pollfd waitForChild { listening[0], POLLIN, 0 };
    char ready = 0;
    const bool listens = ::poll (&waitForChild, 1, 10000) == 1 && ::read (listening[0], &ready, 1) == 1;
    ::close (listening[0]);

    std::string error;
    const int fd = listens ? localsocket::connectTo (socketPath, 1000, error) : -1;
    localsocket::closeDescriptor (fd);
    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);

    ASSERT_TRUE (listens) << "the other user's server did not start (exit " << (WIFEXITED (status) ? WEXITSTATUS (status) : -1)
                          << "; 10: setuid, 11: bind or listen)";
    EXPECT_LT (fd, 0) << "connected to another user's socket";
    EXPECT_NE (error.find ("another user"), std::string::npos) << error;
}

TEST (PipeFrameReader, TakesOnlyTheBytesOfItsFrame)
{
    pipeframing::FrameReader reader;
    const auto bytes = pipetestsupport::frame ("ab") + pipetestsupport::frame ("") + pipetestsupport::lengthOnly (pipeframing::maxRequestBytes + 1);
    const auto* data = reinterpret_cast<const std::uint8_t*> (bytes.data());

    pipeframing::FrameReader::State state;
    auto used = reader.feed (data, bytes.size(), state);
    ASSERT_EQ (state, pipeframing::FrameReader::State::complete);
    EXPECT_EQ (used, 6u);
    EXPECT_EQ (reader.takeText(), "ab");

    used += reader.feed (data + used, bytes.size() - used, state);
    ASSERT_EQ (state, pipeframing::FrameReader::State::complete);
    EXPECT_EQ (used, 10u);
    EXPECT_EQ (reader.takeText(), "");

    reader.feed (data + used, bytes.size() - used, state);
    EXPECT_EQ (state, pipeframing::FrameReader::State::tooLarge);

    // Bytes that are not UTF-8 arrive as empty text, which no command matches.
    const std::string invalid = pipetestsupport::frame ("\xff\xfe{");
    reader.feed (reinterpret_cast<const std::uint8_t*> (invalid.data()), invalid.size(), state);
    ASSERT_EQ (state, pipeframing::FrameReader::State::complete);
    EXPECT_EQ (reader.takeText(), "");

    EXPECT_EQ (pipeframing::replyText (juce::var()), "null");
}
}
