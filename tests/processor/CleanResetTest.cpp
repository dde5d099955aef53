/*
 * Drives a prepared processor through its reset and stop calls and checks what each one leaves
 * behind in parameters, layers, held notes, voices and MIDI learn. The reset tests first dirty the
 * state, then make one call and compare. Other tests follow MIDI controllers and notes from the
 * queue or from an audio block to the parameters and the host. Some effects arrive later: the
 * engine reset waits for the next block, and host notifications from the audio thread need the
 * message loop to run.
 */
#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"
#include "processor/LayerBank.h"
#include "processor/BlockRender.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace cleanresettest
{
struct CleanReset : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    // createPluginFilter returns the base class pointer and passes ownership to the caller, so the
    // result goes straight into a unique_ptr.
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };

    // The buffers in these tests hold 128 samples, the block size announced here.
    void SetUp() override { processor->prepareToPlay (48000.0, 128); }
    void TearDown() override { processor->releaseResources(); }

    // The result is dereferenced without a check, so the id must name an existing ranged
    // parameter.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters().getParameter (id));
    }
    // Tests give plain values, but setValueNotifyingHost expects 0 to 1, so the value goes through
    // the parameter's own range first.
    void set (const juce::String& id, float plainValue) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (plainValue)); }
    float get (const juce::String& id) { return processor->getParameters().getRawParameterValue (id)->load(); }
    // The stored default is normalised. Converting it back makes it comparable with get(), which
    // reads the plain value.
    float defaultOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getDefaultValue()); }

    // Draining also empties the queue, so tests call this to throw away earlier messages as well
    // as to inspect new ones.
    std::vector<juce::MidiMessage> drainQueue()
    {
        std::vector<juce::MidiMessage> queued;
        processor->getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { queued.push_back (m); });
        return queued;
    }
};

TEST_F (CleanReset, KeepsTheGlobalParametersAndResetsEverythingElse)
{
    set ("master_tune", 1.05f);
    set ("tint_hue", 0.25f);
    set ("level_1", 12.0f);
    set ("coarse_tune_4", 9.0f);
    set ("master_volume", 20.0f);
    // Layer indices start at 0 and parameter ids at 1, so layer 2 here and layer_has_content_3
    // below concern the same layer. The content and its parameter are set separately, and the
    // reset must clear both.
    processor->getLayer (2)->setHasContent (0, true);
    set ("layer_has_content_3", 1.0f);
    processor->setLayerRecording (5, true);
    processor->setSelectedLayer (5);
    processor->getModulationHub().getVortaneDefinitions()[3].addTap (ModulationTap (0.0f, 1.0f, "level_1"));

    auto& learn = processor->getMidiInputs().getMidiLearnManager();
    learn.armParameter ("level_2");
    learn.handleControllerChange (11, 0.5f);
    // Completes the learning now instead of waiting for the message loop, so level_2 is mapped to
    // controller 11 before the next parameter is armed.
    learn.handleUpdateNowIfNeeded();
    // Arming again leaves both a finished mapping and a waiting parameter for the reset to clear.
    learn.armParameter ("mute_1");
    int mappingChanges = 0;
    // Installed after the learning step, so the count covers the reset alone.
    learn.onMappingChanged = [&] { ++mappingChanges; };

    int restored = 0;
    processor->addStateRestoredListener ([&] { ++restored; });
    processor->resetToCleanStateAndNotify();

    EXPECT_NEAR (get ("master_tune"), 1.05f, 1.0e-4f);
    EXPECT_NEAR (get ("tint_hue"), 0.25f, 1.0e-4f);
    EXPECT_FLOAT_EQ (get ("level_1"), defaultOf ("level_1"));
    EXPECT_FLOAT_EQ (get ("coarse_tune_4"), defaultOf ("coarse_tune_4"));
    EXPECT_FLOAT_EQ (get ("master_volume"), defaultOf ("master_volume"));
    EXPECT_EQ (get ("layer_has_content_3"), 0.0f);
    EXPECT_FALSE (processor->getLayer (2)->hasContent (0));
    EXPECT_FALSE (processor->isAnyLayerRecording());
    // -1 means that no layer is selected.
    EXPECT_EQ (processor->getLayerBank().getSelectedLayer(), -1);
    // The call only requests the engine reset; the flag stays up until a block is processed.
    EXPECT_TRUE (processor->getBlockRender().isResetPending());
    EXPECT_EQ (processor->getModulationHub().getVortaneDefinitions()[3].getNumTaps(), 0);
    EXPECT_EQ (learn.getControllerForParameter ("level_2"), -1);
    EXPECT_EQ (learn.getArmedParameterId(), "");
    EXPECT_EQ (mappingChanges, 1);
    EXPECT_EQ (restored, 1);

    // The engine side follows at the next block.
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (processor->getBlockRender().isResetPending());
}

