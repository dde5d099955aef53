/*
 * Follows a processor through its life without a host: construction, loading of resources, reload,
 * preparation, one rendered block and release. The tests look at the editor side for the resource
 * folder, theme and file watching, and at the audio side for the prepared state. Each test has its
 * own scoped user data folder.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/HotReloadManager.h"
#include "ui/resources/ResourceManager.h"
#include "support/ProcessorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace processorlifetimetest
{
TEST (ProcessorLifetime, ConstructsAndDestroysWithoutPreparation)
{
    testsupport::ScopedUserDataFolder home;
    // Repeats the cycle so that anything left behind by one instance meets the next one's
    // construction.
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        ASSERT_NE (processor, nullptr);
        EXPECT_FALSE (dynamic_cast<CorvaneAudioProcessor&> (*processor).isPrepared());
    }
}

TEST (ProcessorLifetime, FindsTheResourceFolderFromTheRunningModule)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;

    // The test program sits below the source tree, whose Resources folder the walk reaches.
    EXPECT_EQ (processor.getEditorSide().getResourcesDirectory(),
               juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources"));
    EXPECT_TRUE (processor.getEditorSide().getResourceError().isEmpty());
}

TEST (ProcessorLifetime, LoadsTheShippedResourcesWithTheDarkThemeAndWatchesThem)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;

    ASSERT_TRUE (processor.getEditorSide().areResourcesLoaded());
    const auto& manager = processor.getEditorSide().getResourceManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_NE (manager->getPropertyResolver(), nullptr);
    EXPECT_EQ (manager->getCurrentThemeId(), "neumorphic-dark");
    EXPECT_EQ (manager->getActiveNamespaces(),
               juce::StringArray ({ "neumorphic-dark", "neumorphic-dark-desaturated" }));
    ASSERT_NE (processor.getEditorSide().getHotReload(), nullptr);
    EXPECT_TRUE (processor.getEditorSide().getHotReload()->isWatching());
}

TEST (ProcessorLifetime, UiReloadNotificationFreesRetiredSnapshots)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    auto& manager = testsupport::resourcesOf (processor);

    // Kept for its address. The retired snapshot is still counted after the reload, so it is alive
    // and the new resolver cannot have reused its address.
    const auto* first = manager.getPropertyResolver();
    ASSERT_TRUE (manager.reloadNow());
    ASSERT_NE (manager.getPropertyResolver(), first);
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 1u);

    int calls = 0;
    const auto id = processor.addUiReloadListener ([&] { ++calls; });
    // Until this notification a listener may still hold pointers into the old snapshot. Afterwards
    // the retired count drops from 1 to 0.
    processor.notifyUiReloadListeners();
    processor.removeUiReloadListener (id);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 0u);
}

TEST (ProcessorLifetime, PreparedProcessorRendersSilenceOverAnyInput)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 64);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_TRUE (processor.isPrepared());

    juce::AudioBuffer<float> buffer (2, 64);
    // Non-zero input, so that a processor passing its input through would fail the silence check
    // below.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    // A note with no recorded material in any layer must stay silent too.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    processor.releaseResources();
    EXPECT_FALSE (processor.isPrepared());
}
} // namespace
