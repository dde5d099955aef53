#pragma once

#include "automation/CommandInterface.h"

/** Offline block rendering and the output peaks. */
namespace rendertools
{
    /** The largest capture per channel a render returns: every sample travels as a JSON
        number, and larger captures would not fit one reply. */
    constexpr int maximumCapturedSamples = 262144;

    /** Prepares a processor no host has prepared at 44100 Hz and 512 samples, and tells the
        framework the same rate and block size, as a host does. */
    void prepareLikeHost (CorvaneAudioProcessor& processor);

    void handleRenderAudioBlocks (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleGetAudioPeaks (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
