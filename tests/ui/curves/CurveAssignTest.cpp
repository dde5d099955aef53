/*
 * Exercises MIDI assignment through real panels: a combo box starts a wait, processMidi moves
 * controllers on a processor, and a tick offers the movement to the shared assign mode, which ends
 * the wait and passes the source to the waiting control. Two panels on one processor share that
 * mode, so the tests can tell whose wait is running and what ends it. The usual order is trigger,
 * processMidi, tick, followed by checks on mode.active, the panel's config and its push count.
 */
#include "CurvePanelTestSupport.h"

#include "ui/editor/InputSourceAssignMode.h"

using namespace curvepaneltest;

namespace curveassigntest
{
class CurveAssign : public testing::Test
{
protected:
    CurveAssign()
    {
        processor.prepareToPlay (48000.0, 256);
        for (auto* rig : { &first, &second })
        {
            // Both curves start on the mod wheel, so a test can tell an untouched config from a
            // newly learned source. The sync makes the combo show that choice before a test
            // triggers it.
            rig->config.inputSource = CurveInputSourceType::modWheel;
            rig->config.inputSourceMenuIndex = 2;
            rig->panel->syncControlsFromConfig();
        }
    }

    // The mode outlives the test, so a wait left running would leak into the next one. This body
    // runs before the members are destroyed, while the panels and the processor still exist.
    ~CurveAssign() override
    {
        auto& mode = getInputSourceAssignMode();
        if (mode.active)
            mode.end();
    }

    // Reads the text of the first item in the right-click menu, where the assign entry sits, and
    // gives an empty string for an empty menu. The menu stays in a local because the iterator
    // walks it by reference.
    static juce::String assignLabel (ComboBoxWidget& combo)
    {
        const auto menu = combo.buildRightClickMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        return it.next() ? it.getItem().text : juce::String();
    }

    /** One tick of the tab's timer. */
    bool tick() { return getInputSourceAssignMode().offerMovedSource (processor); }

    // Declaration order matters: the reference and both rigs need the fixture's processor, and
    // reverse destruction takes the panels down before it.
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    PanelRig first { processor, 0 };
    PanelRig second { processor, 1 };
    InputSourceAssignMode& mode = getInputSourceAssignMode();
};

TEST_F (CurveAssign, SustainOffersNothingAndCC7IsLearned)
{
    auto& combo = *first.panel->getInputSourceCombo();
    ASSERT_TRUE (combo.triggerMidiAssign());
    ASSERT_TRUE (mode.active);
    EXPECT_EQ (mode.targetId, "controllers.curve.0.primary_input");

    // Controller 64 is the sustain pedal. Its full jump to 127 must leave the wait running, so the
    // next controller can still be learned.
    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 64, 127) });
    EXPECT_FALSE (tick()) << "sustain is never learned";
    EXPECT_TRUE (mode.active);

    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 7, 90) });
    EXPECT_TRUE (tick());
    EXPECT_FALSE (mode.active);
    EXPECT_EQ (combo.getSelectedText(), "CC 7");
    // The list position differs from the controller number: CC 7 sits at index 14, while the
    // stored source is firstController + 7.
    EXPECT_EQ (combo.getSelectedIndex(), 14);
    EXPECT_EQ (first.config.inputSource, CurveInputSourceType::firstController + 7);
    EXPECT_EQ (processor.getCurveInputSourceType (0), CurveInputSourceType::firstController + 7);
    EXPECT_EQ (first.pushes, 1);
}

// Panels come and go with their editors (another instance's, or the same instance's second):
// a waiting assignment ends with the panel it calls back into, not with any other.
TEST_F (CurveAssign, AnAssignmentEndsOnlyWithThePanelThatBeganIt)
{
    ASSERT_TRUE (first.panel->getInputSourceCombo()->triggerMidiAssign());
    ASSERT_TRUE (mode.active);

    {
        // Both temporary panels are destroyed at the end of this scope, one on another processor
        // and one on this processor's curve 4. Neither began the wait, so curve 0 keeps it.
        editortest::ProcessorInFreshHome otherInstance;
        PanelRig other { otherInstance.processor, 3 };
        PanelRig sameInstance { processor, 4 };
    }
    EXPECT_TRUE (mode.active);
    EXPECT_EQ (mode.targetId, "controllers.curve.0.primary_input");

    // Handed to the second panel, it ends with that one.
    ASSERT_TRUE (second.panel->getInputSourceCombo()->triggerMidiAssign());
    EXPECT_EQ (mode.targetId, "controllers.curve.1.primary_input");
    // The first panel began the earlier wait but no longer owns it, so destroying it must not end
    // the one now held by curve 1.
    first.panel.reset();
    EXPECT_TRUE (mode.active);
    second.panel.reset();
    EXPECT_FALSE (mode.active);
}

