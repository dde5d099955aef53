#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

class Widget;

/** Maps the "wire" names of a surface's widgets to the live widgets, so code can reach a
    particular widget without walking the tree. The first widget to take a name keeps it.
    Not owning. Message thread only.

    Owners create the registry before the widgets that register in it and destroy those
    widgets first, so every widget unregisters from a live registry. */
class WidgetWireRegistry
{
public:
    WidgetWireRegistry() = default;
    ~WidgetWireRegistry();

    /** Registers the widget when the name is free. */
    void add (const juce::String& wireName, Widget* widget);

    /** The registered widget, or null. Names compare as exact UTF-8 bytes. */
    Widget* find (const juce::String& wireName) const;

    /** Every registered name, in the map's own (unspecified) order. */
    juce::StringArray getNames() const;

    /** Removes the entry only when the name is registered to this very widget. */
    void remove (const juce::String& wireName, Widget* widget);

    /** Changes whenever an entry is added or removed: lookups kept from an equal revision
        still hold. */
    juce::uint64 getRevision() const noexcept { return revision; }

    /** A debugging aid for widget destructors (assert it): true while the registry is alive.
        It cannot be relied on once the registry's memory has been freed, so never branch on
        it; the destruction order above is what keeps widgets safe. */
    bool isValid() const noexcept { return canary == aliveCanary; }

    WidgetWireRegistry (const WidgetWireRegistry&) = delete;
    WidgetWireRegistry& operator= (const WidgetWireRegistry&) = delete;

private:
    static constexpr juce::uint32 aliveCanary = 0xabcd1234;
    static constexpr juce::uint32 deadCanary = 0xdeaddead;

    std::unordered_map<std::string, Widget*> widgets;
    juce::uint64 revision = 0;
    juce::uint32 canary = aliveCanary;
};

/** The widget wired under the name as the type asked for; null without a registry or a match. */
template <typename W>
W* findWired (const WidgetWireRegistry* registry, const juce::String& wireName)
{
    return registry != nullptr ? dynamic_cast<W*> (registry->find (wireName)) : nullptr;
}
