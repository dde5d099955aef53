/*
 * Runs real shell children through ProbeChildProcess to check that destroying the object leaves no
 * process behind and that an exit code comes back. The first test keeps only the process id and
 * asks the kernel about it once the owner has gone, while the second polls the object itself. Both
 * waits have a deadline.
 */
#include "standalone/platform/ProbeChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace probechildprocesstest
{
/** True once no process (a zombie included) has the id any more. */
bool isGoneWithin (pid_t pid, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Signal 0 delivers nothing and only tests whether the id exists. A zombie still has its
        // id, so ESRCH means the child was reaped as well as ended.
        if (::kill (pid, 0) != 0 && errno == ESRCH)
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}

TEST (ProbeChildProcess, AChildStillRunningAtDestructionIsEndedAndReaped)
{
    for (const bool killedFirst : { true, false })
    {
        SCOPED_TRACE (killedFirst ? "killed by the owner" : "left running");
        pid_t pid = -1;
        {
            ProbeChildProcess child;
            ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "sleep 30" }));
            pid = child.getProcessId();
            ASSERT_GT (pid, 0);
            if (killedFirst)
                child.terminate();
        }
        EXPECT_TRUE (isGoneWithin (pid, 5000)) << "no zombie is left behind";
    }
}

TEST (ProbeChildProcess, AnEndedChildReportsItsExitCode)
{
    ProbeChildProcess child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "exit 3" }));
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! child.hasEnded() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    ASSERT_TRUE (child.hasEnded());
    EXPECT_EQ (child.getExitCode(), 3);
    EXPECT_FALSE (ProbeChildProcess().start ({ "/no/such/program" }));
}
} // namespace
