#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Returns layer `layerNumber` ("1" to "8") to the defaults of its reset families and of its
    sends into the four delays. Ids that name no parameter are skipped; no gesture is opened.
    Message thread. */
void resetLayerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& layerNumber);

/** Copies the copy families and the four delay sends of layer `source` onto layer
    `destination` (both 0 to 7) as normalised values. Pairs with a missing side are skipped;
    no gesture is opened. Message thread. */
void copyLayerParameters (juce::AudioProcessorValueTreeState& tree, int source, int destination);
