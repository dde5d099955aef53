/*
 * Runs the command-line pipe client inside the test process, with its arguments, input and output
 * replaced by strings, against a real local socket server that echoes each request. One test goes
 * through the exit codes for a reply, no connection, wrong usage and no answer in time, then
 * checks how a name becomes a socket path.
 */
#include "automation/CommandPipeServer.h"
#include "automation/pipe-client/PipeClient.h"
#include "automation/platform/LocalSocket.h"

#include "automation/PipeTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace pipeclienttest
{
struct Run
{
    int code;
    std::string out, err;
};

Run runClient (std::vector<std::string> arguments, const std::string& input = {})
{
    // The program name goes in first, as in a real argv. The pointers are collected only after
    // this insertion, since it may move the strings they point to.
    arguments.insert (arguments.begin(), "fellmoor-pipe");
    std::vector<const char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.c_str());

    std::istringstream in (input);
    std::ostringstream out, err;
    const auto code = pipeclient::run ((int) argv.size(), argv.data(), in, out, err);
    return { code, out.str(), err.str() };
}

class PipeClientTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (sockets.prepare()); }

    pipetestsupport::ScopedSocketFolder sockets;
    // Declared after the socket folder because its path comes from there. It does not listen until
    // a test calls start().
    CommandPipeServer server { sockets.pathOf ("corvane"), [] (const juce::String& text, ReplyCallback reply)
                               { reply (juce::var ("got " + text)); } };
};

TEST_F (PipeClientTest, ExitCodesTellReplyConnectionUsageAndTimeOut)
{
    ASSERT_TRUE (server.start());

    const auto fromArgument = runClient ({ "{\"command\":\"help\"}" });
    EXPECT_EQ (fromArgument.code, pipeclient::exitReply) << fromArgument.err;
    // The reply is a JSON string, so the quotes of the echoed request come back escaped.
    EXPECT_EQ (fromArgument.out, "\"got {\\\"command\\\":\\\"help\\\"}\"\n");

    // With no request among the arguments, the client reads it from its input.
    const auto fromInput = runClient ({ "--name", "corvane", "--timeout", "2000" }, "abc");
    EXPECT_EQ (fromInput.code, pipeclient::exitReply);
    EXPECT_EQ (fromInput.out, "\"got abc\"\n");

    const auto bySocket = runClient ({ "--socket", sockets.pathOf ("corvane").toStdString(), "x" });
    EXPECT_EQ (bySocket.code, pipeclient::exitReply);

    const auto absent = runClient ({ "--name", "corvane-7", "x" });
    EXPECT_EQ (absent.code, pipeclient::exitNoConnection);
    EXPECT_NE (absent.err.find (sockets.pathOf ("corvane-7").toStdString()), std::string::npos) << absent.err;

    // Each set breaks one rule, such as two ways to name the socket, a timeout of zero or a name
    // that leaves the folder.
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "--name", "a", "--socket", "/tmp/x" }, { "--timeout", "soon" }, { "--timeout", "0" }, { "--name" },
             { "--name", "../corvane" }, { "--name", "a", "--name", "b" }, { "--bogus" }, { "a", "b" } })
    {
        const auto usage = runClient (arguments);
        EXPECT_EQ (usage.code, pipeclient::exitUsage) << arguments.front();
        EXPECT_NE (usage.err.find ("Usage:"), std::string::npos);
    }

    // Something listens but never answers: the client gives up in time.
    localsocket::Listening mute;
    std::string error;
    const auto mutePath = sockets.pathOf ("mute").toStdString();
    // The claimed socket listens, so connecting succeeds and only the answer is lacking. That
    // separates exitNoReply from exitNoConnection.
    ASSERT_EQ (localsocket::claim (mutePath, mute, error), localsocket::Claim::claimed) << error;
    const auto silent = runClient ({ "--socket", mutePath, "--timeout", "200", "{}" });
    EXPECT_EQ (silent.code, pipeclient::exitNoReply);
    EXPECT_NE (silent.err.find ("200 ms"), std::string::npos) << silent.err;
    localsocket::release (mutePath, mute);

    EXPECT_EQ (pipeclient::socketPathFor ("corvane-2"), localsocket::defaultFolder() + "/corvane-2");
    EXPECT_EQ (pipeclient::socketPathFor (".."), "");
}
}
