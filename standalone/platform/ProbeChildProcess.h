#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

/** A child process whose only result is how it ended. Its standard streams are the
    parent's. Destroyed while the child runs, it kills the child and reaps it in the
    background. Not copyable; the owner's thread only. */
class ProbeChildProcess
{
public:
    ProbeChildProcess() = default;
    ~ProbeChildProcess();

    /** Starts command[0] with the rest as its arguments; false when it cannot be started. */
    bool start (const juce::StringArray& command);

    /** True once the child has ended (or was never started). Does not block. */
    bool hasEnded();

    /** The exit code of a child that ended by exiting; no value while it runs, when it was
        ended by a signal, or when it never started. */
    std::optional<int> getExitCode() const noexcept { return exitCode; }

    /** Ends the child at once (SIGKILL). */
    void terminate();

    /** The child's process id; -1 when none was started. */
    pid_t getProcessId() const noexcept { return pid; }

private:
    pid_t pid = -1;
    bool ended = false;
    std::optional<int> exitCode;

    JUCE_DECLARE_NON_COPYABLE (ProbeChildProcess)
};

/** The program's own executable file. */
juce::File getOwnExecutableFile();
