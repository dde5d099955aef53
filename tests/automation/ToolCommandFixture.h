#pragma once

#include "automation/CommandInterface.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace toolcommandfixture
{
/** A command interface over an editor component the test fills, with a user folder, a socket
    folder and a capture folder ($FELLMOOR_CAPTURE_DIR) of its own. */
class ToolCommandFixture : public ::testing::Test
{
protected:
    explicit ToolCommandFixture (std::unique_ptr<juce::Component> editorToUse = std::make_unique<juce::Component>())
        : editor (std::move (editorToUse))
    {
        ci = std::make_unique<CommandInterface> (*editor, processor, model, dataFolder, registry);
    }

    /** The dispatcher's one reply to a request text. */
    juce::var dispatch (const juce::String& json)
    {
        juce::var result;
        int replies = 0;
        ci->executeCommand (json, [&] (const juce::var& value) { result = value; ++replies; });
        EXPECT_EQ (replies, 1) << json;
        return result;
    }

    /** Compact JSON, to compare whole replies with their key order. */
    static std::string text (const juce::var& v) { return juce::JSON::toString (v, true).toStdString(); }

    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    testsupport::TempFolder captures;
    testsupport::ScopedEnvironment captureFolder { "FELLMOOR_CAPTURE_DIR", captures.get().getFullPathName() };
    CorvaneAudioProcessor processor;
    std::unique_ptr<juce::Component> editor;
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    std::unique_ptr<CommandInterface> ci;
};
} // namespace toolcommandfixture
