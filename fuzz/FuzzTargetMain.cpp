// One libFuzzer target: FELLMOOR_FUZZ_TARGET names the entry it feeds.

#include "fuzz/FuzzEntries.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// The product logs refusals to stderr; runs close it (-close_fd_mask) to stay fast, so a failed
// check reports through a copy taken before libFuzzer closes it.
int reportFd = 2;
char home[] = "/tmp/fellmoor-fuzz-home-XXXXXX";
juce::ScopedJuceInitialiser_GUI* framework = nullptr; // kept for the process, like the entries' context
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Each run gets its own home, so the instrument never reads or writes the user's settings,
    // presets or log.
    if (mkdtemp (home) == nullptr || setenv ("HOME", home, 1) != 0)
        std::abort();
    std::atexit ([] { juce::File (home).deleteRecursively(); });

    reportFd = dup (2);
    framework = new juce::ScopedJuceInitialiser_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto entry = fuzzentries::findEntry (FELLMOOR_FUZZ_TARGET);
    if (entry == nullptr)
        std::abort();

    const auto problem = entry (data, size);
    if (problem.isNotEmpty())
    {
        dprintf (reportFd, "%s: %s\n", FELLMOOR_FUZZ_TARGET, problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
