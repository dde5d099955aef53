#pragma once

#include "automation/CommandInterface.h"
#include "automation/PipeTestSupport.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace tooleditorfixture
{
/** The program's own editor on a processor in a fresh home, with its automation interface
    serving a private socket folder; requests go through the interface's dispatcher on the
    message thread, as the pipe hands them over. */
struct EditorWithTools
{
    EditorWithTools()
    {
        editor = fixture.openEditor();
    }

    ~EditorWithTools() { editor.reset(); }

    CommandInterface& commands() const { return *editor->getCommandInterface(); }

    juce::var run (const juce::String& requestText) const
    {
        juce::var result;
        int replies = 0;
        commands().executeCommand (requestText, [&] (const juce::var& value) { result = value; ++replies; });
        EXPECT_EQ (replies, 1) << requestText;
        return result;
    }

    juce::var run (const juce::var& request) const { return run (juce::JSON::toString (request, true)); }

    void showTab (MainTabId id) const { editor->getMainTabs()->setCurrentTabIndex ((int) id); }

    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

/** A request object from a command and keys. */
inline juce::var request (const juce::String& command, std::initializer_list<std::pair<const char*, juce::var>> keys = {})
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("command", command);
    for (const auto& [key, value] : keys)
        object->setProperty (key, value);
    return juce::var (object);
}

inline juce::String errorOf (const juce::var& reply)
{
    return reply["success"] ? juce::String ("(success)") : reply["error"].toString();
}
} // namespace tooleditorfixture
