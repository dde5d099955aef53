/*
 * Runs the whole processor through bus changes, user layout choices and saved surround scenes, and
 * checks that bus layout, panner and scene agree afterwards. A host change takes two steps:
 * hostSwitchesTo sets the bus and runs the message-thread update, then a processed block brings
 * the panner and its inputs along. A saved scene is stored first and applied second; whether it is
 * still pending decides if the next change of speakers places it again or leaves defaults. The
 * last test repeats such a change while counting allocations.
 */
#include "engine/AllocationCounting.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SurroundScene.h"
#include "processor/OutputBusLayout.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace outputlayouttest
{
using allocationcounting::allocationsDuring;
using LT = sablor::ChannelLayoutType;

juce::AudioProcessor::BusesLayout busesWithOutput (const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (output);
    return layout;
}

/** A saved scene: layer 1 moved and disabled, delay d moved. */
juce::ValueTree savedScene()
{
    // Channel key 0 lands at live input 0 and delay key 3 at index 11, because the eight layers
    // come first: 8 + 3 = 11.
    juce::ValueTree state ("SurroundPannerState");
    state.appendChild (juce::ValueTree ("Input", { { "kind", "channel" }, { "key", 0 }, { "x", 0.5 }, { "y", 0.25 },
                                                   { "z", 0.125 }, { "enabled", 0 } }),
                       nullptr);
    state.appendChild (juce::ValueTree ("Input", { { "kind", "delay" }, { "key", 3 }, { "x", -0.5 }, { "y", 0.75 } }),
                       nullptr);
    state.appendChild (juce::ValueTree ("ZOrder", {}, { juce::ValueTree ("Item", { { "kind", "handle" } }) }), nullptr);
    return state;
}

class OutputLayout : public ::testing::Test
{
protected:
    // Looks the inputs up anew on each call, so checks after a block see the current scene. The
    // panner is dereferenced and does not exist before prepareToPlay, so prepare the processor
    // first.
    const sablor::PannerInputSet& live()
    {
        return processor.getSurroundScene().getPanner()->getLiveInputs (processor.getSurroundScene().getScene());
    }

    /** The host changes the bus; the message thread takes the new layout into its copy. */
    void hostSwitchesTo (const juce::AudioChannelSet& output)
    {
        // A failed ASSERT here ends only this helper, not the calling test. The handler is called
        // directly so that the update runs now, without a message loop; the bus must already be
        // changed by then.
        ASSERT_TRUE (processor.setBusesLayout (busesWithOutput (output)));
        processor.getOutputBusLayout().requestLayoutUpdate();
        static_cast<GuardedAsyncUpdater&> (processor).handleAsyncUpdate();
    }

    /** One block on the current bus width, as the host calls it. */
    void block()
    {
        // At least two channels, because the input bus is stereo even if the output is narrower.
        // The last argument lets the buffer reuse its memory; old samples are not cleared.
        buffer.setSize (std::max (2, processor.getMainBusNumOutputChannels()), 256, false, false, true);
        processor.processBlock (buffer, midi);
    }

    bool restored() { return processor.getSurroundScene().isRestoredFlagSet (0) && processor.getSurroundScene().isRestoredFlagSet (1); }

    // Declared before the processor so that the folder is set up first and torn down last, around
    // the processor's whole life.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

TEST_F (OutputLayout, AUserLayoutWiderThanTheBusIsRefusedWithOneLine)
{
    processor.prepareToPlay (48000.0, 256);
    const auto before = processor.getOutputBusLayout().getCurrentLayout();

    testsupport::StderrCapture capture;
    processor.setUserOutputLayout ((int) LT::surround714);
    // The exact match also proves that a refusal prints one line and no more. 7.1.4 needs 7 + 1 +
    // 4 = 12 channels.
    EXPECT_EQ (capture.finish(), "ERROR: Refusing layout of width 12 for a 2-channel bus\n");

    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().layoutType, before.layoutType);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentOutputChannelCount(), 2);
    EXPECT_FALSE (processor.getOutputBusLayout().getUserOutputLayout().active);
    // The refused choice is not recorded as an answer: the width stays at 0.
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 0);

    testsupport::StderrCapture second;
    processor.setUserOutputLayout ((int) LT::surround71);
    EXPECT_EQ (second.finish(), "ERROR: Refusing layout of width 8 for a 2-channel bus\n");
}

