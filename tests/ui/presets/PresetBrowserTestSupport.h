#pragma once

#include "persistence/PresetBrowserModel.h"
#include "persistence/PresetDirectory.h"
#include "persistence/PresetFile.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/resources/WidgetWireRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace presetbrowsertest
{

/** A preset file holding the metadata and an empty state. */
inline juce::File writePreset (const juce::File& folder, const juce::String& fileName, PresetMetadata metadata)
{
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName + ".cvp");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (presetfile::writeHeaderAndMetadata (out, metadata));
    EXPECT_TRUE (presetfile::writeState (out, juce::MemoryBlock()));
    return file;
}

inline PresetMetadata metadataNamed (const juce::String& name, juce::StringArray tags = {}, bool liked = false)
{
    PresetMetadata m;
    m.name = name;
    m.tags = std::move (tags);
    m.liked = liked;
    return m;
}

/** The tab's ways out to its owner and to the file actions, recorded. */
class RecordingTab : public PresetBrowserTabComponent
{
public:
    using PresetBrowserTabComponent::PresetBrowserTabComponent;

    bool renamePreset (int row, const juce::String& newName) override
    {
        renames.emplace_back (row, newName);
        return true;
    }

    std::vector<std::pair<int, juce::String>> renames;
};

/** A processor in a fresh per-user folder, whose default preset folder the tests fill before
    they make a tab. The processor exists first, so its own start-up finds no preset. */
struct TabFixture : testing::Test
{
    TabFixture()
        : owned (createPluginFilter()), processor (dynamic_cast<CorvaneAudioProcessor&> (*owned)),
          folder (PresetDirectory::getDefaultPresetFolder())
    {
        folder.createDirectory();
    }

    ~TabFixture() override
    {
        tab.reset();
        testsupport::pumpMessagesFor (5);
    }

    /** Bass, Lead (tagged warm) and Pad (liked). */
    void writeFixtureLibrary()
    {
        bass = writePreset (folder, "Bass", metadataNamed ("Bass"));
        lead = writePreset (folder, "Lead", metadataNamed ("Lead", { "warm" }));
        pad = writePreset (folder, "Pad", metadataNamed ("Pad", {}, true));
    }

    RecordingTab& makeTab (int width = 1130, int height = 610)
    {
        tab.reset();
        tab = std::make_unique<RecordingTab> (processor, model, wires);
        tab->setSize (width, height);
        tab->onAuditionRequested = [this] (const juce::File& f) { auditionRequests.push_back (f); };
        return *tab;
    }

    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto& e : tab->getFilteredEntries())
            names.add (getPresetDisplayName (e));
        return names;
    }

    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> owned;
    CorvaneAudioProcessor& processor;
    juce::File folder;
    juce::File bass, lead, pad;
    PresetBrowserModel model;
    WidgetWireRegistry wires;
    std::unique_ptr<RecordingTab> tab;
    std::vector<juce::File> auditionRequests;
};

} // namespace presetbrowsertest
