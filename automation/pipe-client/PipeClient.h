#pragma once

#include <iosfwd>
#include <string>

/** The automation socket's client side: one request frame out, one reply frame back. Plain
    C++ on the socket layer, shared by the fellmoor-pipe program and the tests. */
namespace pipeclient
{
    inline constexpr const char* defaultName = "corvane";
    inline constexpr int defaultTimeoutMs = 15000;

    /** Exit codes of fellmoor-pipe. */
    enum ExitCode
    {
        exitReply = 0,
        exitNoConnection = 1,
        exitUsage = 2,
        exitNoReply = 3
    };

    /** The socket of an instance's logical name ("corvane", "corvane-2", ...); empty when
        the name is not a plain file name. */
    std::string socketPathFor (const std::string& name);

    struct Result
    {
        ExitCode code = exitNoReply;
        std::string reply; // the reply frame's payload
        std::string error; // what went wrong, for standard error
    };

    /** Connects, sends the payload as one frame and waits for one reply frame; the time limit
        covers the whole exchange. */
    Result request (const std::string& socketPath, const std::string& payload, int timeoutMs);

    /** The program: parses the arguments, reads the request from the arguments or the input,
        prints the reply and returns the exit code. */
    int run (int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

    std::string usage();
}