TEST_F (OutputLayout, AUserLayoutTakesTheBusWidthAsItsChannelCount)
{
    ASSERT_TRUE (processor.setBusesLayout (busesWithOutput (juce::AudioChannelSet::create7point1())));
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentOutputChannelCount(), 8);

    // 5.1 needs 6 channels and fits in 8. The type changes while the channel count stays at the
    // bus width, so neither can be derived from the other.
    processor.setUserOutputLayout ((int) LT::surround51);

    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().layoutType, (int) LT::surround51);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentOutputChannelCount(), 8);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayoutType(), LT::surround51);
    EXPECT_EQ (processor.getSurroundScene().getPanner()->getChannelLayout().layoutType, (int) LT::surround51);
    EXPECT_TRUE (processor.getOutputBusLayout().getUserOutputLayout().active);
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 8);

    // The next block sees the same width and keeps the user's layout.
    block();
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().layoutType, (int) LT::surround51);
}

TEST_F (OutputLayout, TheChoiceIsOfferedOnlyForAnUnnamedSetOfAnAmbiguousWidth)
{
    struct Case { juce::AudioChannelSet set; bool offered; };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::discreteChannels (6), true },  // 5.1 and 6.0 and more
        { juce::AudioChannelSet::discreteChannels (12), false }, // 7.1.4 only
    };

    // Width alone does not decide: create5point1 and discreteChannels (6) both have six channels,
    // but the named set already says which speakers they are.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription());
        ASSERT_TRUE (processor.setBusesLayout (busesWithOutput (c.set)));
        EXPECT_EQ (processor.shouldOfferOutputLayoutChoice(), c.offered);
    }
}

TEST_F (OutputLayout, AHostWidthChangeInABlockFollowsTheBus)
{
    processor.prepareToPlay (48000.0, 256);
    hostSwitchesTo (juce::AudioChannelSet::create5point1());
    block();

    EXPECT_EQ (processor.getOutputBusLayout().getCurrentOutputChannelCount(), 6);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().layoutType, (int) LT::surround51);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayoutType(), LT::surround51);
    EXPECT_EQ (processor.getSurroundScene().getPanner()->getChannelLayout().numChannels, 6);
    EXPECT_EQ (processor.getChannelMap().numChannels, 1);
    EXPECT_EQ (live().activeInputCount, 12);
    EXPECT_FLOAT_EQ (live().inputs[0].x, -0.7f);

    // Discrete channels take the default layout of their width.
    hostSwitchesTo (juce::AudioChannelSet::discreteChannels (8));
    block();
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayout().layoutType, (int) LT::surround71);
}

TEST_F (OutputLayout, ASavedSceneSurvivesAChangeThatKeepsTheSpeakers)
{
    processor.prepareToPlay (48000.0, 256);
    const auto state = savedScene();
    processor.getSurroundScene().getStoredState().store (state);
    ASSERT_TRUE (processor.applySurroundPannerState (state));
    EXPECT_TRUE (restored());

    // The message thread's own layout update leaves a restored scene alone.
    processor.getOutputBusLayout().requestLayoutUpdate();
    static_cast<GuardedAsyncUpdater&> (processor).handleAsyncUpdate();
    EXPECT_EQ (live().inputs[0].x, 0.5f);

    // Called directly with the bus unchanged. The speakers are the same, so the scene stays in
    // place, and the stored state is not pending afterwards.
    processor.applyHostLayoutChange(); // still stereo

    EXPECT_TRUE (restored());
    EXPECT_FALSE (processor.getSurroundScene().getStoredState().isPending());
    EXPECT_EQ (live().inputs[0].x, 0.5f);
    EXPECT_EQ (live().inputs[0].y, 0.25f);
    EXPECT_EQ (live().inputs[0].z, 0.125f);
    EXPECT_FALSE (live().inputs[0].enabled);
    EXPECT_EQ (live().inputs[11].x, -0.5f);
    EXPECT_EQ (live().identities[11].kind, 2);
    EXPECT_EQ (live().identities[11].key, 3);
    // Default x for the layers starts at -0.7 and rises by 1.4 / 7 = 0.2, which gives -0.5 for
    // input 1.
    EXPECT_FLOAT_EQ (live().inputs[1].x, 1.0f / 7.0f * 1.4f - 0.7f); // not in the state
}

