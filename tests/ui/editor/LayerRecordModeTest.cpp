/*
 * Follows one layer through record mode with an editor open, then repeats it with the editor
 * closed. Entering record clears that layer's note and leaves its neighbour alone; leaving it with
 * Play on queues Play's note 60. Once the editor is gone, the same two calls leave the parameter
 * untouched.
 */
#include "EditorTestSupport.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
int noteParameter (CorvaneAudioProcessor& processor, int n)
{
    return dynamic_cast<juce::AudioParameterInt&> (*processor.getParameters().getParameter ("midi_note_" + juce::String (n))).get();
}

std::vector<juce::MidiMessage> takeQueuedMidi (CorvaneAudioProcessor& processor)
{
    std::vector<juce::MidiMessage> messages;
    processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { messages.push_back (m); });
    return messages;
}
} // namespace

// The editor follows record mode through the processor's layer-recording list, from its
// construction until it closes.
TEST (LayerRecordMode, EnteringRecordClearsTheLayersKeyAndLeavingItRestartsPlayUntilTheEditorCloses)
{
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    auto& processor = fixture.processor;
    processor.setToolbarPlayEnabled (false);

    auto editor = fixture.openEditor();
    editor->getKeyboardState().noteOn (1, 67, 1.0f);
    takeQueuedMidi (processor);
    ASSERT_EQ (noteParameter (processor, 3), 67);

    // Layers count from 0 and the parameters from 1, so layer 2 owns midi_note_3 and slot 2.
    processor.setLayerRecording (2, true);
    EXPECT_EQ (noteParameter (processor, 3), -1);
    EXPECT_EQ (editor->getKeyboardNotes()[2], -1);
    EXPECT_EQ (noteParameter (processor, 4), 67);
    EXPECT_TRUE (takeQueuedMidi (processor).empty());

    // Play goes on before record mode is left, since leaving is what restarts it.
    processor.setToolbarPlayEnabled (true);
    processor.setLayerRecording (2, false);
    EXPECT_TRUE (processor.getMidiInputs().isToolbarPlayActive());
    const auto queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOn());
    EXPECT_EQ (queued[0].getNoteNumber(), 60);

    editor.reset();
    processor.setToolbarPlayEnabled (false);
    auto* note = processor.getParameters().getParameter ("midi_note_3");
    // The host interface takes a value from 0 to 1, so note 50 is converted first. It differs from
    // -1, so a cleared slot would show.
    note->setValueNotifyingHost (note->convertTo0to1 (50.0f));
    processor.setLayerRecording (2, true);
    processor.setLayerRecording (2, false);
    EXPECT_EQ (noteParameter (processor, 3), 50) << "no editor listens any more";
}
