/*
 * Settles which layout applies to a bus set and updates the caller's choice in place, keeping one
 * answer per width, so an answer for 6 channels survives a spell at 2.
 */
#include "processor/OutputLayoutChoice.h"

sablor::ChannelLayoutInfo resolveOutputLayout (const juce::AudioChannelSet& mainOutput,
                                               UserOutputLayoutChoice& choice, int surroundStandard)
{
    const int n = mainOutput.size();
    const auto remembered = [&choice] (int width) -> UserOutputLayoutChoice::Answer*
    { return width > 0 && width <= UserOutputLayoutChoice::maxRememberedWidth ? &choice.answers[(size_t) width] : nullptr; };

    // The old answer is stored before the reset clears active. A width of zero then means no
    // answer is in effect, which lets the lookup below run in this same call.
    if (choice.busChannelCount != 0 && choice.busChannelCount != n)
    {
        if (auto* previous = remembered (choice.busChannelCount))
            *previous = { true, choice.active, choice.type };

        choice.busChannelCount = 0;
        choice.active = false;
    }

    if (choice.busChannelCount == 0)
        if (auto* current = remembered (n); current != nullptr && current->answered)
            choice.answer (n, current->type, current->active);

    // This also catches an answer just recalled; its table entry stays.
    if (choice.active && sablor::makeChannelLayoutInfo (choice.type).numChannels > n)
    {
        choice.busChannelCount = 0;
        choice.active = false;
    }

    auto info = choice.active ? sablor::makeChannelLayoutInfo (choice.type)
                              : sablor::channelLayoutInfoForChannelSet (mainOutput);
    sablor::applySurroundStandard (info, surroundStandard);
    return info;
}
