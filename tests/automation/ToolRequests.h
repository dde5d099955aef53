#pragma once

#include "automation/CommandInterface.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

/** Requests to the dispatcher on the calling (message) thread, and the reply's key order. */
namespace toolrequests
{
using Keys = std::vector<std::pair<const char*, juce::var>>;

inline juce::DynamicObject* makeObject (const Keys& entries)
{
    auto* object = new juce::DynamicObject();
    for (const auto& entry : entries)
        object->setProperty (entry.first, entry.second);
    return object;
}

/** The command with the object's keys (taken over), through the dispatcher; its one reply. */
inline juce::var dispatch (CommandInterface& ci, const juce::String& command, juce::DynamicObject* keys = nullptr)
{
    juce::var request (keys != nullptr ? keys : new juce::DynamicObject());
    request.getDynamicObject()->setProperty ("command", command);
    juce::var result;
    int replies = 0;
    ci.executeCommand (juce::JSON::toString (request), [&] (const juce::var& value) { result = value; ++replies; });
    EXPECT_EQ (replies, 1) << command;
    return result;
}

inline juce::var dispatch (CommandInterface& ci, const juce::String& command, const Keys& keys)
{
    return dispatch (ci, command, makeObject (keys));
}

inline juce::StringArray keyOrder (const juce::var& reply)
{
    juce::StringArray names;
    if (auto* object = reply.getDynamicObject())
        for (const auto& property : object->getProperties())
            names.add (property.name.toString());
    return names;
}
} // namespace toolrequests
