#include "ui/editor/OnScreenKeyboard.h"

#include "ui/widgets/PollClock.h"

#include <type_traits>

namespace
{
// The framework's keyboard keeps its timer as a private base; an explicit conversion reaches
// an inaccessible base, as the language allows. Were it no base, the same cast would
// reinterpret: the assertion, which sees private bases, stops the build first.
static_assert (std::is_base_of_v<juce::Timer, juce::MidiKeyboardComponent>);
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
    if (PollClock::isShowing (*this) && getRangeStart() <= midiNoteNumber && midiNoteNumber <= getRangeEnd())
        repaint (getRectangleForKey (midiNoteNumber).getSmallestIntegerContainer());
}
