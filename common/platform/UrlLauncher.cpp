#include "common/platform/UrlLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

bool openUrlInBrowser (const juce::String& url)
{
    const auto lower = url.trim().toLowerCase();
    if (! (lower.startsWith ("https://") || lower.startsWith ("http://")) || url.containsAnyOf ("\r\n"))
        return false;

    const auto address = url.trim().toStdString();
    char program[] = "xdg-open";
    char* argv[] = { program, const_cast<char*> (address.c_str()), nullptr };

    pid_t child = 0;
    if (posix_spawnp (&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;

    // xdg-open hands the address over and exits; reap it off the caller's thread.
    std::thread ([child] { int status = 0; ::waitpid (child, &status, 0); }).detach();
    return true;
}
