#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The framework's on-screen keyboard without its own 20 Hz timer, which woke the process
    even while the keyboard was hidden and no key changed, only to find out which keys to
    redraw. A key is redrawn when its state changes instead, and only while the keyboard
    shows (showing it draws it whole). Message thread only, like the state it shows. */
class OnScreenKeyboard : public juce::MidiKeyboardComponent
{
public:
    OnScreenKeyboard (juce::MidiKeyboardState& state, Orientation orientation);
    ~OnScreenKeyboard() override;

    /** Whether the framework's own timer runs (it does not). */
    bool isOwnTimerRunning() const;

private:
    // Apart from the framework keyboard's own listener, which only marks its timer's work.
    struct KeyChanges : juce::MidiKeyboardState::Listener
    {
        explicit KeyChanges (OnScreenKeyboard& k) : keyboard (k) {}
        void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { keyboard.redrawKey (note); }
        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { keyboard.redrawKey (note); }
        OnScreenKeyboard& keyboard;
    };

    void redrawKey (int midiNoteNumber);

    juce::MidiKeyboardState& shownState;
    KeyChanges keyChanges { *this };
};
