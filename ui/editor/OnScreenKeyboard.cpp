#include "ui/editor/OnScreenKeyboard.h"

namespace
{
// The framework's keyboard keeps its timer as a private base; an explicit conversion reaches
// an inaccessible base, as the language allows.
juce::Timer& ownTimerOf (juce::MidiKeyboardComponent& keyboard) { return (juce::Timer&) keyboard; }
} // namespace

OnScreenKeyboard::OnScreenKeyboard (juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent (state, orientation), shownState (state)
{
    ownTimerOf (*this).stopTimer();
    shownState.addListener (&keyChanges);
}

OnScreenKeyboard::~OnScreenKeyboard() { shownState.removeListener (&keyChanges); }

bool OnScreenKeyboard::isOwnTimerRunning() const
{
    return ownTimerOf (const_cast<OnScreenKeyboard&> (*this)).isTimerRunning();
}

void OnScreenKeyboard::redrawKey (int midiNoteNumber)
{
    if (isShowing() && getRangeStart() <= midiNoteNumber && midiNoteNumber <= getRangeEnd())
        repaint (getRectangleForKey (midiNoteNumber).getSmallestIntegerContainer());
}
