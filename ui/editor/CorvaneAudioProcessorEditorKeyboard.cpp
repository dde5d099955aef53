// The editor's toolbar wiring, the on-screen keyboard, the computer keys and the keyboard
// feedback from incoming MIDI.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "processor/BlockRender.h"
#include "processor/MidiInputs.h"

#include <cmath>

namespace
{
// Handler loops, release and mute changes all work on slots 0 to 7. keyboardNotes is indexed with
// the same slot number, while the parameter names count from 1.
constexpr int numLayerSlots = 8;
constexpr int noteSourceType = 7;
// Mirrored input is shown on the keyboard with this fixed velocity, whatever the message itself
// carried. The handlers don't queue mirrored notes, so the value never reaches the processor from
// there.
constexpr float mirroredVelocity = 100.0f / 127.0f;

// Rounds before clamping, so 100/127 comes back as exactly 100 and 0.5 (63.5) becomes 64. Values
// outside 0 to 1 end at 0 or 127.
juce::uint8 velocityByte (float velocity)
{
    return (juce::uint8) juce::jlimit (0, 127, (int) std::lround (velocity * 127.0f));
}

// JUCE counts channels from 1 but a status byte holds them from 0: base 0x90 with channel 3 gives
// 0x92. Channels outside 1 to 16 are clamped, so they can't spill into the message type bits.
juce::uint8 statusByte (int base, int channel)
{
    return (juce::uint8) (base + juce::jlimit (0, 15, channel - 1));
}
} // namespace

// Returns a reference to one shared function, so a caller can replace how Shift is read for every
// editor. It may also be set to empty, which handleNoteOff checks before calling it.
std::function<bool()>& CorvaneAudioProcessorEditor::shiftKeyQuery()
{
    static std::function<bool()> query = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown(); };
    return query;
}

// Shared by all editors and empty at first. Until something assigns it, openAudioMidiSettings does
// nothing.
std::function<void()>& CorvaneAudioProcessorEditor::audioMidiSettingsOpener()
{
    static std::function<void()> opener;
    return opener;
}

//==============================================================================
void CorvaneAudioProcessorEditor::createToolbar()
{
    toolbar = std::make_unique<ApplicationToolbarComponent> (audioProcessor, wireRegistry);
    toolbar->tintState = tintState;
    toolbar->clearUi();
    toolbar->buildUi();
    toolbar->resized();
    toolbar->repaint();

    // The standalone app offers device settings. Under a host the same toolbar offers the
    // output-format prompt instead, passing true so that it opens even when the layout is not
    // ambiguous.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        toolbar->onShowAudioMidiSettings = [this] { openAudioMidiSettings(); };
    }
    else
    {
        juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
        toolbar->onShowAudioOptions = [self]
        {
            if (self != nullptr)
                self->showOutputFormatPrompt (true);
        };
    }

    toolbar->onShowAbout = [this] { showAbout(); };
    toolbar->onZoomChanged = [this] { applyZoomFromSettings(); };
    toolbar->onStop = [this] { releaseAllKeyboardNotes(); };

    contentComponent->addAndMakeVisible (*toolbar);
}

void CorvaneAudioProcessorEditor::openAudioMidiSettings()
{
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    if (auto& opener = audioMidiSettingsOpener())
        opener();
}

void CorvaneAudioProcessorEditor::showAbout()
{
    aboutDialog = std::make_unique<AboutDialog> (audioProcessor);
    aboutDialog->show (this);
}

//==============================================================================
void CorvaneAudioProcessorEditor::setLayerNote (int slot, int note)
{
    if (auto* parameter = audioProcessor.getParameters().getParameter ("midi_note_" + juce::String (slot + 1)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) note));
}

// Serves played keys and mirrored input alike; keyboardFeedbackActive tells them apart. Either way
// the note is put into every layer slot that is not recording, and that layer is unmuted.
void CorvaneAudioProcessorEditor::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (toolbar != nullptr)
        toolbar->stopPlay();

    // A mirrored note was taken from the processor's own feedback queue, so queueing it again
    // would send it round a second time.
    if (! keyboardFeedbackActive.load())
        audioProcessor.queueMidiMessage (
            juce::MidiMessage (statusByte (0x90, channel), (juce::uint8) (note & 0x7f), velocityByte (velocity)));

    for (int i = 0; i < numLayerSlots; ++i)
    {
        if (audioProcessor.isLayerRecording (i))
            continue;

        // Only the latest note is kept per slot. After 60 and then 64, the slot holds 64, and
        // releasing 60 leaves it alone.
        keyboardNotes[(size_t) i] = note;
        setLayerNote (i, note);
        audioProcessor.setVoicesLayerMidiMute (i, false);
    }
}

