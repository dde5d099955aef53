#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

class Widget;

/** The named width and height groups of one surface. This form records membership only. Not
    owning; message thread only. */
class SizeGroupManager
{
public:
    void addToWidthGroup (const juce::String& group, Widget* widget);
    void addToHeightGroup (const juce::String& group, Widget* widget);

    /** Drops what is cached for the widget's groups. */
    void invalidateWidget (Widget* widget);

    /** Removes the widget from every group. */
    void removeWidget (Widget* widget);

    bool isInWidthGroup (const juce::String& group, const Widget* widget) const;
    bool isInHeightGroup (const juce::String& group, const Widget* widget) const;

private:
    std::map<juce::String, std::set<const Widget*>> widthGroups, heightGroups;
};