TEST_F (CleanReset, StopAllEndsNotesRecordingAndTheToolbarNote)
{
    processor->setToolbarPlayEnabled (true);
    processor->setToolbarPlayActive (true);
    processor->queueMidiMessage (juce::MidiMessage::noteOn (4, 70, (juce::uint8) 100));
    processor->setLayerRecording (1, true);
    processor->setSelectedLayer (1);

    int notesOff = 0;
    processor->addAllNotesOffListener ([&] { ++notesOff; });
    // No block runs after this call, so everything checked below must have changed within it,
    // apart from the engine reset, which is still pending.
    processor->stopAllAndRequestReset();

    EXPECT_FALSE (processor->getMidiInputs().isToolbarPlayActive());
    EXPECT_FALSE (processor->getToolbarPlayEnabled());
    EXPECT_FALSE (processor->getMidiInputs().getHeldNote (1, 60).held);
    EXPECT_FALSE (processor->getMidiInputs().getHeldNote (4, 70).held);
    EXPECT_FALSE (processor->isLayerRecording (1));
    EXPECT_EQ (processor->getLayerBank().getSelectedLayer(), -1);
    EXPECT_TRUE (processor->getBlockRender().isResetPending());
    EXPECT_EQ (notesOff, 1);
}

TEST_F (CleanReset, StopAllNotesSilencesSoundingVoicesAtOnce)
{
    processor->getLayer (0)->setHasContent (0, true);
    set ("layer_has_content_1", 1.0f);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    processor->processBlock (buffer, midi);
    // Without a sounding voice here, the zero count below would prove nothing.
    ASSERT_GE (processor->getActiveVoiceCount(), 1);

    // The count is read with no block in between, so the voices must end inside this call.
    processor->stopAllNotes();
    EXPECT_EQ (processor->getActiveVoiceCount(), 0); // no release tails
}

TEST_F (CleanReset, ControllersFromTheMessageThreadReachMidiLearn)
{
    auto& learn = processor->getMidiInputs().getMidiLearnManager();
    // The order of the list is checked at both ends: 75 ids run from index 0 to 74.
    ASSERT_EQ (learn.getLearnableParameterIds().size(), 75);
    EXPECT_EQ (learn.getLearnableParameterIds()[0], "master_transpose");
    EXPECT_EQ (learn.getLearnableParameterIds()[74], "filter_enabled_8");

    learn.armParameter ("level_1");
    processor->queueMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 10));
    // Runs the pending update on this thread, so the new mapping can be read without pumping
    // messages.
    learn.handleUpdateNowIfNeeded();
    EXPECT_EQ (learn.getControllerForParameter ("level_1"), 7);

    processor->queueMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 127));
    // Controller values are stored divided by 127, so 127 becomes 1.0, and the mapped parameter
    // takes the plain value at the top of its range.
    EXPECT_FLOAT_EQ (processor->getMidiInputs().getControllerState().controllers[7].load(), 1.0f);
    EXPECT_FLOAT_EQ (get ("level_1"), parameter ("level_1").convertFrom0to1 (1.0f));
}

