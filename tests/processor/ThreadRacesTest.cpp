// Work a host does on other threads while the audio thread renders. Run under ThreadSanitizer
// these report any unguarded access; without it they still check the results.

#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"
#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "StateChunkLayout.h"
#include "processor/ModulationHub.h"
#include "processor/LayerBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace threadracestest
{
// Shared by prepareToPlay and every buffer rendered here, so a block has exactly the prepared
// size. 128 samples at 48 kHz last about 2.7 ms.
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** A prepared processor and an audio thread that renders blocks the way a host does, under
    the callback lock, with a sine at its inputs and a note now and then. */
struct Races : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the temporary home has to exist
    // before the processor is created and outlive it.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    std::atomic<bool> stop { false };
    // Counts turns of the audio loop, including those where a suspended processor skipped
    // rendering, so a waiter is not held up by a suspension.
    std::atomic<int> blocks { 0 };
    std::thread audio;

    void SetUp() override
    {
        processor->setToolbarPlayEnabled (false);
        processor->prepareToPlay (rate, blockSize);
    }

    void TearDown() override
    {
        // Joins before releaseResources, so no block can be rendering while the resources go.
        // TearDown also runs after a failed ASSERT, which makes this the place that ends the
        // thread on an early exit.
        stopAudio();
        processor->releaseResources();
    }

    // For one call per test: stopAudio leaves stop set, and nothing clears it again.
    void startAudio()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            // The block number carries the phase on: block 1 starts at sample 128, so the sine has
            // no jump at block borders.
            for (int b = 0; ! stop.load(); ++b)
            {
                // Filled again for each block, because processBlock puts its output into the same
                // buffer.
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.4f * std::sin ((float) (b * blockSize + i) * 0.05f));

                juce::MidiBuffer midi;
                // Blocks 0, 8 and 16 start notes 48, 56 and 64, then the pattern repeats. Each is
                // released five blocks later, at 5, 13 and 21.
                if (b % 8 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, 0.8f), 0);
                if (b % 8 == 5)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

                {
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    if (! processor->isSuspended())
                        processor->processBlock (buffer, midi);
                }

                // Counted after the lock is released, so a waiter that sees the new count knows
                // this block has left the callback lock.
                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });
    }

    void stopAudio()
    {
        // May be called twice: after the first join the thread is no longer joinable. Tests that
        // stop the audio themselves rely on this, since TearDown calls it again.
        stop.store (true);
        if (audio.joinable())
            audio.join();
    }

    // Needs a running audio thread, otherwise the count never reaches the target. A block already
    // under way at the call counts too.
    void waitForBlocks (int count)
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    void set (const char* id, float plainValue)
    {
        // Takes the value in the parameter's own units and converts it to the 0 to 1 range the
        // host call expects. A failed ASSERT leaves only this helper, not the test that called it.
        auto* p = processor->getParameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }
};

TEST_F (Races, SavesWhileALayerRecordsWriteWholeRecordsWithoutStoppingTheAudio)
{
    processor->setLayerRecording (0, true);
    startAudio();
    waitForBlocks (4);

    for (int i = 0; i < 12; ++i)
    {
        const auto before = blocks.load();
        const auto chunk = save();
        waitForBlocks (1);
        EXPECT_GT (blocks.load(), before) << "the audio went on";

        const auto parsed = testsupport::parseChunk (chunk.getData(), chunk.getSize());
        ASSERT_TRUE (parsed.ok) << i;
        // Section 2 holds the layer records back to back, layer 0 first, so reading from its start
        // gives the layer being recorded.
        const auto* layers = parsed.find (2);
        ASSERT_NE (layers, nullptr) << i;

        // With false the stream reads the parsed body in place instead of copying it, so parsed
        // has to outlive the reader.
        juce::MemoryInputStream in (layers->body, false);
        corvane::JuceStreamReaderAdapter reader (in);
        sablor::BlurLayer restored;
        restored.prepare (rate);
        EXPECT_NO_THROW (restored.readFrom (reader)) << i;
        EXPECT_EQ (restored.getTransportMode(), 0.0f) << "saved while recording";
    }
}

