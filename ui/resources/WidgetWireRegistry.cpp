#include "ui/resources/WidgetWireRegistry.h"

WidgetWireRegistry::~WidgetWireRegistry()
{
    canary = deadCanary;
}

void WidgetWireRegistry::add (const juce::String& wireName, Widget* widget)
{
    jassert (isValid());
    widgets.emplace (wireName.toStdString(), widget);
}

Widget* WidgetWireRegistry::find (const juce::String& wireName) const
{
    const auto it = widgets.find (wireName.toStdString());
    return it != widgets.end() ? it->second : nullptr;
}

void WidgetWireRegistry::remove (const juce::String& wireName, Widget* widget)
{
    jassert (isValid());
    const auto it = widgets.find (wireName.toStdString());
    if (it != widgets.end() && it->second == widget)
        widgets.erase (it);
}
