/*
 * Follows notes in both directions through an open editor. A note played on the editor's keyboard
 * state lands in the per-layer midi_note parameters and in the queue that takeQueuedMidi empties,
 * while messages put into the block render's feedback queue reach the same keyboard state through
 * drainKeyboardFeedback and are not queued again. The Keyboard fixture opens an editor on a fresh
 * processor and drops what opening queued. The input source assign mode and the Shift query are
 * shared between tests, so whoever changes them has to put them back.
 */
#include "EditorTestSupport.h"

#include "support/PaintRecorder.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/editor/OnScreenKeyboard.h"
#include "ui/widgets/WidgetStateMemory.h"
#include "processor/BlockRender.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

#include <vector>

namespace keyboardtest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;

// Reading empties the queue, so a call whose result is ignored serves to drop earlier messages;
// what the next call returns then comes from the step in between.
std::vector<juce::MidiMessage> takeQueuedMidi (CorvaneAudioProcessor& processor)
{
    std::vector<juce::MidiMessage> messages;
    processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { messages.push_back (m); });
    return messages;
}

// The parameter names count from 1, while slots, recording layers and mute indexes count from 0:
// slot 2 is midi_note_3. A value of -1 stands for no note. The reference cast throws if the
// parameter is not an integer one.
int noteParameter (CorvaneAudioProcessor& processor, int n)
{
    return dynamic_cast<juce::AudioParameterInt&> (*processor.getParameters().getParameter ("midi_note_" + juce::String (n))).get();
}

/** Records what reaches the keyboard state, with the velocities. */
struct KeyboardLog : juce::MidiKeyboardState::Listener
{
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, channel, note, velocity });
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ false, channel, note, velocity });
    }

    std::vector<Event> events;
};

// Replaces the editor's shared Shift query for one scope. The old function is copied before the
// replacement goes in and comes back in the destructor, so a test that leaves early through a
// failed ASSERT does not hand a stuck Shift key to the next.
class ScopedShift
{
public:
    explicit ScopedShift (bool down) : saved (CorvaneAudioProcessorEditor::shiftKeyQuery())
    {
        CorvaneAudioProcessorEditor::shiftKeyQuery() = [down] { return down; };
    }
    ~ScopedShift() { CorvaneAudioProcessorEditor::shiftKeyQuery() = saved; }

private:
    std::function<bool()> saved;
};

struct Keyboard : testing::Test
{
    Keyboard()
    {
        // Play released: its test note would only add to the queued messages.
        processor.setToolbarPlayEnabled (false);
        editor = fixture.openEditor();
        takeQueuedMidi (processor);
    }

    ~Keyboard() override
    {
        // Closes the editor while its processor still exists, then ends the assign mode, which
        // would otherwise stay on for the next test if this one stopped midway.
        editor.reset();
        getInputSourceAssignMode().end();
    }

    ScopedPlainTabs tabs;
    // Member order matters: processor refers into fixture and so has to follow it, and editor
    // comes last so that it is destroyed before the processor it shows, even without the reset in
    // the destructor.
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (Keyboard, ANoteGoesToEveryLayerThatDoesNotRecord)
{
    processor.setLayerRecording (2, true);
    processor.setLayerRecording (5, true);
    const auto before3 = noteParameter (processor, 3), before6 = noteParameter (processor, 6);

    editor->getKeyboardState().noteOn (1, 72, 0.5f);

    for (int slot = 0; slot < 8; ++slot)
    {
        SCOPED_TRACE (slot);
        const bool recording = slot == 2 || slot == 5;
        if (recording)
            EXPECT_EQ (noteParameter (processor, slot + 1), slot == 2 ? before3 : before6);
        else
        {
            EXPECT_EQ (noteParameter (processor, slot + 1), 72);
            EXPECT_EQ (editor->getKeyboardNotes()[(size_t) slot], 72);
        }
    }

    auto queued = takeQueuedMidi (processor);
    // One message goes out however many layers took the note, six of them here. Its status byte
    // 0x90 is a note-on for channel 1, as MIDI stores channels from 0 in the low four bits.
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].getRawData()[0], 0x90);
    EXPECT_EQ (queued[0].getNoteNumber(), 72);
    EXPECT_EQ (queued[0].getVelocity(), 64) << "0.5 x 127 rounded";

    // Its note-off clears those slots again and is sent.
    editor->getKeyboardState().noteOff (1, 72, 1.0f);
    EXPECT_EQ (noteParameter (processor, 1), -1);
    EXPECT_EQ (editor->getKeyboardNotes()[0], -1);
    queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].getRawData()[0], 0x80);
    EXPECT_EQ (queued[0].getVelocity(), 127);

    processor.setLayerRecording (2, false);
    processor.setLayerRecording (5, false);
}