// The Shift test comes before anything is queued or cleared, so a held note keeps both its sound
// and its slot. releasingKeyboardNotes bypasses the test, which lets Stop release notes while
// Shift is still down.
void CorvaneAudioProcessorEditor::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (toolbar != nullptr)
        toolbar->stopPlay();

    // Notes released with Shift held keep sounding until Stop.
    if (! releasingKeyboardNotes && shiftKeyQuery() && shiftKeyQuery()())
        return;

    if (! keyboardFeedbackActive.load())
        audioProcessor.queueMidiMessage (
            juce::MidiMessage (statusByte (0x80, channel), (juce::uint8) (note & 0x7f), velocityByte (velocity)));

    for (int i = 0; i < numLayerSlots; ++i)
    {
        // Recording layers keep their note, and so do slots that a later key has taken over.
        if (audioProcessor.isLayerRecording (i) || keyboardNotes[(size_t) i] != note)
            continue;

        keyboardNotes[(size_t) i] = -1;
        setLayerNote (i, -1);
    }
}

void CorvaneAudioProcessorEditor::keyboardFeedbackTick()
{
    drainKeyboardFeedback();

    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        refreshAudioOutputIndicators();
}

// Handles the messages waiting in the processor's queue, in this thread, rather than where they
// were queued.
void CorvaneAudioProcessorEditor::drainKeyboardFeedback()
{
    audioProcessor.getBlockRender().getKeyboardFeedbackQueue().drain ([this] (const juce::MidiMessage& message, int)
    { applyKeyboardFeedback (message); });
}

// keyboardState calls its listeners before noteOn or noteOff returns, so raising the flag just
// around the call is enough for the handlers to know the note is mirrored. JUCE counts a note-on
// with velocity 0 as a note-off, so it takes the second branch.
void CorvaneAudioProcessorEditor::applyKeyboardFeedback (const juce::MidiMessage& message)
{
    const auto channel = message.getChannel();

    if (message.isNoteOn())
    {
        // An input source assignment that is under way gets the chance to take this note; the note
        // is still tracked and mirrored afterwards.
        getInputSourceAssignMode().offerInput (noteSourceType, &audioProcessor);
        audioProcessor.trackHeldNote (message);

        keyboardFeedbackActive.store (true);
        keyboardState.noteOn (channel, message.getNoteNumber(), mirroredVelocity);
        keyboardFeedbackActive.store (false);
    }
    else if (message.isNoteOff())
    {
        audioProcessor.trackHeldNote (message);

        keyboardFeedbackActive.store (true);
        keyboardState.noteOff (channel, message.getNoteNumber(), mirroredVelocity);
        keyboardFeedbackActive.store (false);
    }
}

// Clears the keys on all 16 channels, then the slots, then the note parameters. With the feedback
// flag up, the handlers clear slots without queueing note-offs. The earlier releasing state is
// restored at the end, so a nested call does not end an outer release.
void CorvaneAudioProcessorEditor::releaseAllKeyboardNotes()
{
    const auto wasReleasing = releasingKeyboardNotes;
    releasingKeyboardNotes = true;
    keyboardFeedbackActive.store (true);

    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            keyboardState.noteOff (channel, note, 0.0f);

    std::fill (keyboardNotes.begin(), keyboardNotes.end(), -1);

    // Catches notes the handlers left behind, such as those of recording layers or ones with no
    // key down. Parameters already at -1 are skipped to spare the host a needless change.
    for (int i = 0; i < numLayerSlots; ++i)
        if (auto* note = dynamic_cast<juce::AudioParameterInt*> (
                audioProcessor.getParameters().getParameter ("midi_note_" + juce::String (i + 1))))
            if (note->get() != -1)
                setLayerNote (i, -1);

    keyboardFeedbackActive.store (false);
    releasingKeyboardNotes = wasReleasing;
}

// Clears the layer's held note on muting and on unmuting alike, so no earlier key stays assigned
// to it. Layers outside 0 to 7 are ignored, which also guards the index into keyboardNotes.
void CorvaneAudioProcessorEditor::onLayerMidiMuteChanged (int layer, bool muted)
{
    if (layer < 0 || layer >= numLayerSlots)
        return;

    audioProcessor.setVoicesLayerMidiMute (layer, muted);

    // Unmuting while toolbar play is enabled has to make sure play is running.
    if (! muted && audioProcessor.getToolbarPlayEnabled())
        audioProcessor.ensureToolbarPlayActive();

    keyboardNotes[(size_t) layer] = -1;
    setLayerNote (layer, -1);
}

//==============================================================================
namespace
{
// Covers the editor's own text widgets and plain JUCE text editors. While one has focus, typed
// letters must not play notes.
bool textFieldHasFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return dynamic_cast<TextEditWidget*> (focused) != nullptr || dynamic_cast<TextAreaWidget*> (focused) != nullptr
        || dynamic_cast<juce::TextEditor*> (focused) != nullptr;
}
} // namespace

// Returning false leaves the key unconsumed, so it can travel on to other handlers.
bool CorvaneAudioProcessorEditor::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (textFieldHasFocus())
        return false;

    return keyboardComponent != nullptr && keyboardComponent->keyStateChanged (isKeyDown);
}

bool CorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (textFieldHasFocus())
        return false;

    // The surround tab is asked first; a key it takes never reaches the on-screen keyboard.
    if (handleSurroundTabKey (key))
        return true;

    return keyboardComponent != nullptr && keyboardComponent->keyPressed (key);
}
