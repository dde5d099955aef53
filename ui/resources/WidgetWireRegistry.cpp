/*
 * Keeps a map from names to raw widget pointers and counts its changes, so a kept lookup can be
 * checked against the revision instead of repeated.
 */
#include "ui/resources/WidgetWireRegistry.h"

WidgetWireRegistry::~WidgetWireRegistry()
{
    canary = deadCanary;
}

void WidgetWireRegistry::add (const juce::String& wireName, Widget* widget)
{
    jassert (isValid());
    // emplace leaves a taken name alone, so a duplicate neither replaces the widget nor moves the
    // revision.
    if (widgets.emplace (wireName.toStdString(), widget).second)
        ++revision;
}

Widget* WidgetWireRegistry::find (const juce::String& wireName) const
{
    const auto it = widgets.find (wireName.toStdString());
    return it != widgets.end() ? it->second : nullptr;
}

juce::StringArray WidgetWireRegistry::getNames() const
{
    juce::StringArray names;
    names.ensureStorageAllocated ((int) widgets.size());
    for (const auto& entry : widgets)
        names.add (juce::String::fromUTF8 (entry.first.c_str(), (int) entry.first.size()));
    return names;
}

void WidgetWireRegistry::remove (const juce::String& wireName, Widget* widget)
{
    jassert (isValid());
    const auto it = widgets.find (wireName.toStdString());
    // A widget that came too late for the name must not evict the one that holds it.
    if (it != widgets.end() && it->second == widget)
    {
        widgets.erase (it);
        ++revision;
    }
}
