#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationRoutingPublisher.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace modulationroutingpublishertest
{
void fillEmpty (ModulationRoutingSnapshot&) {}

TEST (ModulationRoutingPublisher, RetiresUntilTheEpochHasPassed)
{
    ModulationRoutingPublisher publisher;
    EXPECT_EQ (publisher.current(), nullptr);

    // The audio thread is inside a block throughout: it may hold what it loaded.
    publisher.enterBlock();

    publisher.rebuild (fillEmpty);
    const auto* first = publisher.current();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (publisher.getNumRetired(), 0);

    // No block ran: the first snapshot is retired with epoch 1 and stays.
    publisher.rebuild (fillEmpty);
    EXPECT_NE (publisher.current(), first);
    EXPECT_EQ (publisher.getNumRetired(), 1);
    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.getNumRetired(), 2);

    // One block passes: both are freed (epochs 1 and 1); the one replaced now stays.
    publisher.finishBlock();
    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.getNumRetired(), 1);
    EXPECT_EQ (publisher.getBlockCounter(), 1u);

    publisher.finishBlock();
    publisher.finishBlock();
    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.getNumRetired(), 1);
}

// A host that stops calling the processor, or no audio device at all: what is retired is
// freed once the audio thread is seen outside a block, and what a block holds is kept.
TEST (ModulationRoutingPublisher, WhileNoBlockRunsTheRetiredAreFreedAtOnce)
{
    ModulationRoutingPublisher publisher;
    publisher.rebuild (fillEmpty);

    for (int i = 0; i < 5000; ++i)
        publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.getNumRetired(), 0);
    EXPECT_EQ (publisher.getBlockCounter(), 0u);

    // A block begins and loads the routing; the one it holds stays until the block is over.
    publisher.enterBlock();
    const auto* held = publisher.current();
    publisher.rebuild (fillEmpty);
    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.getNumRetired(), 2);
    EXPECT_NE (publisher.current(), held);

    publisher.finishBlock();
    publisher.leaveBlock();
    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.getNumRetired(), 0);
}

TEST (ModulationRoutingPublisher, SerialsRiseAndAThrowingBuildPublishesNothing)
{
    ModulationRoutingPublisher publisher;
    publisher.enterBlock(); // keeps what is retired
    publisher.rebuild (fillEmpty);
    const auto serial = publisher.current()->serial;
    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.current()->serial, serial + 1);

    const auto* before = publisher.current();
    EXPECT_THROW (publisher.rebuild ([] (ModulationRoutingSnapshot&) { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ (publisher.current(), before);
    EXPECT_EQ (publisher.getNumRetired(), 1);

    publisher.rebuild (fillEmpty);
    EXPECT_EQ (publisher.current()->serial, serial + 2);
}

// A reader that keeps loading the routing, reading through it and ending blocks while two
// builders publish: under ThreadSanitizer (FELLMOOR_TSAN) a snapshot freed too early or an
// unguarded retired list is reported.
TEST (ModulationRoutingPublisher, BuildersAndAReaderDoNotRace)
{
    ModulationRoutingPublisher publisher;
    publisher.rebuild (fillEmpty);

    std::atomic<bool> stop { false };
    std::atomic<long> checksum { 0 };

    std::thread reader ([&]
    {
        uint64_t lastSerial = 0;
        while (! stop.load())
        {
            publisher.enterBlock();
            const auto* routing = publisher.current();
            long sum = routing->totalTapCount + routing->taps.total;
            for (int u = 0; u < 9; ++u)
                sum += routing->units[u].getNumTaps() + routing->beatsLinks.count[u];
            EXPECT_GE (routing->serial, lastSerial);
            lastSerial = routing->serial;
            checksum.fetch_add (sum, std::memory_order_relaxed);
            publisher.finishBlock();
            publisher.leaveBlock();
        }
    });

    const auto build = [&] (int taps)
    {
        for (int i = 0; i < 300; ++i)
            publisher.rebuild ([taps] (ModulationRoutingSnapshot& s)
            {
                VortaneDefinitions units;
                for (int t = 0; t < taps; ++t)
                    units[1].addTap (ModulationTap (0.0f, 1.0f, "dest:60"));
                fillModulationRoutingSnapshot (s, units);
            });
    };

    std::thread builderA (build, 2);
    std::thread builderB (build, 5);
    builderA.join();
    builderB.join();
    stop.store (true);
    reader.join();

    EXPECT_GT (publisher.getBlockCounter(), 0u);
    EXPECT_GT (checksum.load(), 0);
}

struct ProcessorRouting : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
};

TEST_F (ProcessorRouting, ConstructionPublishesTheDefaultUnits)
{
    const auto* routing = processor->getModulationHub().getCurrentRouting();
    ASSERT_NE (routing, nullptr);
    EXPECT_EQ (routing->totalTapCount, 1);
    ASSERT_EQ (routing->units[0].getNumTaps(), 1);
    EXPECT_EQ (routing->units[0].getTap (0).destinationHandle, "dest:2");
    EXPECT_EQ (routing->units[0].attackPath.getPointCount(), 3);
    // Voice level is filed for the voices only.
    EXPECT_EQ (routing->taps.total, 0);
    EXPECT_EQ (routing->voiceTaps.total, 8);
}

TEST_F (ProcessorRouting, RebuildCopiesTheUnitsAndCallsTheListeners)
{
    int calls = 0;
    const auto id = processor->addRoutingChangedListener ([&] { ++calls; });
    processor->getModulationHub().enterRoutingBlock(); // a block in progress holds the routing it loaded

    processor->getModulationHub().getVortaneDefinitions()[4].addTap (ModulationTap (0.0f, 0.5f, "dest:60"));
    const auto* before = processor->getModulationHub().getCurrentRouting();
    processor->getModulationHub().rebuildModulationRouting();

    const auto* routing = processor->getModulationHub().getCurrentRouting();
    EXPECT_NE (routing->serial, before->serial);
    EXPECT_EQ (routing->totalTapCount, 2);
    EXPECT_EQ (routing->taps.buckets[484].count, 1);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (processor->getModulationHub().getNumRetiredRoutings(), 1);

    // The published copy does not follow later edits.
    processor->getModulationHub().getVortaneDefinitions()[4].clearTaps();
    EXPECT_EQ (routing->units[4].getNumTaps(), 1);

    processor->getModulationHub().finishRoutingBlock();
    processor->resetModulationToDefaults();
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (processor->getModulationHub().getNumRetiredRoutings(), 1);
    EXPECT_EQ (processor->getModulationHub().getCurrentRouting()->totalTapCount, 1);
    processor->getModulationHub().leaveRoutingBlock();
    processor->removeRoutingChangedListener (id);
}

// Edits with the processor prepared but no block processed (no audio device, a suspended
// plug-in): the routings they replace do not pile up.
TEST_F (ProcessorRouting, EditsWithoutBlocksKeepTheRetiredRoutingsFlat)
{
    processor->prepareToPlay (48000.0, 128);

    for (int i = 0; i < 3000; ++i)
    {
        processor->getModulationHub().getVortaneDefinitions()[i % 9].clearTaps();
        processor->getModulationHub().rebuildModulationRouting();
        ASSERT_EQ (processor->getModulationHub().getNumRetiredRoutings(), 0) << "edit " << i;
    }

    EXPECT_EQ (processor->getModulationHub().getRoutingBlockCounter(), 0u);
    processor->releaseResources();
}

// Blocks on one thread while the message thread rebuilds: under ThreadSanitizer a routing
// freed while a block reads it is reported.
TEST_F (ProcessorRouting, RebuildsWhileBlocksRunFromAnotherThread)
{
    processor->prepareToPlay (48000.0, 128);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        while (! stop.load())
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        auto& unit = processor->getModulationHub().getVortaneDefinitions()[1];
        if (i % 2 == 0)
            unit.addTap (ModulationTap (0.0f, 0.5f, "dest:2"));
        else
            unit.clearTaps();
        processor->getModulationHub().rebuildModulationRouting();
    }

    stop.store (true);
    audio.join();
    EXPECT_GT (processor->getModulationHub().getRoutingBlockCounter(), 0u);
    processor->releaseResources();
}
} // namespace

