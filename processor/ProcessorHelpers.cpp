/*
 * Small stateless helpers that set parameters by id, give panner sources a starting place and
 * compute a modulated value for display. The parameter helpers work on normalised values
 * throughout.
 */
#include "processor/ProcessorHelpers.h"

void resetParameterToDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->getDefaultValue());
}

void copyParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& sourceId,
                         const juce::String& destinationId)
{
    auto* source = tree.getParameter (sourceId);
    auto* destination = tree.getParameter (destinationId);

    // Copies the position, not the plain value: half travel on a linear 0 to 1 range becomes 50 on
    // a linear 0 to 100 range.
    if (source != nullptr && destination != nullptr)
        destination->setValueNotifyingHost (source->getValue());
}

void copyIndexedParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                                const juce::String& sourceKey, const juce::String& destinationKey,
                                const juce::String& suffix)
{
    // With "vortane_", "1", "2" and "_time" it copies vortane_1_time to vortane_2_time.
    copyParameterValue (tree, prefix + sourceKey + suffix, prefix + destinationKey + suffix);
}

DefaultSourcePosition defaultSourcePosition (sablor::PannerInputIdentity source) noexcept
{
    // Keys 0 to 7 run from -0.7 to 0.7 in steps of 0.2.
    if (source.kind == sablor::PannerInputIdentity::layer && source.key >= 0 && source.key <= 7)
        return { (float) source.key / 7.0f * 1.4f - 0.7f, -0.32f, true };
    // Keys 0 to 3 run from -0.39 to 0.39 in steps of 0.26.
    if (source.kind == sablor::PannerInputIdentity::delay && source.key >= 0 && source.key <= 3)
        return { (float) source.key / 3.0f * 0.78f - 0.39f, -0.6f, true };
    return {};
}

float combineModulationValue (float value, float modulation, int mode) noexcept
{
    // With value 0.5 and modulation 0.5, mode 1 gives 0.75 and other modes give 1.0.
    const auto combined = mode == 1 ? (modulation + 1.0f) * value : value + modulation;
    // A NaN from either side shows as the bottom of the range rather than propagating.
    return combined >= 0.0f ? (combined <= 1.0f ? combined : 1.0f) : 0.0f;
}
