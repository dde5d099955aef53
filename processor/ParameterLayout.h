#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host parameter table, in creation order (host indices follow it). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