TEST_F (CleanReset, ControllersFromTheAudioThreadReachTheHostThroughTheTimer)
{
    // The host's view: which parameter changed, and whether on the message thread.
    struct Host : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            calls.push_back ({ index, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        struct Call { int index; float value; bool messageThread; };
        std::vector<Call> calls;
    } host;
    processor->addListener (&host);

    auto& learn = processor->getMidiInputs().getMidiLearnManager();
    std::vector<bool> mappingChanges;
    // Records the thread of each call as well as the number of calls; the mapping callback must
    // arrive on the message thread.
    learn.onMappingChanged = [&] { mappingChanges.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread()); };
    learn.armParameter ("level_1");

    // Processes one block on a short-lived thread, which is therefore not the message thread.
    // Joining it before returning means the block is finished when the test looks at the results.
    // Each value gets its own sample position, which keeps the controllers in order.
    const auto block = [this] (std::initializer_list<int> values)
    {
        std::thread ([this, values]
                     {
                         juce::AudioBuffer<float> buffer (2, 128);
                         juce::MidiBuffer midi;
                         int position = 0;
                         for (auto v : values)
                             midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, v), position++);
                         processor->processBlock (buffer, midi);
                     })
            .join();
    };

    block ({ 10 });
    EXPECT_FALSE (learn.isUpdatePending()) << "nothing posted from the audio thread";
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! mappingChanges.empty(); }, 2000));
    // Goes on pumping after the first callback, so that a second, unwanted one would show up in
    // the counts below.
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (learn.getControllerForParameter ("level_1"), 7);
    ASSERT_EQ (mappingChanges.size(), 1u);
    EXPECT_TRUE (mappingChanges[0]);

    const auto levelIndex = parameter ("level_1").getParameterIndex();
    // Picks out the calls for level_1, because the host listener hears about changes to every
    // parameter. It is evaluated anew at each use, as host.calls grows while messages are pumped.
    auto heardLevel = [&]
    {
        std::vector<float> values;
        for (const auto& c : host.calls)
            if (c.index == levelIndex)
            {
                EXPECT_TRUE (c.messageThread);
                values.push_back (c.value);
            }
        return values;
    };
    ASSERT_EQ (heardLevel().size(), 1u) << "the learning message moves the parameter once";
    EXPECT_NEAR (heardLevel()[0], 10.0f / 127.0f, 1.0e-6f);

    // Forgets the learning message, so the next count covers the second block alone.
    host.calls.clear();
    // Two values in one block: the parameter must end at the one from 127, and the host must hear
    // 1.0 once, without the 20.
    block ({ 20, 127 });
    EXPECT_FLOAT_EQ (get ("level_1"), parameter ("level_1").convertFrom0to1 (1.0f)) << "applied in the block";
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! heardLevel().empty(); }, 2000));
    testsupport::pumpMessagesFor (50);
    ASSERT_EQ (heardLevel().size(), 1u) << "one notification with the last value";
    EXPECT_FLOAT_EQ (heardLevel()[0], 1.0f);
    EXPECT_EQ (mappingChanges.size(), 1u);
    processor->removeListener (&host);
}

TEST_F (CleanReset, HeldNotesAreReStruckOnEnabledChannelsOnly)
{
    processor->queueMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    processor->queueMidiMessage (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 1));
    processor->queueMidiMessage (juce::MidiMessage::noteOn (3, 41, (juce::uint8) 0)); // not held
    // Discards the messages queued by the playing above, leaving the held notes as the only source
    // for the replay.
    drainQueue();

    processor->replayHeldNotes (0);
    auto queued = drainQueue();
    // Two held notes give an off and an on each. The low four bits of the status byte hold the
    // channel minus one, so channel 3 gives 0x82 and 0x92. Each note comes back with its original
    // velocity, even when that is 1.
    ASSERT_EQ (queued.size(), 4u);
    const juce::uint8 expected[4][3] = { { 0x80, 64, 0 }, { 0x90, 64, 100 }, { 0x82, 40, 0 }, { 0x92, 40, 1 } };
    for (size_t i = 0; i < 4; ++i)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (queued[i].getRawData()[b], expected[i][b]) << i << " " << b;
    EXPECT_TRUE (processor->getMidiInputs().getHeldNote (1, 64).held);

    // Switching channel 1 off for the first layer drops note 64 from the replay, which leaves the
    // off and on of note 40.
    set ("midi_channel_1", 0.0f);
    processor->replayHeldNotes (0);
    queued = drainQueue();
    ASSERT_EQ (queued.size(), 2u);
    EXPECT_EQ (queued[0].getChannel(), 3);

    // Nothing for a layer that records or is out of range.
    processor->setLayerRecording (2, true);
    processor->replayHeldNotes (2);
    processor->replayHeldNotes (8);
    EXPECT_TRUE (drainQueue().empty());
}
} // namespace