TEST_F (Keyboard, DeviceNotesAreMirroredAtAFixedVelocityAndNotSentBack)
{
    KeyboardLog log;
    editor->getKeyboardState().addListener (&log);

    auto& incoming = processor.getBlockRender().getKeyboardFeedbackQueue();
    ASSERT_TRUE (incoming.push (juce::MidiMessage::noteOn (3, 64, 0.3f), 0));
    ASSERT_TRUE (incoming.push (juce::MidiMessage::controllerEvent (1, 7, 100), 0));
    editor->drainKeyboardFeedback();

    ASSERT_EQ (log.events.size(), 1u);
    EXPECT_TRUE (log.events[0].on);
    EXPECT_EQ (log.events[0].channel, 3);
    EXPECT_EQ (log.events[0].note, 64);
    // The note was pushed at 0.3 and reaches the listener at 100 of 127, about 0.79, so the played
    // velocity does not carry over.
    EXPECT_FLOAT_EQ (log.events[0].velocity, 100.0f / 127.0f);
    EXPECT_TRUE (editor->getKeyboardState().isNoteOn (3, 64));
    EXPECT_TRUE (processor.getMidiInputs().getHeldNote (3, 64).held);
    EXPECT_EQ (noteParameter (processor, 1), 64) << "still assigned to the layers";
    EXPECT_TRUE (takeQueuedMidi (processor).empty()) << "not sent back";

    // The cast picks the overload that takes a velocity byte; a plain 0 would fit the float one
    // equally well and not compile.
    ASSERT_TRUE (incoming.push (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 0), 0));
    editor->drainKeyboardFeedback();
    EXPECT_FALSE (editor->getKeyboardState().isNoteOn (3, 64)) << "velocity 0 is a note-off";
    EXPECT_FALSE (processor.getMidiInputs().getHeldNote (3, 64).held);
    EXPECT_TRUE (takeQueuedMidi (processor).empty());

    // log is a local and goes before the editor does, so it has to be taken off the listener list
    // here.
    editor->getKeyboardState().removeListener (&log);
}

TEST_F (Keyboard, MoreThan255NotesBetweenTicksLoseOnlyTheirFeedback)
{
    KeyboardLog log;
    editor->getKeyboardState().addListener (&log);

    int accepted = 0;
    // push returns false once the queue is full, so 45 of the 300 notes are refused. Note numbers
    // wrap at 128: the 255 accepted are 0 to 127 followed by 0 to 126, and a repeated note still
    // counts as an event of its own.
    for (int i = 0; i < 300; ++i)
        accepted += processor.getBlockRender().getKeyboardFeedbackQueue().push (juce::MidiMessage::noteOn (1, i % 128, 0.5f), 0) ? 1 : 0;
    EXPECT_EQ (accepted, 255);

    editor->drainKeyboardFeedback();
    EXPECT_EQ ((int) log.events.size(), 255);
    EXPECT_EQ (processor.getBlockRender().getKeyboardFeedbackQueue().getNumReady(), 0);

    editor->getKeyboardState().removeListener (&log);
}

TEST_F (Keyboard, ShiftKeepsReleasedNotesUntilStop)
{
    {
        ScopedShift shift (true);
        editor->getKeyboardState().noteOn (1, 65, 1.0f);
        takeQueuedMidi (processor);
        editor->getKeyboardState().noteOff (1, 65, 1.0f);

        EXPECT_TRUE (takeQueuedMidi (processor).empty()) << "the note keeps sounding";
        EXPECT_EQ (noteParameter (processor, 1), 65);
        EXPECT_EQ (editor->getKeyboardNotes()[0], 65);

        // Stop clears everything, Shift or not, and sends no note-offs of its own.
        editor->getToolbar()->stop();
    }

    for (int slot = 0; slot < 8; ++slot)
    {
        EXPECT_EQ (editor->getKeyboardNotes()[(size_t) slot], -1);
        EXPECT_EQ (noteParameter (processor, slot + 1), -1);
    }

    for (const auto& m : takeQueuedMidi (processor))
        EXPECT_NE (m.getNoteNumber(), 65) << "releasing sends nothing";
}

