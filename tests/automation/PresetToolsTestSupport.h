/*
 * Sets up what the in-process preset tests need: a processor, a model and a command interface
 * built on first use, with a browser tab and an audition manager added on request. A test sends
 * request texts through the interface and gets the reply as a value or as one line of JSON. The
 * interface is handed the same model, wires and data folder string that the test can reach, so
 * both sides work on one state. Tab and audition are owned here and passed to the interface as raw
 * pointers, which is why the order of creation and teardown matters.
 */
#pragma once

#include "automation/CommandInterface.h"
#include "automation/PipeTestSupport.h"
#include "persistence/PresetBrowserModel.h"
#include "persistence/PresetDirectory.h"
#include "persistence/PresetFile.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "processor/ProcessorStateStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace presettoolstestsupport
{

/** The interface over a processor in a fresh per-user folder, whose default preset folder the
    tests fill before they open the browser tab (which scans once when it is made). */
struct ToolFixture : testing::Test
{
    ToolFixture()
        : owned (createPluginFilter()), processor (dynamic_cast<CorvaneAudioProcessor&> (*owned)),
          folder (PresetDirectory::getDefaultPresetFolder())
    {
        folder.createDirectory();
        // A fixed answer keeps the shift key of whoever runs the tests from influencing them.
        processor.getStateStore().setShiftKeyReader ([] { return false; });
        processor.setToolbarPlayEnabled (false);
    }

    ~ToolFixture() override
    {
        // Goes backwards through the dependencies: the interface holds raw pointers to the other
        // two, and the audition was built on the tab's preset directory. The messages are pumped
        // last, while the processor and the user folder still exist.
        ci.reset();
        audition.reset();
        tab.reset();
        testsupport::pumpMessagesFor (5);
    }

    CommandInterface& interface()
    {
        if (ci == nullptr)
            ci = std::make_unique<CommandInterface> (editor, processor, model, dataFolder, wires);
        return *ci;
    }

    PresetBrowserTabComponent& openTab()
    {
        // Assigning the new tab destroys an old one, so the interface must let go of its pointer
        // first. A second call therefore replaces the tab, and references to the earlier one end.
        interface().presetBrowserTab = nullptr;
        tab = std::make_unique<PresetBrowserTabComponent> (processor, model, wires);
        tab->setSize (1130, 610);
        interface().presetBrowserTab = tab.get();
        return *tab;
    }

    /** The browser's audition over the tab's list, bound to the tab as the editor binds it. */
    PresetAuditionManager& openAudition()
    {
        // Keeps a tab the test has already opened, along with its state, and opens one only if
        // there is none.
        auto& t = tab != nullptr ? *tab : openTab();
        audition = std::make_unique<PresetAuditionManager> (processor, t.getPresetDirectory(), juce::String());
        // The hooks capture the fixture and look up the audition when they fire, so they reach
        // whichever manager is current. They replace hooks that a test set on the tab before.
        t.onBeforePresetLoad = [this] { audition->suppressModificationForLoad(); };
        t.onPresetLoadFailed = [this] { audition->presetLoadFailed(); };
        t.onPresetLoaded = [this] (const juce::File& f) { audition->presetLoaded (f); };
        interface().auditionManager = audition.get();
        return *audition;
    }

    /** The dispatcher's one reply to a request text. */
    juce::var call (const juce::String& requestText)
    {
        juce::var result;
        int replies = 0;
        interface().executeCommand (requestText, [&] (const juce::var& value) { result = value; ++replies; });
        // The count is checked as soon as the command returns, so a command has to reply within
        // the call, once. No reply or two replies fail with the request text shown.
        EXPECT_EQ (replies, 1) << requestText;
        return result;
    }

    /** The reply as the pipe writes it, keys in their order. */
    juce::String callText (const juce::String& requestText) { return juce::JSON::toString (call (requestText), true); }

    static juce::String errorText (const juce::String& error)
    {
        return juce::JSON::toString (CommandInterface::makeResponse (false, error), true);
    }

    /** A preset of the processor's real state with the metadata. */
    juce::File writePreset (const juce::File& inFolder, const juce::String& fileName, PresetMetadata metadata)
    {
        // The extension is always added, so callers pass the bare stem: "Bass" gives Bass.cvp.
        const auto file = inFolder.getChildFile (fileName + presetfile::extension);
        EXPECT_TRUE (savePresetFile (file, processor, metadata));
        return file;
    }

    static PresetMetadata metadataOf (const juce::String& name, const juce::String& author = {},
                                      juce::StringArray tags = {}, const juce::String& notes = {})
    {
        PresetMetadata m;
        m.name = name;
        m.author = author;
        m.tags = std::move (tags);
        m.notes = notes;
        return m;
    }

    // Declared first, so the per-user folder is in place before the processor is created and
    // remains until after it is destroyed.
    testsupport::ScopedUserDataFolder home;
    pipetestsupport::ScopedSocketFolder sockets;
    std::unique_ptr<juce::AudioProcessor> owned;
    CorvaneAudioProcessor& processor;
    juce::File folder;
    PresetBrowserModel model;
    WidgetWireRegistry wires;
    std::string dataFolder;
    juce::Component editor;
    std::unique_ptr<PresetBrowserTabComponent> tab;
    std::unique_ptr<PresetAuditionManager> audition;
    std::unique_ptr<CommandInterface> ci;
};

} // namespace presettoolstestsupport
