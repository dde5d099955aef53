#include "standalone/platform/ProbeChildProcess.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

ProbeChildProcess::~ProbeChildProcess()
{
    if (hasEnded())
        return;

    // The probe means nothing without its owner. A killed child can take a while to go (a
    // driver call it is stuck in ends first), so it is reaped on a thread of its own rather
    // than blocking the caller or being left a zombie.
    terminate();
    std::thread ([child = pid]
                 {
                     int status = 0;
                     while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
                     {
                     }
                 })
        .detach();
}

bool ProbeChildProcess::start (const juce::StringArray& command)
{
    if (pid > 0 || command.isEmpty() || command[0].isEmpty())
        return false;

    std::vector<std::string> args;
    for (auto& a : command)
        args.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t child = -1;
    // posix_spawnp reports a missing or unrunnable program here, not as an exit code.
    if (posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    pid = child;
    ended = false;
    exitCode.reset();
    return true;
}

bool ProbeChildProcess::hasEnded()
{
    if (pid <= 0 || ended)
        return true;

    int status = 0;
    const auto result = ::waitpid (pid, &status, WNOHANG);

    if (result == 0)
        return false;

    ended = true;

    if (result == pid && WIFEXITED (status))
        exitCode = WEXITSTATUS (status);

    return true;
}

void ProbeChildProcess::terminate()
{
    if (pid > 0 && ! ended)
        ::kill (pid, SIGKILL);
}

juce::File getOwnExecutableFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