TEST_F (CurveAssign, MovementCountsOnlyAboveTheThreshold)
{
    struct Case
    {
        const char* name;
        int slot;
        float delta;
        int expected;
    };

    // The threshold lies between the two pitch bend rows: 1e-5 is ignored and 2e-5 counts. One
    // 7-bit step, 1/127 or about 0.0079, is far above it. Slots 128 and 129 hold pressure and
    // pitch bend, and slot 1 maps to modWheel rather than firstController + 1. The last four rows
    // jump by 0.5 and still give 0, because those controllers are excluded whatever their
    // movement.
    const Case cases[] = {
        { "pitch bend by 1e-5", 129, 1.0e-5f, 0 },
        { "pitch bend by 2e-5", 129, 2.0e-5f, CurveInputSourceType::pitchBend },
        { "pressure one step", 128, 1.0f / 127.0f, CurveInputSourceType::channelAftertouch },
        { "mod wheel one step", 1, 1.0f / 127.0f, CurveInputSourceType::modWheel },
        { "CC 2 by 1e-5", 2, 1.0e-5f, 0 },
        { "CC 119 one step", 119, 1.0f / 127.0f, CurveInputSourceType::firstController + 119 },
        { "CC 32", 32, 0.5f, 0 },
        { "CC 66", 66, 0.5f, 0 },
        { "CC 120", 120, 0.5f, 0 },
        { "bank select", 0, 0.5f, 0 },
    };

    InputSourceAssignMode local;
    for (const auto& c : cases)
    {
        // Fresh zeros in each round keep an earlier row's slot from counting as movement in this
        // one.
        float values[InputSourceAssignMode::snapshotSize] {};
        // From 0, so the step itself is exact in float.
        local.controllerSnapshot.fill (0.0f);
        values[c.slot] += c.delta;
        EXPECT_EQ (local.findMovedSource (values), c.expected) << c.name;
    }
}

TEST_F (CurveAssign, ThePitchWheelWinsOverTheModWheelInOneTick)
{
    ASSERT_TRUE (first.panel->getInputSourceCombo()->triggerMidiAssign());
    // Both messages land before the tick, so two sources have moved when it looks. The wheel value
    // 12000 is well off its centre of 8192.
    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 1, 100), juce::MidiMessage::pitchWheel (1, 12000) });
    EXPECT_TRUE (tick());
    EXPECT_EQ (first.config.inputSource, CurveInputSourceType::pitchBend);
    EXPECT_TRUE (first.editor.isBipolarInput());
}

TEST_F (CurveAssign, ALaterControlTakesOverAndTheFirstCancelsNothing)
{
    auto& one = *first.panel->getInputSourceCombo();
    auto& two = *second.panel->getInputSourceCombo();
    auto& extra = *second.panel->getExtraInputCombo (2);

    ASSERT_TRUE (one.triggerMidiAssign());
    EXPECT_EQ (assignLabel (one), "Cancel MIDI Assign");
    EXPECT_EQ (assignLabel (two), "MIDI Assign");
    EXPECT_EQ (assignLabel (extra), "MIDI Assign");

    // Triggering a second control moves the wait straight to it, without a cancel first. The
    // labels show the handover, and the target now names curve 1, output 2.
    ASSERT_TRUE (extra.triggerMidiAssign());
    EXPECT_EQ (mode.targetId, "controllers.curve.1.fixed_output.2.extra_input");
    EXPECT_EQ (assignLabel (one), "MIDI Assign");
    EXPECT_EQ (assignLabel (extra), "Cancel MIDI Assign");

    processMidi (processor, { juce::MidiMessage::channelPressureChange (1, 64) });
    EXPECT_TRUE (tick());
    EXPECT_EQ (second.config.outputs[2].extraInputSource, CurveInputSourceType::channelAftertouch);
    EXPECT_EQ (second.pushes, 1);
    // The first control lost its wait without receiving a source, so its config and push count
    // stay as they were.
    EXPECT_EQ (first.config.inputSource, CurveInputSourceType::modWheel);
    EXPECT_EQ (first.pushes, 0);
}

