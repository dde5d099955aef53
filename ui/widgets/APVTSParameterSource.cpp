#include "ui/widgets/APVTSParameterSource.h"

APVTSParameterSource::APVTSParameterSource (juce::AudioProcessorValueTreeState& treeToUse) : tree (&treeToUse) {}

void APVTSParameterSource::setParameterInfo (const juce::String& id, const ParameterInfo& info)
{
    infos[id] = info;
}

std::optional<ParameterInfo> APVTSParameterSource::getParameterInfo (const juce::String& id) const
{
    const auto found = infos.find (id);
    if (found == infos.end())
        return std::nullopt;

    return found->second;
}