namespace modulationroutingpublishertest
{
TEST_F (ProcessorRouting, TapsOnASourcePanPositionMoveIt)
{
    auto& p = *processor;
    const struct { const char* key; bool delay; int source, axis; } cases[] = {
        { "dest:41", false, 2, 0 }, // layer 3, pan x
        { "dest:447", false, 7, 2 }, // layer 8, pan z
        { "dest:70", true, 0, 1 },  // delay a, pan y
        { "dest:86", true, 1, 2 },  // delay b, pan z
    };

    for (const auto& c : cases)
    {
        p.getModulationHub().getVortaneDefinitions()[0].clearTaps();
        p.getModulationHub().rebuildModulationRouting();
        const auto other = (c.source + 1) % (c.delay ? 4 : 8);
        const auto before = p.getModulationHub().getModulatedPanPosition (c.delay, c.source, c.axis);
        const auto otherBefore = p.getModulationHub().getModulatedPanPosition (c.delay, other, c.axis);
        const auto axisBefore = p.getModulationHub().getModulatedPanPosition (c.delay, c.source, (c.axis + 1) % 3);

        // An offset tap of full depth reading 1 pushes the position to the end of its range.
        p.getModulationHub().getVortaneDefinitions()[0].addTap (ModulationTap (0.0f, 1.0f, c.key, 0));
        p.getModulationHub().rebuildModulationRouting();
        p.getModulationHub().getModulationTapValues()[0][0] = 1.0f;

        EXPECT_LT (before, 1.0f) << c.key;
        EXPECT_NEAR (p.getModulationHub().getModulatedPanPosition (c.delay, c.source, c.axis), 1.0f, 1.0e-6f) << c.key;
        EXPECT_EQ (p.getModulationHub().getModulatedPanPosition (c.delay, other, c.axis), otherBefore) << c.key;
        EXPECT_EQ (p.getModulationHub().getModulatedPanPosition (c.delay, c.source, (c.axis + 1) % 3), axisBefore) << c.key;
        p.getModulationHub().getModulationTapValues()[0][0] = 0.5f;
    }

    EXPECT_EQ (p.getModulationHub().getModulatedPanPosition (false, 8, 0), 0.0f);
    EXPECT_EQ (p.getModulationHub().getModulatedPanPosition (true, 4, 0), 0.0f);
    EXPECT_EQ (p.getModulationHub().getModulatedPanPosition (false, 0, 3), 0.0f);
}
} // namespace