TEST_F (CurveAssign, ChoosingTheItemAgainCancelsWithoutAChange)
{
    auto& combo = *first.panel->getInputSourceCombo();
    ASSERT_TRUE (combo.triggerMidiAssign());
    // The second trigger on the same combo cancels, yet it returns true as well, so the result
    // alone does not tell a start from a cancel.
    ASSERT_TRUE (combo.triggerMidiAssign());
    EXPECT_FALSE (mode.active);
    EXPECT_EQ (assignLabel (combo), "MIDI Assign");

    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 7, 3) });
    EXPECT_FALSE (tick());
    EXPECT_EQ (first.config.inputSource, CurveInputSourceType::modWheel);
    EXPECT_EQ (first.pushes, 0);
}

TEST_F (CurveAssign, AnAlreadySelectedSourceEndsTheModeWithoutAPush)
{
    ASSERT_TRUE (first.panel->getInputSourceCombo()->triggerMidiAssign());
    // CC 1 resolves to modWheel, which the constructor already selected. The tick still reports
    // the source as taken and the wait ends, but an unchanged config is not pushed.
    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 1, 55) });
    EXPECT_TRUE (tick());
    EXPECT_FALSE (mode.active);
    EXPECT_EQ (first.pushes, 0);
}

TEST_F (CurveAssign, AnotherProcessorsInputIsIgnored)
{
    editortest::ProcessorInFreshHome otherFixture;
    auto& other = otherFixture.processor;
    other.prepareToPlay (48000.0, 256);

    ASSERT_TRUE (first.panel->getInputSourceCombo()->triggerMidiAssign());
    processMidi (other, { juce::MidiMessage::controllerEvent (1, 7, 90) });
    // The wait is tied to the processor of the panel that began it. CC 7 moved on the other one,
    // so the offer is refused and the wait stays open.
    EXPECT_FALSE (mode.offerMovedSource (other));
    EXPECT_FALSE (mode.offerInput (CurveInputSourceType::note, &other)) << "nor a note from its editor";
    EXPECT_TRUE (mode.active);
    EXPECT_FALSE (tick()) << "this processor's own controllers did not move";

    // The same note offer is accepted once it comes with the right processor, which shows that the
    // refusal above was about the sender and not the source.
    EXPECT_TRUE (mode.offerInput (CurveInputSourceType::note, &processor));
    EXPECT_EQ (first.config.inputSource, CurveInputSourceType::note);
}

TEST_F (CurveAssign, APanelGoingAwayEndsTheWaitingAssignment)
{
    ASSERT_TRUE (second.panel->getExtraInputCombo (0)->triggerMidiAssign());
    second.panel.reset();
    EXPECT_FALSE (mode.active);
    // With the panel gone there is nothing to call back, so a controller that would normally be
    // learned must have no effect.
    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 7, 90) });
    EXPECT_FALSE (tick());
}

TEST_F (CurveAssign, AWaitingAssignmentSurvivesARebuild)
{
    ASSERT_TRUE (first.panel->getInputSourceCombo()->triggerMidiAssign());
    // These calls rebuild the controls while the wait is open. The panel itself survives, so the
    // wait must too.
    first.panel->createInputSourceCombo();
    first.panel->buildRightPanel();
    first.panel->refreshTexts();
    EXPECT_TRUE (mode.active);

    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 11, 90) });
    EXPECT_TRUE (tick());
    // The combo is fetched again here, because a reference taken before the rebuild might no
    // longer be the one in use.
    EXPECT_EQ (first.panel->getInputSourceCombo()->getSelectedText(), "CC 11");
}

} // namespace curveassigntest
