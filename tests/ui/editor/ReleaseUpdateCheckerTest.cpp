/*
 * Tests version comparison and the release check over real HTTP. A small server thread on the
 * loopback address gives a prepared answer or stays silent, and a ReleaseUpdateChecker thread
 * sends it a request. The checker posts its result to the message loop, so a test has to pump
 * messages to receive it. Results carry state 1 for a newer version, 0 for one that is not newer
 * and 2 for a failed check.
 */
#include "support/MessagePump.h"
#include "ui/editor/UpdateChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace
{
/** A one-page HTTP server on 127.0.0.1 for the release document. It answers every request
    with the status and body it was given, or, when told to hang, accepts and never answers. */
class LocalReleaseServer : private juce::Thread
{
public:
    // Port 0 lets the system pick a free port, which baseUrl() reads back. If listening fails, the
    // thread is not started.
    LocalReleaseServer() : juce::Thread ("release server")
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    // The order matters: the exit flag is set first, then closing the listener wakes the thread
    // from its wait for a connection, and only then is it joined. This happens here because run()
    // uses members that are destroyed right after this body.
    ~LocalReleaseServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (4000);
    }

    // Status, body and hang change under one lock, so the server thread cannot pair an old status
    // with a new body.
    void serve (int statusCode, const juce::String& body)
    {
        const juce::ScopedLock lock (answerLock);
        status = statusCode;
        content = body;
        hang = false;
    }

    void hangEveryRequest()
    {
        const juce::ScopedLock lock (answerLock);
        hang = true;
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    int requests() const { return requestCount.load(); }
    juce::String lastPath() const
    {
        const juce::ScopedLock lock (answerLock);
        return path;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            // Null also comes back when the listener is closed. Looping round lets the exit flag
            // end the thread.
            if (client == nullptr)
                continue;

            juce::MemoryBlock request;
            char buffer[1024];
            // A request can arrive in pieces, so reading goes on until the blank line that ends
            // the headers. A client silent for two seconds, or a socket error, ends it as well.
            while (! request.toString().contains ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1)
            {
                // Not blocking makes read() return what has arrived instead of waiting to fill the
                // whole buffer.
                const auto got = client->read (buffer, (int) sizeof (buffer), false);
                if (got <= 0)
                    break;
                request.append (buffer, (size_t) got);
            }

            int code = 0;
            juce::String body;
            bool hangUp = false;
            {
                // Held just long enough to copy the answer, so a slow socket write does not block
                // a test calling serve().
                const juce::ScopedLock lock (answerLock);
                path = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
                code = status;
                body = content;
                hangUp = hang;
            }
            // Counted after the path is stored and before any reply, so a test can tell that even
            // an unanswered request has arrived.
            ++requestCount;

            if (hangUp)
            {
                // Held open and never answered; the next client is still accepted.
                silentClients.push_back (std::move (client));
                continue;
            }

            // Content-Length counts bytes, not characters, so the length is taken from the UTF-8
            // form.
            const auto bytes = body.toStdString();
            juce::String reply;
            reply << "HTTP/1.1 " << code << (code == 200 ? " OK" : " Not Found") << "\r\n"
                  << "Content-Type: application/json\r\n"
                  << "Content-Length: " << (int) bytes.size() << "\r\n"
                  << "Connection: close\r\n\r\n";
            const auto head = reply.toStdString();
            client->write (head.data(), (int) head.size());
            client->write (bytes.data(), (int) bytes.size());
        }
    }

    juce::StreamingSocket listener;
    // Owning these sockets keeps the connections open. Destroying one would close it, and the
    // client would see an end instead of silence.
    std::vector<std::unique_ptr<juce::StreamingSocket>> silentClients;
    // Guards status, content, path and hang, which the test and the server thread share.
    juce::CriticalSection answerLock;
    int status = 200;
    juce::String content, path;
    bool hang = false;
    std::atomic<int> requestCount { 0 };
};

// Held by shared_ptr, so a callback can still write to it after the function that made it has
// returned.
struct Outcome
{
    std::vector<UpdateChecker::Result> results;
};

/** Runs one check against the server and waits for its posted result. */
std::optional<UpdateChecker::Result> check (const LocalReleaseServer& server, const juce::String& ownVersion = "1.0.9.4109")
{
    auto outcome = std::make_shared<Outcome>();
    ReleaseUpdateChecker checker ([outcome] (UpdateChecker::Result r) { outcome->results.push_back (r); },
                                  server.baseUrl(), ownVersion);
    checker.startThread();

    // If nothing arrives within 15 seconds the caller gets nullopt, which the tests assert against
    // before reading the result.
    if (! testsupport::pumpMessagesUntil ([&] { return ! outcome->results.empty(); }, 15000))
        return std::nullopt;

    EXPECT_EQ (outcome->results.size(), 1u);
    return outcome->results.front();
}
} // namespace

TEST (UpdateVersions, ParseAndCompareOnlyTheFirstThreeComponents)
{
    struct Case
    {
        const char* text;
        bool parses;
        bool newer; // against 1.0.9.4109
    };

    // Components compare as numbers: 1.0.10 beats 1.0.9 although "10" sorts before "9" as text.
    // The fourth is ignored, so 1.0.9.5000 equals 1.0.9.4109. A number too large for an int fails
    // to parse instead of wrapping round.
    const Case cases[] = {
        { "1.0.10", true, true },     { "1.0.9.5000", true, false }, { "01.0.9", true, false },
        { "1.0.8", true, false },     { "2.0.0", true, true },       { "1.1.0.1", true, true },
        { "1..2", true, false },      { "1.1", false, false },       { "1.0.x", false, false },
        { "2.0.0-beta", false, false }, { "7", false, false },       { "", false, false },
        { " 1.0.10", false, false },  { "99999999999999999999.0.0", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (UpdateChecker::parseVersion (c.text).has_value(), c.parses);
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.text, "1.0.9.4109"), c.newer);
    }

    EXPECT_EQ (UpdateChecker::parseVersion ("01.0.9"), (std::array<int, 3> { 1, 0, 9 }));
    EXPECT_FALSE (UpdateChecker::isNewerVersion ("1.0.10", "not a version")) << "an own version that fails says no";
}

