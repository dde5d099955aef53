/*
 * Gives widget tests a parameter store they can steer and inspect. Tests fill the value, info and
 * alias maps directly, and the widget under test reads them through the interface. Sets and
 * gestures go into one ordered log, so a test can check that a set falls between begin and end.
 * setValue tells no listener; change does, and itself leaves the counter and logs alone.
 */
#pragma once

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/IParameterSource.h"

#include <algorithm>
#include <map>
#include <vector>

namespace testsupport
{
/** An in-memory parameter source that records what widgets ask of it. */
struct FakeParameterSource : IParameterSource
{
    std::weak_ptr<int> getLifetimeToken() const override { return token; }
    float getValue (const juce::String& id) const override { return values.count (id) ? values.at (id) : 0.0f; }

    void setValue (const juce::String& id, float v) override
    {
        ++calls;
        values[id] = v;
        sent.push_back (v);
        events.add ("set " + id);
    }

    void beginGesture (const juce::String& id) override
    {
        ++calls;
        events.add ("begin " + id);
    }

    void endGesture (const juce::String& id) override
    {
        ++calls;
        events.add ("end " + id);
    }

    juce::String getTextForValue (const juce::String&, float v) const override { return juce::String (v); }
    // True only for an id with a stored value; an entry in infos or aliases isn't enough.
    bool hasParameter (const juce::String& id) const override { return values.count (id) > 0; }
    juce::NormalisableRange<float> getRange (const juce::String&) const override { return {}; }

    std::optional<ParameterInfo> getParameterInfo (const juce::String& id) const override
    {
        const auto found = infos.find (id);
        return found != infos.end() ? std::optional<ParameterInfo> (found->second) : std::nullopt;
    }

    juce::String resolveParameterId (const juce::String& id) const override
    {
        // Follows one alias only: with a to b and b to c, a gives b.
        const auto found = aliases.find (id);
        return found != aliases.end() ? found->second : id;
    }

    void addListener (const juce::String& id, IParameterListener* l) override
    {
        ++calls;
        listeners[id].push_back (l);
    }

    void removeListener (const juce::String& id, IParameterListener* l) override
    {
        ++calls;
        auto& list = listeners[id];
        // Drops each entry for this listener, so one removal undoes repeated adds.
        list.erase (std::remove (list.begin(), list.end(), l), list.end());
    }

    /** A change from elsewhere (host, automation), told to the listeners. */
    void change (const juce::String& id, float v)
    {
        values[id] = v;
        // Loops over a copy, because a listener may add or remove itself during the callback and
        // so change the list.
        for (auto* l : std::vector<IParameterListener*> (listeners[id]))
            l->parameterValueChanged (id, v);
    }

    // The weak pointer handed out expires with the source, unless a test holds its own copy.
    std::shared_ptr<int> token = std::make_shared<int> (0);
    std::map<juce::String, float> values;
    std::map<juce::String, ParameterInfo> infos;
    std::map<juce::String, juce::String> aliases;
    std::map<juce::String, std::vector<IParameterListener*>> listeners;
    std::vector<float> sent;
    juce::StringArray events;
    int calls = 0;
};
} // namespace testsupport
