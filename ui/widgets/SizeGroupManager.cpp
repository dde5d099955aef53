#include "ui/widgets/SizeGroupManager.h"

void SizeGroupManager::addToWidthGroup (const juce::String& group, Widget* widget) { widthGroups[group].insert (widget); }

void SizeGroupManager::addToHeightGroup (const juce::String& group, Widget* widget) { heightGroups[group].insert (widget); }

void SizeGroupManager::invalidateWidget (Widget*) {}

void SizeGroupManager::removeWidget (Widget* widget)
{
    for (auto* groups : { &widthGroups, &heightGroups })
        for (auto& group : *groups)
            group.second.erase (widget);
}

bool SizeGroupManager::isInWidthGroup (const juce::String& group, const Widget* widget) const
{
    const auto it = widthGroups.find (group);
    return it != widthGroups.end() && it->second.count (widget) > 0;
}

bool SizeGroupManager::isInHeightGroup (const juce::String& group, const Widget* widget) const
{
    const auto it = heightGroups.find (group);
    return it != heightGroups.end() && it->second.count (widget) > 0;
}
