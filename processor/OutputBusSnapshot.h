#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The buses as the automation pipe thread reads them. Channel sets own heap memory and
    change on the host's thread, so every layout change publishes a copy under a lock that
    the audio thread never takes. */
struct OutputBusSnapshot
{
    bool hasOutputBus = false;
    juce::AudioChannelSet mainOutput, mainInput; // empty for a missing bus
    bool hostSpecifiedOutput = false;
    int resolvedWidth = 0;
    int engineLayoutChannels = 0;
};