TEST_F (Keyboard, AssignModeTakesTheFirstNoteWhenItsCallbackAccepts)
{
    struct Case
    {
        bool accepts;
        bool ownProcessor;
        int calls;
        bool activeAfter;
    };

    // Accepting ends the mode after one call; refusing leaves it on for another try; a mode begun
    // for another processor is not offered this editor's notes.
    const Case cases[] = {
        { true, true, 1, false },
        { false, true, 1, true },
        { true, false, 0, true },
    };

    ProcessorInFreshHome other;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.accepts ? "accepts" : "refuses") + (c.ownProcessor ? "" : ", other processor"));
        auto& mode = getInputSourceAssignMode();
        // The refusing and the foreign case leave the mode on with a callback that refers to that
        // round's locals, so it is ended before anything new can be offered.
        mode.end();

        std::vector<int> offered;
        mode.begin (c.ownProcessor ? processor : other.processor, "curve_input_0", [&] (int type)
        {
            offered.push_back (type);
            return c.accepts;
        });
        ASSERT_TRUE (mode.active);

        ASSERT_TRUE (processor.getBlockRender().getKeyboardFeedbackQueue().push (juce::MidiMessage::noteOn (1, 50, 0.5f), 0));
        // The note-off follows to show that it is not offered: the refusing case leaves the mode
        // on, yet its callback still runs just once.
        ASSERT_TRUE (processor.getBlockRender().getKeyboardFeedbackQueue().push (juce::MidiMessage::noteOff (1, 50), 0));
        editor->drainKeyboardFeedback();

        EXPECT_EQ ((int) offered.size(), c.calls);
        if (! offered.empty())
            EXPECT_EQ (offered[0], 7) << "Note";
        EXPECT_EQ (mode.active, c.activeAfter);
        EXPECT_EQ (mode.callback != nullptr, c.activeAfter);
    }

    getInputSourceAssignMode().end();
}

TEST_F (Keyboard, AFocusedTextFieldTakesTheComputerKeys)
{
    // JUCE gives keyboard focus to a component only when it is showing, so the editor needs a
    // window before the field can take focus.
    editor->addToDesktop (0);
    editor->setVisible (true);

    const juce::KeyPress keyA ('a', juce::ModifierKeys(), 'a');
    const juce::KeyPress keyE ('e', juce::ModifierKeys(), 'e');
    EXPECT_TRUE (editor->keyPressed (keyA, editor.get())) << "a plays the keyboard";
    EXPECT_TRUE (editor->keyPressed (keyE, editor.get())) << "e falls through to the keyboard";

    juce::TextEditor field;
    editor->addAndMakeVisible (field);
    field.setBounds (10, 10, 100, 24);
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    const juce::KeyPress key3 ('3', juce::ModifierKeys(), '3');
    // False tells JUCE the editor did not use the key, which leaves it for the field. The same a
    // was taken a moment ago, so focus makes the difference.
    EXPECT_FALSE (editor->keyPressed (key3, editor.get()));
    EXPECT_FALSE (editor->keyPressed (keyA, editor.get()));
    EXPECT_FALSE (editor->keyStateChanged (true, editor.get()));

    editor->removeChildComponent (&field);
    editor->removeFromDesktop();
    testsupport::pumpMessagesFor (20);
}

TEST_F (Keyboard, ReleasingAllKeysSendsNothingAndClearsTheSlots)
{
    editor->getKeyboardState().noteOn (1, 60, 1.0f);
    editor->getKeyboardState().noteOn (2, 62, 1.0f);
    takeQueuedMidi (processor);

    editor->releaseAllKeyboardNotes();
    EXPECT_FALSE (editor->getKeyboardState().isNoteOn (1, 60));
    EXPECT_FALSE (editor->getKeyboardState().isNoteOn (2, 62));
    EXPECT_TRUE (takeQueuedMidi (processor).empty());
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ (noteParameter (processor, slot + 1), -1);
}

