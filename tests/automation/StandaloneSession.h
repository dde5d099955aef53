#pragma once

#include "automation/pipe-client/PipeClient.h"

#include "support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef FELLMOOR_STANDALONE_APP
 #error "FELLMOOR_STANDALONE_APP must name the built standalone program"
#endif

namespace standalonesession
{
/** The built standalone program, started for one test under the test's X display with a home,
    socket folder and working folder of its own, and spoken to over its automation socket.

    Construction returns once the program answers on its socket (or it failed to: see
    isServing() and log()). The destructor ends a program still running: SIGTERM, then SIGKILL. */
class StandaloneSession
{
public:
    explicit StandaloneSession (juce::StringArray extraArguments = {},
                                std::vector<std::pair<juce::String, juce::String>> extraEnvironment = {},
                                int startTimeoutMs = 60000)
    {
        home = root.get().getChildFile ("home");
        runtime = root.get().getChildFile ("runtime");

        // Another session's runtime folder, when given, is shared: both serve in one folder.
        for (const auto& [name, value] : extraEnvironment)
            if (name == "XDG_RUNTIME_DIR")
                runtime = juce::File (value);

        // --title NAME serves "corvane-NAME" (a NAME of safe characters here).
        if (const auto title = extraArguments.indexOf ("--title"); title >= 0 && title + 1 < extraArguments.size())
            instanceName = "corvane-" + extraArguments[title + 1];
        working = root.get().getChildFile ("work");
        for (const auto& folder : { home, runtime, working })
            folder.createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
        logFile = root.get().getChildFile ("program.log");

        start (extraArguments, extraEnvironment);
        serving = waitUntilServing (startTimeoutMs);
    }

    ~StandaloneSession()
    {
        if (pid <= 0 || exitCode.has_value())
            return;

        ::kill (pid, SIGTERM);
        if (! waitForExit (5000).has_value())
        {
            ::kill (pid, SIGKILL);
            waitForExit (5000);
        }
    }

    /** True once the program answered a request on its socket. */
    bool isServing() const noexcept { return serving; }

    /** The socket of the given instance name; by default the one the program serves first. */
    juce::String socketPath (const juce::String& name = {}) const
    {
        return runtime.getChildFile ("corvane").getChildFile (name.isNotEmpty() ? name : instanceName).getFullPathName();
    }

    const juce::File& runtimeFolder() const noexcept { return runtime; }

    /** One request; the parsed reply, or a void var when none came in time (lastError says why). */
    juce::var send (const juce::var& requestObject, int timeoutMs = 15000)
    {
        return requestText (juce::JSON::toString (requestObject, true), timeoutMs);
    }

    /** A request of the command and the given keys, e.g. request ("get_parameter", { { "id", "level_1" } }). */
    juce::var request (const juce::String& command, std::initializer_list<std::pair<const char*, juce::var>> keys = {},
                       int timeoutMs = 15000)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("command", command);
        for (const auto& [key, value] : keys)
            object->setProperty (key, value);
        return send (juce::var (object), timeoutMs);
    }

    juce::var requestText (const juce::String& text, int timeoutMs = 15000)
    {
        const auto result = pipeclient::request (socketPath().toStdString(), text.toStdString(), timeoutMs);
        lastError = juce::String (result.error);
        if (result.code != pipeclient::exitReply)
            return {};

        juce::var reply;
        if (! juce::JSON::parse (juce::String::fromUTF8 (result.reply.data(), (int) result.reply.size()), reply).wasOk())
            lastError = "reply is not JSON: " + juce::String (result.reply);
        return reply;
    }

    /** The exit code once the program has ended within the time; nothing while it still runs. */
    std::optional<int> waitForExit (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! exitCode.has_value() && pid > 0)
        {
            int status = 0;
            const auto r = ::waitpid (pid, &status, WNOHANG);
            if (r == pid)
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            else if (r < 0 || std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return exitCode;
    }

    bool isRunning() { return pid > 0 && ! waitForExit (0).has_value(); }

    /** What the program wrote to its standard output and error so far. */
    juce::String log() const { return logFile.loadFileAsString(); }

    const juce::File& homeFolder() const noexcept { return home; }
    const juce::File& workingFolder() const noexcept { return working; }
    pid_t processId() const noexcept { return pid; }

    juce::String lastError;

private:
    void start (const juce::StringArray& extraArguments, const std::vector<std::pair<juce::String, juce::String>>& extraEnvironment)
    {
        // Everything the child needs is built before fork: after it only exec-safe calls run.
        std::vector<std::string> arguments { FELLMOOR_STANDALONE_APP, "--automation" };
        for (const auto& a : extraArguments)
            arguments.push_back (a.toStdString());

        std::vector<std::pair<std::string, std::string>> settings { { "HOME", home.getFullPathName().toStdString() },
                                                                    { "XDG_RUNTIME_DIR", runtime.getFullPathName().toStdString() } };
        for (const auto& [name, value] : extraEnvironment)
            if (name != "XDG_RUNTIME_DIR")
                settings.emplace_back (name.toStdString(), value.toStdString());

        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            bool replaced = false;
            for (const auto& [name, value] : settings)
                replaced = replaced || entry.rfind (name + "=", 0) == 0;
            if (! replaced)
                environment.push_back (entry);
        }
        for (const auto& [name, value] : settings)
            environment.push_back (name + "=" + value);

        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        const auto workingPath = working.getFullPathName().toStdString();
        const int logFd = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        pid = ::fork();
        if (pid == 0)
        {
            if (logFd >= 0)
            {
                ::dup2 (logFd, STDOUT_FILENO);
                ::dup2 (logFd, STDERR_FILENO);
            }
            if (::chdir (workingPath.c_str()) == 0)
                ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }

        if (logFd >= 0)
            ::close (logFd);
    }

    bool waitUntilServing (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (pid > 0 && std::chrono::steady_clock::now() < end)
        {
            if (waitForExit (0).has_value())
                return false;
            if (juce::File (socketPath()).exists() && request ("help", {}, 2000).isObject())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return false;
    }

    testsupport::TempFolder root;
    juce::File home, runtime, working, logFile;
    juce::String instanceName { "corvane" };
    pid_t pid = -1;
    std::optional<int> exitCode;
    bool serving = false;
};
} // namespace standalonesession