TEST (ReleaseUpdateCheck, AnswersFromTheLocalReleaseServer)
{
    LocalReleaseServer server;

    struct Case
    {
        int status;
        const char* body;
        int state;
        const char* version;
    };

    // The version comes back as written, even "01.0.9", when it can be compared. With state 2 it
    // is empty.
    const Case cases[] = {
        { 200, R"({"product_version": "1.0.10"})", 1, "1.0.10" },
        { 200, R"({"product_version": "1.0.9.5000", "notes": "build only"})", 0, "1.0.9.5000" },
        { 200, R"({"product_version": "01.0.9"})", 0, "01.0.9" },
        { 200, R"({"product_version": "1.1"})", 2, "" },      // no version to compare
        { 200, R"({"product_version": "1.0.x"})", 2, "" },
        { 200, R"({"product_version": 7})", 2, "" },
        { 404, R"({"product_version": "9.0.0"})", 2, "" },    // valid JSON, wrong status
        { 200, R"({"version": "9.0.0"})", 2, "" },
        { 200, R"(["product_version", "9.0.0"])", 2, "" },
        { 200, "not json", 2, "" },
        { 200, "", 2, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        server.serve (c.status, c.body);
        const auto result = check (server);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->state, c.state);
        EXPECT_EQ (result->version, c.version);
    }

    // The base address has no path, so this one was added by the checker.
    EXPECT_EQ (server.lastPath(), "GET /releases/release.json HTTP/1.1");
}

TEST (ReleaseUpdateCheck, ReadsAtMostItsLimitAndKeepsTheVersionShort)
{
    LocalReleaseServer server;

    // A document past the read limit is cut and so no JSON.
    server.serve (200, R"({"product_version": "2.0.0", "pad": ")" + juce::String::repeatedString ("x", 70000) + "\"}");
    auto result = check (server);
    ASSERT_TRUE (result.has_value());
    // Read in full, 2.0.0 would beat the own version and give state 1, so state 2 shows that the
    // document was cut.
    EXPECT_EQ (result->state, 2);

    // Control characters go; what is kept is at most 64 characters, so the long tail goes.
    server.serve (200, R"({"product_version": "2.0.0\u0007.)" + juce::String::repeatedString ("9", 100) + "\"}");
    // The JSON escape becomes a control character only when parsed. Without it the version is
    // "2.0.0." and 100 nines, 106 characters, cut to 64 with 58 nines left. The huge fourth
    // component does not matter to the comparison.
    result = check (server);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->state, 1);
    EXPECT_EQ (result->version.length(), 64);
    EXPECT_TRUE (result->version.startsWith ("2.0.0.999"));
}

TEST (ReleaseUpdateCheck, ASilentServerIsCancelledWithinASecondAndPostsNothing)
{
    LocalReleaseServer server;
    server.hangEveryRequest();

    auto outcome = std::make_shared<Outcome>();
    // Two ways to stop: an explicit cancel() followed by destruction, and destruction alone.
    for (const bool byDestructor : { false, true })
    {
        SCOPED_TRACE (byDestructor ? "destructor" : "cancel");
        // The server's count runs on across both rounds, so the second must wait for a request
        // beyond the first one's.
        const auto requestsBefore = server.requests();
        auto checker = std::make_unique<ReleaseUpdateChecker> (
            [outcome] (UpdateChecker::Result r) { outcome->results.push_back (r); }, server.baseUrl());
        checker->startThread();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return server.requests() > requestsBefore; }, 5000));
        // Lets the checker move on from sending its request to waiting for the reply, the state
        // that has to be interrupted.
        juce::Thread::sleep (100);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (! byDestructor)
        {
            checker->cancel();
            EXPECT_TRUE (checker->waitForThreadToExit (1500));
        }
        checker.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1200.0);
    }

    // A result posted by mistake would be delivered during this time, before the check that there
    // is none.
    testsupport::pumpMessagesFor (200);
    EXPECT_TRUE (outcome->results.empty());
}

TEST (ReleaseUpdateCheck, TheDefaultCheckerAsksTheConfiguredSite)
{
    // The site is shared static state, so the old value is kept for the last line to put back.
    // This checker is not started, so the address is not contacted.
    const auto site = std::exchange (UpdateChecker::releaseSite(), "127.0.0.1:1");
    auto made = UpdateChecker::create ([] (UpdateChecker::Result) {});
    EXPECT_NE (dynamic_cast<ReleaseUpdateChecker*> (made.get()), nullptr);
    made.reset();

    // Without a site the check fails at once.
    UpdateChecker::releaseSite() = {};
    std::vector<UpdateChecker::Result> heard;
    made = UpdateChecker::create ([&heard] (UpdateChecker::Result r) { heard.push_back (r); });
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (dynamic_cast<ReleaseUpdateChecker*> (made.get()), nullptr);
    made->startThread();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! heard.empty(); }, 2000));
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard.front().state, 2);
    // heard is declared after made and would be destroyed first, while the checker's callback
    // still refers to it. The checker therefore goes here.
    made.reset();

    UpdateChecker::releaseSite() = site;
}
