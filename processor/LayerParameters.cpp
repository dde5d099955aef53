/*
 * Builds parameter ids from a prefix, the layer's number and, for the delay sends, a suffix, then
 * hands each id to a helper that resets it or copies its value to the matching id of another
 * layer.
 */
#include "processor/LayerParameters.h"

#include "processor/ProcessorHelpers.h"
#include "params/ParameterIds.h"

namespace
{
// These follow the layer number, so layer 1 gives ids ending in 1_send and 1_post_filter.
const char* const sendSuffixes[] = { "_send", "_post_filter" };
} // namespace

void resetLayerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& layerNumber)
{
    for (auto* family : layerResetFamilies)
        resetParameterToDefault (tree, family + layerNumber);

    for (auto* prefix : delayLayerPrefixes)
        for (auto* suffix : sendSuffixes)
            resetParameterToDefault (tree, prefix + layerNumber + suffix);
}

void copyLayerParameters (juce::AudioProcessorValueTreeState& tree, int source, int destination)
{
    // Layer indices count from 0 and ids from 1: source 0 reads the ids numbered 1.
    const juce::String from (source + 1);
    const juce::String to (destination + 1);

    for (auto* family : layerCopyFamilies)
        copyIndexedParameterValue (tree, family, from, to, {});

    for (auto* prefix : delayLayerPrefixes)
        for (auto* suffix : sendSuffixes)
            copyParameterValue (tree, prefix + from + suffix, prefix + to + suffix);
}
