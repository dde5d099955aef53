#include "processor/LayerParameters.h"

#include "params/ParameterIds.h"

namespace
{
const char* const sendSuffixes[] = { "_send", "_post_filter" };

void resetToDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->getDefaultValue());
}

void copyValue (juce::AudioProcessorValueTreeState& tree, const juce::String& from, const juce::String& to)
{
    auto* source = tree.getParameter (from);
    auto* destination = tree.getParameter (to);

    if (source != nullptr && destination != nullptr)
        destination->setValueNotifyingHost (source->getValue());
}
} // namespace

void resetLayerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& layerNumber)
{
    for (auto* family : layerResetFamilies)
        resetToDefault (tree, family + layerNumber);

    for (auto* prefix : delayLayerPrefixes)
        for (auto* suffix : sendSuffixes)
            resetToDefault (tree, prefix + layerNumber + suffix);
}

void copyLayerParameters (juce::AudioProcessorValueTreeState& tree, int source, int destination)
{
    const juce::String from (source + 1);
    const juce::String to (destination + 1);

    for (auto* family : layerCopyFamilies)
        copyValue (tree, family + from, family + to);

    for (auto* prefix : delayLayerPrefixes)
        for (auto* suffix : sendSuffixes)
            copyValue (tree, prefix + from + suffix, prefix + to + suffix);
}
