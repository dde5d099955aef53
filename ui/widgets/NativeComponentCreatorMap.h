#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

/** Makes one framework component for a layout node; may return null. */
using NativeComponentCreator = std::function<std::unique_ptr<juce::Component>()>;

/** Native-component creators by exact name. The process has one; each processor owns its own,
    so that one instance's components never read another instance's processor. Message thread
    only. */
class NativeComponentCreatorMap
{
public:
    /** Inserts the creator, replacing one already registered under the name. */
    void registerCreator (const juce::String& name, NativeComponentCreator creator) { creators[name] = std::move (creator); }

    void clear() { creators.clear(); }

    /** Null when no creator has the name. */
    const NativeComponentCreator* find (const juce::String& name) const
    {
        const auto it = creators.find (name);
        return it != creators.end() ? &it->second : nullptr;
    }

private:
    std::map<juce::String, NativeComponentCreator> creators;
};
