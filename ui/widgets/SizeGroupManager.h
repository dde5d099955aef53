#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

class Widget;

/** The named width and height groups of one surface: every member is laid out at the size of
    the group's largest member. Group sizes are cached until a member joins, leaves or is
    invalidated. Not owning; must outlive its members; message thread only. */
class SizeGroupManager
{
public:
    /** Appends the widget unless it is already a member (creating the group when new). */
    void addToWidthGroup (const juce::String& group, Widget* widget);
    void addToHeightGroup (const juce::String& group, Widget* widget);

    /** The largest member's preferred (else cached intrinsic) width; 0 for an unknown or empty group. */
    int getGroupWidth (const juce::String& group);

    /** The largest member's cached intrinsic height; 0 for an unknown or empty group. */
    int getGroupHeight (const juce::String& group);

    /** Drops the cached size of every group holding the widget. */
    void invalidateWidget (Widget* widget);

    /** Removes the widget from every group; emptied groups stay known with size 0. */
    void removeWidget (Widget* widget);

    bool isInWidthGroup (const juce::String& group, const Widget* widget) const;
    bool isInHeightGroup (const juce::String& group, const Widget* widget) const;

private:
    using Groups = std::map<juce::String, std::vector<Widget*>>;
    using Cache = std::map<juce::String, int>;

    static void add (Groups& groups, Cache& cache, const juce::String& group, Widget* widget);

    Groups widthGroups, heightGroups;
    Cache widthCache, heightCache;
};