TEST_F (Races, ARecordingLayerIsSavedWithTheCallbackLockFreeWhetherOrNotItCanBeCopied)
{
    // Recorded into, then left: a block the save waited on would run on the thread below.
    processor->setLayerRecording (0, true);
    startAudio();
    waitForBlocks (16);
    // With the audio stopped the layer no longer changes by itself, which lets the saved bytes be
    // compared with a record written directly from it.
    stopAudio();
    ASSERT_TRUE (processor->isLayerRecording (0));
    // Marked as a take would mark it, so the record carries the loops.
    processor->getLayer (0)->setHasContent (0, true);

    for (const bool refuseCopies : { false, true })
    {
        // Written afresh on each pass, because the block that runs during the first save may
        // change the layer before the second.
        juce::MemoryOutputStream live;
        {
            corvane::JuceStreamWriterAdapter adapter (live);
            processor->getLayer (0)->writeTo (adapter);
        }
        ASSERT_GT (live.getDataSize(), (size_t) 60) << "the record holds loops";

        SCOPED_TRACE (refuseCopies ? "no copy to be had" : "a copy");
        processor->refuseLayerSaveCopiesForTests.store (refuseCopies);

        // Tells three outcomes apart: -1 if the hook was never called for layer 0, 0 if the
        // callback lock was taken, 1 if a block was rendered.
        int blocksWhileWritten = -1;
        processor->onLayerRecordWrittenForTests = [&] (int layer)
        {
            if (layer != 0)
                return;

            // The audio thread's own step: a block runs only when the lock can be had.
            std::thread block ([&]
            {
                blocksWhileWritten = 0;
                // Tries instead of waiting: if the saving thread held the lock, waiting here would
                // deadlock with the join below.
                if (processor->getCallbackLock().tryEnter())
                {
                    juce::AudioBuffer<float> buffer (2, blockSize);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    processor->processBlock (buffer, midi);
                    processor->getCallbackLock().exit();
                    blocksWhileWritten = 1;
                }
            });
            block.join();
        };

        const auto chunk = save();
        // The hook refers to locals of this pass, so it is cleared before they go out of scope.
        processor->onLayerRecordWrittenForTests = nullptr;
        EXPECT_EQ (blocksWhileWritten, 1) << "a block ran while the record was written";

        const auto parsed = testsupport::parseChunk (chunk.getData(), chunk.getSize());
        ASSERT_TRUE (parsed.ok);
        const auto* layers = parsed.find (2);
        ASSERT_NE (layers, nullptr);
        // The size is checked first so that memcmp stays inside the section. Only the front is
        // compared, as the other layers' records follow layer 0's.
        ASSERT_GE (layers->body.getSize(), live.getDataSize());
        // Taken before the block that ran meanwhile.
        EXPECT_EQ (std::memcmp (layers->body.getData(), live.getData(), live.getDataSize()), 0)
            << "the record saved is the layer's";
    }
}

TEST_F (Races, SavesDuringAnAudioImportWriteWholeRecords)
{
    // Twenty seconds of tone: the import records it into the layer a block at a time on its
    // own thread, long after its first message-thread step, and its completion waits here.
    testsupport::TempFolder folder;
    const auto file = folder["long.wav"];
    {
        const int frames = (int) rate * 20;
        juce::AudioBuffer<float> tone (1, frames);
        for (int i = 0; i < frames; ++i)
            tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        // The writer owns the stream and completes the WAV header when destroyed, so this scope
        // has to close before the import opens the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, frames));
    }

    processor->getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (3, file);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return processor->isLayerRecording (3); }, 20000))
        << "the import emptied and armed the layer";

    int savesDuringTheImport = 0;
    // No messages are pumped in this loop, so any step of the import left to the message thread
    // waits for the pump after it.
    while (processor->getLayerBank().getLayerFiles().isLayerLoading (3))
    {
        const auto chunk = save();
        const auto parsed = testsupport::parseChunk (chunk.getData(), chunk.getSize());
        ASSERT_TRUE (parsed.ok);
        const auto* layers = parsed.find (2);
        ASSERT_NE (layers, nullptr);

        juce::MemoryInputStream in (layers->body, false);
        corvane::JuceStreamReaderAdapter reader (in);
        // All eight records are read through one reader. A record of the wrong length would shift
        // the start of the next, so this checks their lengths as well as their contents.
        for (int i = 0; i < 8; ++i)
        {
            sablor::BlurLayer restored;
            restored.prepare (rate);
            EXPECT_NO_THROW (restored.readFrom (reader)) << "layer " << i;
        }
        ++savesDuringTheImport;
    }

    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! processor->isLayerRecording (3); }, 20000));
    // Guards against an empty pass, where the import was over before the first save.
    EXPECT_GT (savesDuringTheImport, 0);
    EXPECT_TRUE (processor->getLayer (3)->hasContent (0));
}