TEST_F (OutputLayout, ASavedSceneIsPlacedOnceMoreAfterOtherSpeakersThenDropped)
{
    processor.prepareToPlay (48000.0, 256);
    const auto state = savedScene();
    processor.getSurroundScene().getStoredState().store (state);
    ASSERT_TRUE (processor.applySurroundPannerState (state));

    hostSwitchesTo (juce::AudioChannelSet::create5point1());
    block();

    // Defaults first, then the saved state once more; then it is no longer pending.
    EXPECT_FALSE (processor.getSurroundScene().getStoredState().isPending());
    EXPECT_EQ (live().inputs[0].x, 0.5f);
    EXPECT_FLOAT_EQ (live().inputs[1].x, 1.0f / 7.0f * 1.4f - 0.7f);

    // Nothing is pending now, so this second change of speakers leaves plain defaults: input 0
    // goes from 0.5 back to -0.7 and is enabled again.
    hostSwitchesTo (juce::AudioChannelSet::create7point1());
    block();

    EXPECT_FALSE (restored());
    EXPECT_FLOAT_EQ (live().inputs[0].x, -0.7f);
    EXPECT_TRUE (live().inputs[0].enabled);
    EXPECT_FLOAT_EQ (live().inputs[11].x, 0.39f);
}

TEST_F (OutputLayout, PreparationPlacesAWaitingSceneAndKeepsItWaiting)
{
    // A marker item: it must survive the refused apply below and then be replaced, not joined, by
    // the saved "handle" item during preparation, so the child count stays at 1.
    processor.getSurroundScene().getZOrderTree().appendChild (juce::ValueTree ("Item", { { "kind", "speaker" } }), nullptr);
    const auto state = savedScene();
    processor.getSurroundScene().getStoredState().store (state);
    EXPECT_FALSE (processor.applySurroundPannerState (state)); // no panner yet: untouched
    ASSERT_EQ (processor.getSurroundScene().getZOrderTree().getNumChildren(), 1);
    EXPECT_EQ (processor.getSurroundScene().getZOrderTree().getChild (0)["kind"].toString(), "speaker");

    processor.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (restored());
    // Preparation places the scene without using it up. The pending flag goes down on a host
    // layout change or an explicit clear.
    EXPECT_TRUE (processor.getSurroundScene().getStoredState().isPending());
    EXPECT_EQ (live().inputs[0].x, 0.5f);
    ASSERT_EQ (processor.getSurroundScene().getZOrderTree().getNumChildren(), 1);
    EXPECT_EQ (processor.getSurroundScene().getZOrderTree().getChild (0)["kind"].toString(), "handle");

    processor.getSurroundScene().getStoredState().clear();
    EXPECT_FALSE (processor.getSurroundScene().getStoredState().isPending());
}

TEST_F (OutputLayout, BlocksAndLayoutChangesAllocateNothing)
{
    // Without this check, a counter that never counts would let the zero below pass.
    ASSERT_GT (allocationsDuring ([] { juce::ValueTree tree ("Counted"); }), 0); // the counter counts

    processor.prepareToPlay (48000.0, 256);
    processor.getSurroundScene().getStoredState().store (savedScene());
    processor.applySurroundPannerState (savedScene());
    // Sized for six channels outside the counted part, since setSize may allocate; block() is not
    // used below for the same reason.
    buffer.setSize (6, 256);
    hostSwitchesTo (juce::AudioChannelSet::create5point1());

    const auto allocations = allocationsDuring ([&]
    {
        // The bus is already at 5.1, so the first block does the switch and the second runs in the
        // steady state.
        processor.processBlock (buffer, midi); // a width change with a saved scene waiting
        processor.processBlock (buffer, midi);
        processor.applyHostLayoutChange();
        processor.resetSurroundScene();
        auto snapshot = processor.buildRoutingSnapshot();
        juce::ignoreUnused (snapshot);
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentOutputChannelCount(), 6);
}
} // namespace
