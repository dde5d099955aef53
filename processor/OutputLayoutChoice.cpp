#include "processor/OutputLayoutChoice.h"

sablor::ChannelLayoutInfo resolveOutputLayout (const juce::AudioChannelSet& mainOutput,
                                               UserOutputLayoutChoice& choice, int surroundStandard)
{
    const int n = mainOutput.size();

    bool drop = choice.active && sablor::makeChannelLayoutInfo (choice.type).numChannels > n;
    drop = drop || (choice.busChannelCount != 0 && choice.busChannelCount != n);

    if (drop)
    {
        choice.busChannelCount = 0;
        choice.active = false;
    }

    auto info = choice.active ? sablor::makeChannelLayoutInfo (choice.type)
                              : sablor::channelLayoutInfoForChannelSet (mainOutput);
    sablor::applySurroundStandard (info, surroundStandard);
    return info;
}
