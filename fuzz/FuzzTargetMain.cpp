// The libFuzzer targets: one program, linked once, that each fellmoor_fuzz_<target> link to;
// the name it is started by picks the entry it feeds.

#include "fuzz/FuzzEntries.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The product logs refusals to stderr; runs close it (-close_fd_mask) to stay fast, so a failed
// check reports through a copy taken before libFuzzer closes it.
int reportFd = 2;
// In memory where the system has it (fuzz/FuzzEntries.cpp, scratchBase).
char home[64] = "/dev/shm/fellmoor-fuzz-home-XXXXXX";
juce::ScopedJuceInitialiser_GUI* framework = nullptr; // kept for the process, like the entries' context
const fuzzentries::Target* target = nullptr;
std::vector<std::string> flags;
std::vector<char*> arguments;

const fuzzentries::Target* targetNamed (const char* program)
{
    const char* prefix = "fellmoor_fuzz_";
    const char* name = std::strrchr (program, '/');
    name = name != nullptr ? name + 1 : program;
    if (std::strncmp (name, prefix, std::strlen (prefix)) != 0)
        return nullptr;
    return fuzzentries::findTarget (name + std::strlen (prefix));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    target = targetNamed ((*argv)[0]);
    if (target == nullptr)
    {
        std::fprintf (stderr, "Start this program as fellmoor_fuzz_<target>, a target of fuzz/corpus\n");
        std::abort();
    }

    // The target's own limits come first, so flags on the command line still override them.
    flags = { "-max_len=" + std::to_string (target->maxLength) };
    if (target->readerOnly)
        flags.push_back ("-detect_leaks=1");
    else
        // An apply entry takes one input in its share, so seeds outside it would add nothing
        // and leave the corpus; kept, their mutants reach the share.
        flags.push_back ("-keep_seed=1");
    arguments.push_back ((*argv)[0]);
    for (auto& flag : flags)
        arguments.push_back (flag.data());
    for (int i = 1; i < *argc; ++i)
        arguments.push_back ((*argv)[i]);
    arguments.push_back (nullptr);
    *argc = (int) arguments.size() - 1;
    *argv = arguments.data();

    // Each run gets its own home, so the instrument never reads or writes the user's settings,
    // presets or log.
    if (access ("/dev/shm", W_OK) != 0)
        std::strcpy (home, "/tmp/fellmoor-fuzz-home-XXXXXX");
    if (mkdtemp (home) == nullptr || setenv ("HOME", home, 1) != 0)
        std::abort();
    std::atexit ([] { juce::File (home).deleteRecursively(); });

    reportFd = dup (2);
    framework = new juce::ScopedJuceInitialiser_GUI();
    // Named files are replayed once each (a finding, a stored regression) and go the whole
    // way; only a run that searches from a corpus folder samples the apply paths.
    bool searching = false;
    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-' && juce::File::getCurrentWorkingDirectory().getChildFile ((*argv)[i]).isDirectory())
            searching = true;
    fuzzentries::sampleApplyPath (searching);
    fuzzentries::prepare (*target);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto problem = target->entry (data, size);
    if (problem.isNotEmpty())
    {
        dprintf (reportFd, "%s: %s\n", target->name, problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