TEST_F (Keyboard, LayerMidiMuteClearsItsSlotAndUnmutingRestartsPlay)
{
    editor->getKeyboardState().noteOn (1, 67, 1.0f);
    takeQueuedMidi (processor);

    // Slots run from 0 to 7, so 8 is one past the end and has to be ignored.
    editor->onLayerMidiMuteChanged (8, false);
    EXPECT_EQ (noteParameter (processor, 1), 67) << "outside the slots nothing happens";
    EXPECT_TRUE (takeQueuedMidi (processor).empty());

    editor->onLayerMidiMuteChanged (0, true);
    EXPECT_EQ (noteParameter (processor, 1), -1);
    EXPECT_EQ (noteParameter (processor, 2), 67);
    EXPECT_TRUE (takeQueuedMidi (processor).empty());

    // Play is switched on only now, so the steps above can expect an empty queue and the one note
    // 60 below is Play's.
    processor.setToolbarPlayEnabled (true);
    editor->onLayerMidiMuteChanged (1, false);
    EXPECT_EQ (noteParameter (processor, 2), -1);
    EXPECT_TRUE (processor.getMidiInputs().isToolbarPlayActive());
    const auto queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOn());
    EXPECT_EQ (queued[0].getNoteNumber(), 60);
}

TEST_F (Keyboard, TheEditorsKeyboardWakesNothingOfItsOwn)
{
    auto* keys = dynamic_cast<OnScreenKeyboard*> (editor->getKeyboardComponent());
    ASSERT_NE (keys, nullptr);
    EXPECT_FALSE (keys->isOwnTimerRunning());
    keys->setVisible (true);
    EXPECT_FALSE (keys->isOwnTimerRunning());
    keys->setVisible (false);
}

TEST (OnScreenKeyboardPaint, AKeyIsRedrawnWhenItChangesAndOnlyWhileTheKeyboardShows)
{
    testsupport::PaintRecorder window (420, 100, { 410, 90, 10, 10 });
    juce::MidiKeyboardState state;
    OnScreenKeyboard keyboard (state, juce::MidiKeyboardComponent::horizontalKeyboard);
    keyboard.setBounds (0, 0, 400, 80);
    keyboard.setOpaque (false); // the window under it records its repaints
    window.addAndMakeVisible (keyboard);
    ASSERT_TRUE (window.show());

    const int note = keyboard.getLowestVisibleKey() + 4;
    const auto key = keyboard.getRectangleForKey (note).getSmallestIntegerContainer();
    for (const bool on : { true, false })
    {
        // Draw what is pending, forget it, then change the key: in this order the clips hold what
        // the key caused and nothing earlier.
        ASSERT_TRUE (window.drawQueued());
        window.clips.clear();
        on ? state.noteOn (1, note, 1.0f) : state.noteOff (1, note, 0.0f);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.anyDrawnWithin (key); }, 3000)) << on;
        EXPECT_TRUE (window.nothingDrawnBut (key)) << on << ": " << window.describe();
    }

    keyboard.setVisible (false);
    // The first draw takes in the hiding itself; the second would show a redraw caused by the
    // hidden key.
    ASSERT_TRUE (window.drawQueued());
    state.noteOn (1, note, 1.0f);
    ASSERT_TRUE (window.drawQueued());
    EXPECT_TRUE (window.nothingDrawnBut ({})) << "hidden: " << window.describe();
    keyboard.setVisible (true); // shown whole, with the key as it is now
    ASSERT_TRUE (window.drawQueued());
    EXPECT_TRUE (window.anyDrawnWithin (keyboard.getBounds()));
    EXPECT_FALSE (keyboard.isOwnTimerRunning());
}

TEST (InputSourceAssign, BeginWhileActiveHandsTheModeToTheNewControl)
{
    ProcessorInFreshHome fixture;
    auto& mode = getInputSourceAssignMode();
    mode.end();

    int first = 0, second = 0;
    mode.begin (fixture.processor, "a", [&] (int) { ++first; return true; });
    mode.begin (fixture.processor, "b", [&] (int) { ++second; return true; });
    EXPECT_EQ (mode.targetId, "b");

    // offerInput returns whether the input was taken. Acceptance switches the mode off, so the
    // same offer fails the second time and no later end() is needed.
    EXPECT_TRUE (mode.offerInput (7, &fixture.processor));
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);
    EXPECT_FALSE (mode.active);
    EXPECT_FALSE (mode.offerInput (7, &fixture.processor)) << "inactive";
}
} // namespace
