#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <utility>
#include <vector>

/** Section 1 of the state chunk: every ranged parameter's plain value in a
    "PersistedParameters" tree ("schemaGeneration" 103, one "Param" child with "id" and
    "value" per parameter, in parameter order), as tree text with its NUL. With leaveOutGlobals
    the ten global parameters are not written. A stand-in (a normalised value by id) is written
    instead of its parameter's value. Thread of the state call. */
juce::MemoryBlock writePersistedParameters (const juce::AudioProcessorValueTreeState& parameterState, bool leaveOutGlobals,
                                           const std::map<juce::String, float>& standIns = {});

/** The (id, value) pairs of every node, the root included and depth first, that carries both
    an "id" and a "value" property, whatever its type. */
std::vector<std::pair<juce::String, double>> readPersistedParameters (const juce::ValueTree& tree);

/** Sets each stored value, under its migrated id, through the host-notifying path; ids naming
    no parameter are skipped, and with keepGlobals so are the global ones. True when at least
    one parameter was set. */
bool applyPersistedParameters (juce::AudioProcessorValueTreeState& parameterState, const juce::ValueTree& tree,
                               bool keepGlobals);
