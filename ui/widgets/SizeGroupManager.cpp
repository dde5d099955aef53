/*
 * Computes one shared width or height for widgets that carry the same group name. Width and height
 * groups are kept in separate maps, so a name used in both links nothing between them. Membership
 * changes and invalidation only drop cached sizes; the next size query walks the members and
 * stores the result again. A widget whose content or preferred width changes has to go through
 * invalidateWidget, and it has to be removed before it is destroyed, because the queries
 * dereference the stored plain pointers.
 */
#include "ui/widgets/SizeGroupManager.h"

#include "ui/widgets/Widget.h"

#include <algorithm>

namespace
{
// The map type is a template parameter because the manager's Groups alias is private and cannot be
// named here. Looking up with find keeps a mere question from creating the group.
template <typename Groups>
bool contains (const Groups& groups, const juce::String& group, const Widget* widget)
{
    const auto it = groups.find (group);
    return it != groups.end() && std::find (it->second.begin(), it->second.end(), widget) != it->second.end();
}
} // namespace

void SizeGroupManager::add (Groups& groups, Cache& cache, const juce::String& group, Widget* widget)
{
    auto& members = groups[group];
    if (std::find (members.begin(), members.end(), widget) != members.end())
        return;
    members.push_back (widget);
    cache.erase (group);
}

void SizeGroupManager::addToWidthGroup (const juce::String& group, Widget* widget)
{
    add (widthGroups, widthCache, group, widget);
}

void SizeGroupManager::addToHeightGroup (const juce::String& group, Widget* widget)
{
    add (heightGroups, heightCache, group, widget);
}

int SizeGroupManager::getGroupWidth (const juce::String& group)
{
    if (const auto cached = widthCache.find (group); cached != widthCache.end())
        return cached->second;
    const auto it = widthGroups.find (group);
    if (it == widthGroups.end())
        return 0;

    int largest = 0;
    for (auto* member : it->second)
    {
        const auto& c = member->getConstraints();
        // A preferred width replaces the intrinsic one even when it is smaller: a member
        // preferring 50 with 90 intrinsic counts as 50, and beside a member of 70 intrinsic the
        // group becomes 70.
        largest = std::max (largest, c.preferredWidth ? *c.preferredWidth : member->getCachedIntrinsicSize().getWidth());
    }
    widthCache[group] = largest;
    return largest;
}

int SizeGroupManager::getGroupHeight (const juce::String& group)
{
    if (const auto cached = heightCache.find (group); cached != heightCache.end())
        return cached->second;
    const auto it = heightGroups.find (group);
    if (it == heightGroups.end())
        return 0;

    // Heights follow the members' content only, whatever size they prefer.
    int largest = 0;
    for (auto* member : it->second)
        largest = std::max (largest, member->getCachedIntrinsicSize().getHeight());
    heightCache[group] = largest;
    return largest;
}

void SizeGroupManager::invalidateWidget (Widget* widget)
{
    for (const auto& group : widthGroups)
        if (std::find (group.second.begin(), group.second.end(), widget) != group.second.end())
            widthCache.erase (group.first);
    for (const auto& group : heightGroups)
        if (std::find (group.second.begin(), group.second.end(), widget) != group.second.end())
            heightCache.erase (group.first);
}

void SizeGroupManager::removeWidget (Widget* widget)
{
    const auto removeFrom = [widget] (Groups& groups, Cache& cache)
    {
        for (auto& group : groups)
        {
            auto& members = group.second;
            const auto it = std::remove (members.begin(), members.end(), widget);
            // Without a match the group keeps its cached size, since its members are unchanged.
            if (it == members.end())
                continue;
            members.erase (it, members.end());
            cache.erase (group.first);
        }
    };
    removeFrom (widthGroups, widthCache);
    removeFrom (heightGroups, heightCache);
}

bool SizeGroupManager::isInWidthGroup (const juce::String& group, const Widget* widget) const
{
    return contains (widthGroups, group, widget);
}

bool SizeGroupManager::isInHeightGroup (const juce::String& group, const Widget* widget) const
{
    return contains (heightGroups, group, widget);
}
