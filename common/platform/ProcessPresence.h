#pragma once

#include <juce_core/juce_core.h>

// Which processes exist, and folders only their owner may enter. The preset audition names
// its backups by process id and must tell a crashed program's backup from a running one's.

/** This process's id. */
int getCurrentProcessId();

/** Whether a process with this id exists now, whoever owns it. Ids of 0 or less never do;
    a query that cannot tell counts as running, so nothing of a live process is taken. */
bool isProcessRunning (juce::int64 processId);

/** Lets only the folder's owner read, write or enter it; false when that failed. */
bool restrictFolderToOwner (const juce::File& folder);
