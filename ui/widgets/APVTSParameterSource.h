#pragma once

#include "ui/widgets/ParameterInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

/** Widgets' access to the processor's parameter tree. The processor creates and owns one for
    its whole life. Message thread only. */
class APVTSParameterSource
{
public:
    explicit APVTSParameterSource (juce::AudioProcessorValueTreeState& tree);

    /** Stores a copy of the description under the id, replacing an earlier one. Notifies
        nobody and does not check that the id names a parameter. */
    void setParameterInfo (const juce::String& id, const ParameterInfo& info);

    /** The stored description of the id, if any. */
    std::optional<ParameterInfo> getParameterInfo (const juce::String& id) const;

private:
    juce::AudioProcessorValueTreeState* tree;
    std::map<juce::String, ParameterInfo> infos;

    JUCE_DECLARE_NON_COPYABLE (APVTSParameterSource)
};
