#pragma once

#include "engine/SurroundPannerScene.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Small parameter and placement helpers the editors share with the processor. */

/** Sets the id's parameter to its default value, notifying the host; nothing for an unknown id. */
void resetParameterToDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

/** Sets the destination to the source's normalised value, notifying the host; nothing unless
    both exist. */
void copyParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& sourceId,
                         const juce::String& destinationId);

/** copyParameterValue from prefix + sourceKey + suffix to prefix + destinationKey + suffix. */
void copyIndexedParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                                const juce::String& sourceKey, const juce::String& destinationKey,
                                const juce::String& suffix);

struct DefaultSourcePosition
{
    float x = 0.0f, y = 0.0f;
    bool valid = false;
};

/** Where a panner source with no stored position sits: the eight layers along a row in front,
    the four delays on a narrower row behind them. Not valid for any other source. */
DefaultSourcePosition defaultSourcePosition (sablor::PannerInputIdentity source) noexcept;

/** A value with a modulation applied, as the editor shows it: scaled by (modulation + 1) in
    mode 1, offset by it otherwise, then limited to 0..1. */
float combineModulationValue (float value, float modulation, int mode) noexcept;
