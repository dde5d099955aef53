#pragma once

#include "automation/CommandInterface.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"

#include <gtest/gtest.h>

namespace tooltestsupport
{
/** A processor and the interface of a plain component standing in for its editor; handlers
    are called straight, on this (message) thread. */
class ToolFixture : public ::testing::Test
{
protected:
    using Handler = void (*) (CommandInterface&, const juce::var&, ReplyCallback);

    explicit ToolFixture (int messageTimeoutMs = 10000)
        : ci (std::make_unique<CommandInterface> (*editor, processor, model, dataFolder, registry, messageTimeoutMs))
    {
    }

    /** The one reply of a handler to a request text. */
    juce::var call (Handler handler, const juce::String& text = "{}")
    {
        juce::var result;
        int replies = 0;
        handler (*ci, juce::JSON::parse (text), [&] (const juce::var& value) { result = value; ++replies; });
        EXPECT_EQ (replies, 1) << text;
        return result;
    }

    static juce::String json (const juce::var& value) { return juce::JSON::toString (value, true); }

    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    CorvaneAudioProcessor processor;
    std::unique_ptr<juce::Component> editor = std::make_unique<juce::Component>();
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    std::unique_ptr<CommandInterface> ci;
};
} // namespace tooltestsupport
