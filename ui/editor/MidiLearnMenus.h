#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;
class PropertyResolver;

/** The right-click menus that bind controls to MIDI controllers through the processor's
    MidiLearnManager. Built fresh on every click; the result acts on the manager as it was when
    the menu was built. Message thread only. */

/** Receives the parameter menu's "Save All" (4) or "Load All" (5). */
using MidiLearnSaveLoadAction = std::function<void (int itemId)>;

/** A menu and what its result does. */
struct MidiLearnMenu
{
    juce::PopupMenu menu;
    std::function<void (int result)> handleResult;
};

/** The resolver's text for the key when it is not empty and differs from the key, else the
    fallback (also without resources). */
juce::String localiseMidiLearnText (CorvaneAudioProcessor& processor, const juce::String& key,
                                    const juce::String& fallback);
juce::String localiseMidiLearnText (PropertyResolver* resolver, const juce::String& key, const juce::String& fallback);

/** Every "%d" of a menu text replaced by the controller number. The text may come from the
    resources, so it is never used as a format. */
juce::String replaceControllerNumber (const juce::String& text, int controller);

/** Learn/cancel, unlearn, Clear All and, with an action, Save All and Load All. */
MidiLearnMenu makeParameterMidiLearnMenu (CorvaneAudioProcessor& processor, const juce::String& parameterId,
                                          MidiLearnSaveLoadAction saveAndLoad);
/** Learn/cancel and clear for both axes of a panner, then Clear All. */
MidiLearnMenu makePannerMidiLearnMenu (CorvaneAudioProcessor& processor, const juce::String& panXId,
                                       const juce::String& panYId);

/** Shows a built menu at the component and hands the chosen item to its handleResult when it
    closes; by default the framework's asynchronous popup. Tests replace it to choose an item. */
using MidiLearnMenuPresenter = std::function<void (MidiLearnMenu menu, juce::Component* component)>;
MidiLearnMenuPresenter& midiLearnMenuPresenter();

/** Shows the menu at the component and returns at once; the result is handled when it closes. */
void showParameterMidiLearnMenu (CorvaneAudioProcessor& processor, juce::Component* component,
                                 const juce::String& parameterId, MidiLearnSaveLoadAction saveAndLoad);
void showPannerMidiLearnMenu (CorvaneAudioProcessor& processor, juce::Component* component, const juce::String& panXId,
                              const juce::String& panYId);

/** Removes every controller of the parameter; tells the manager's listener only when one went. */
void clearMidiLearnForParameter (CorvaneAudioProcessor& processor, const juce::String& parameterId);
/** Unmaps all controllers; tells the manager's listener only when one was mapped. */
void clearAllMidiLearn (CorvaneAudioProcessor& processor);