TEST_F (Races, RestoresOnAHostThreadHandTheCurveTreesToSavesAndReaders)
{
    juce::ValueTree editor ("CurveEditor");
    editor.setProperty ("marker", "curve 4", nullptr);
    processor->setCurveTrees (4, editor, juce::ValueTree ("CurveConfig"));
    // Saved before the host thread starts and only read afterwards, so both threads can use it
    // without a lock.
    const auto chunk = save();

    std::atomic<bool> restoring { true };
    std::thread host ([&]
    {
        for (int i = 0; i < 20; ++i)
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        restoring.store (false);
    });

    int readings = 0;
    while (restoring.load())
    {
        const auto marker = processor->getCurveEditorTree (4)["marker"].toString();
        // A reader may meet the tree without its marker or with the whole marker, but never with
        // part of one.
        EXPECT_TRUE (marker.isEmpty() || marker == "curve 4") << marker;
        const auto saved = save();
        EXPECT_TRUE (testsupport::parseChunk (saved.getData(), saved.getSize()).ok);
        // Lets work that a restore hands to the message thread run in between, so it overlaps with
        // later restores.
        testsupport::pumpMessagesFor (1);
        ++readings;
    }
    host.join();
    // Delivers what the last restore may still have queued before the final tree is checked.
    testsupport::pumpMessagesFor (20);

    EXPECT_GT (readings, 0);
    EXPECT_EQ (processor->getCurveEditorTree (4)["marker"].toString(), "curve 4");
}

// The editor reads the units on the message thread without a lock; restores on a host thread
// must not rewrite them under it, and what a restore brings is in its routing on return.
TEST_F (Races, RestoresOnAHostThreadLeaveTheUnitsToTheMessageThread)
{
    auto& units = processor->getModulationHub().getVortaneDefinitions();
    units[3].addTap (ModulationTap (0.0f, 0.5f, "dest:60"));
    units[3].setTimeSeconds (1.25f);
    processor->getModulationHub().rebuildModulationRouting();
    const auto chunk = save();
    // Clears the tap after saving, so a tap found in unit 3 later can only have come from a
    // restore.
    processor->resetModulationToDefaults();
    ASSERT_EQ (units[3].getNumTaps(), 0);

    std::atomic<bool> restoring { true };
    // A plain bool is enough: the host thread alone writes it, and the test reads it only after
    // the join.
    bool routedOnReturn = true;
    std::thread host ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            // The routing has to be right as soon as the restore returns, on the host thread,
            // while the units themselves may follow later on the message thread.
            routedOnReturn = routedOnReturn && processor->getModulationHub().getCurrentRouting()->units[3].getNumTaps() == 1;
        }
        restoring.store (false);
    });

    int readings = 0;
    while (restoring.load())
    {
        for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
        {
            // Both 0 taps (not yet restored) and 1 tap (restored) are valid here. The point of
            // these calls is to read the units while restores run.
            EXPECT_LE (units[u].getNumTaps(), 1);
            EXPECT_GE (units[u].attackPath.getPointCount(), 0);
        }
        const auto saved = save();
        EXPECT_TRUE (testsupport::parseChunk (saved.getData(), saved.getSize()).ok);
        testsupport::pumpMessagesFor (1);
        ++readings;
    }
    host.join();

    EXPECT_GT (readings, 0);
    EXPECT_TRUE (routedOnReturn);
    // Polls for up to five seconds, because the units are filled in only when the message thread
    // handles the restore.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return units[3].getNumTaps() == 1; }, 5000));
    EXPECT_EQ (units[3].timeSeconds, 1.25f);
}

TEST_F (Races, MessageThreadChangesReachTheVoicesAndLayersBetweenBlocks)
{
    startAudio();
    waitForBlocks (2);

    for (int i = 0; i < 60; ++i)
    {
        const bool on = i % 2 == 0;
        processor->getLayer (1)->setHasContent (0, on);       // the content flag the voices read
        processor->setLayerHasContent (2, on);                // the voices' layer flags
        // i % 8 is even exactly when i is, so layers 0, 2, 4 and 6 are muted and 1, 3, 5 and 7
        // unmuted.
        processor->setVoicesLayerMidiMute (i % 8, on);        // the editor keyboard's mute
        set ("mute_4", on ? 1.0f : 0.0f);
        set ("content_mode_5", on ? 1.0f : 0.0f);             // the layer mode, per block
        set ("surround_standard", on ? 1.0f : 0.0f);          // a bus-layout flip
        // Runs a pending asynchronous update here and now instead of leaving it to the message
        // loop, so the change meets the running audio in this same pass.
        processor->handleUpdateNowIfNeeded();
        if (i % 10 == 9)
            processor->stopAllNotes();                        // the toolbar's Stop
        testsupport::pumpMessagesFor (2);
        waitForBlocks (1);
    }

    stopAudio();
    // Stopped once more after the join: until then the audio thread could start a new note after
    // any earlier Stop, and the count could not be relied on to be zero.
    processor->stopAllNotes();
    EXPECT_EQ (processor->getActiveVoiceCount(), 0);
    // The last pass has i = 59, which is odd, so it left the flag off.
    EXPECT_FALSE (processor->getLayer (1)->hasContent (0));
}
} // namespace
