#include "common/platform/ProcessPresence.h"

#include <cerrno>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

int getCurrentProcessId()
{
    return (int) ::getpid();
}

bool isProcessRunning (juce::int64 processId)
{
    if (processId <= 0 || processId > std::numeric_limits<pid_t>::max())
        return false;

    // Signal 0 only checks: EPERM means it exists under another user, ESRCH that it ended.
    if (::kill ((pid_t) processId, 0) == 0)
        return true;

    return errno != ESRCH;
}

bool restrictFolderToOwner (const juce::File& folder)
{
    return ::chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU) == 0;
}
