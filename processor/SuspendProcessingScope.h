#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Suspends block processing (blocks output silence) for its lifetime, then restores the
    suspension state it found, so an outer suspension is not lifted early. Suspending waits
    for a block in progress to finish, since it takes the callback lock. */
class SuspendProcessingScope
{
public:
    explicit SuspendProcessingScope (juce::AudioProcessor& p) : processor (p), wasSuspended (p.isSuspended())
    {
        processor.suspendProcessing (true);
    }

    ~SuspendProcessingScope() { processor.suspendProcessing (wasSuspended); }

private:
    juce::AudioProcessor& processor;
    const bool wasSuspended;

    JUCE_DECLARE_NON_COPYABLE (SuspendProcessingScope)
};
