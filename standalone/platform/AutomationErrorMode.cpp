/*
 * Makes the whole process, all its threads included, ignore SIGTRAP.
 */
#include "standalone/platform/AutomationErrorMode.h"

#include <csignal>

void enableAutomationErrorMode()
{
    std::signal (SIGTRAP, SIG_IGN);
}
