/*
 * Builds the MIDI learn menus for a single parameter and for the two axes of a panner. Each maker
 * takes a snapshot of its parameters with readTarget, adds items under fixed ids, and returns the
 * menu with a handler that switches on those same ids. The show functions pass that pair to the
 * replaceable presenter, and the handler later calls the processor's learn manager. The handler
 * holds a plain pointer to the processor, so the processor must outlive an open menu.
 */
#include "ui/editor/MidiLearnMenus.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/PopupMenuOptions.h"

namespace
{
/** One parameter as the menu saw it when it was built. */
struct LearnTarget
{
    juce::String id;
    // Negative when no controller is mapped; 0 is a real controller number.
    int controller = -1;
    // True when learning was armed for this very parameter, not for another one.
    bool waiting = false;
};

LearnTarget readTarget (CorvaneAudioProcessor& processor, const juce::String& id)
{
    auto& learn = processor.getMidiInputs().getMidiLearnManager();
    // Without the isNotEmpty test, an empty parameter id would match an empty armed id and show as
    // waiting.
    const auto armed = learn.getArmedParameterId();
    return { id, learn.getControllerForParameter (id), armed.isNotEmpty() && armed == id };
}

// Pairs of a resource key and its English fallback. The tables below fill the fields by position
// and all have the same type, so a swapped pair would compile and show the wrong text.
struct LearnTexts
{
    const char* learnKey;
    const char* learn;
    const char* waitingKey;
    const char* waiting;
    const char* cancelKey;
    const char* cancel;
    const char* clearCcKey;
    const char* clearCc;
    const char* clearKey;
    const char* clear;
};

constexpr LearnTexts parameterTexts { "$locales.midi_learn.learn", "MIDI Learn",
                                      "$locales.midi_learn.learn_waiting", "MIDI Learn (waiting...)",
                                      "$locales.midi_learn.cancel_learn", "Cancel MIDI Learn",
                                      "$locales.midi_learn.unlearn_cc", "MIDI Unlearn (CC %d)",
                                      "$locales.midi_learn.unlearn", "MIDI Unlearn" };

constexpr LearnTexts panXTexts { "$locales.midi_learn.learn_pan_x", "MIDI Learn Pan X",
                                 "$locales.midi_learn.learn_pan_x_waiting", "MIDI Learn Pan X (waiting...)",
                                 "$locales.midi_learn.cancel_pan_x", "Cancel Pan X Learn",
                                 "$locales.midi_learn.clear_pan_x_cc", "Clear Pan X (CC %d)",
                                 "$locales.midi_learn.clear_pan_x", "Clear Pan X" };

constexpr LearnTexts panYTexts { "$locales.midi_learn.learn_pan_y", "MIDI Learn Pan Y",
                                 "$locales.midi_learn.learn_pan_y_waiting", "MIDI Learn Pan Y (waiting...)",
                                 "$locales.midi_learn.cancel_pan_y", "Cancel Pan Y Learn",
                                 "$locales.midi_learn.clear_pan_y_cc", "Clear Pan Y (CC %d)",
                                 "$locales.midi_learn.clear_pan_y", "Clear Pan Y" };

/** The learn item (id) and the cancel-or-clear item (id + 1) of one parameter. */
void addLearnItems (juce::PopupMenu& menu, CorvaneAudioProcessor& processor, const LearnTarget& t,
                    const LearnTexts& texts, int id)
{
    auto text = [&processor] (const char* key, const char* fallback)
    { return localiseMidiLearnText (processor, key, fallback); };

    // Both states use the same two ids: id + 1 is Cancel while waiting and Clear otherwise.
    // cancelOrClear tells them apart by the same snapshot, so the handler needs no further ids.
    if (t.waiting)
    {
        // Disabled, as it only reports the state; the item below is the one to choose.
        menu.addItem (id, text (texts.waitingKey, texts.waiting), false);
        menu.addItem (id + 1, text (texts.cancelKey, texts.cancel), true);
    }
    else
    {
        menu.addItem (id, text (texts.learnKey, texts.learn), true);

        // Controller 7 gives "MIDI Unlearn (CC 7)". With no controller the item stays visible but
        // disabled, so the menu keeps its shape.
        if (t.controller >= 0)
            menu.addItem (id + 1, replaceControllerNumber (text (texts.clearCcKey, texts.clearCc), t.controller), true);
        else
            menu.addItem (id + 1, text (texts.clearKey, texts.clear), false);
    }
}

void armLearning (CorvaneAudioProcessor& processor, const juce::String& id)
{
    // Cancelling first means that a refused id leaves nothing armed, where otherwise the parameter
    // armed earlier would go on waiting.
    auto& learn = processor.getMidiInputs().getMidiLearnManager();
    learn.cancelArm();
    learn.armParameter (id); // refused for an id that is not learnable
}

void cancelOrClear (CorvaneAudioProcessor& processor, const LearnTarget& t)
{
    // Waiting is tested first: a parameter that has controller 7 and is being learned again only
    // has its learning cancelled, and this call leaves controller 7 mapped. The snapshot decides,
    // so if learning ends while the menu is open, Cancel still does not clear the new assignment.
    // With neither state nothing happens.
    if (t.waiting)
        processor.getMidiInputs().getMidiLearnManager().cancelArm();
    else if (t.controller != -1)
        clearMidiLearnForParameter (processor, t.id);
}

void addClearAll (juce::PopupMenu& menu, CorvaneAudioProcessor& processor, int id)
{
    menu.addItem (id, localiseMidiLearnText (processor, "$locales.midi_learn.clear_all", "Clear All"), true);
}
} // namespace

juce::String replaceControllerNumber (const juce::String& text, int controller)
{
    // A text without "%d" comes back unchanged, so a translation that leaves it out merely shows
    // no number.
    return text.replace ("%d", juce::String (controller));
}

juce::String localiseMidiLearnText (PropertyResolver* resolver, const juce::String& key, const juce::String& fallback)
{
    if (resolver == nullptr)
        return fallback;

    // An empty entry of a locale would leave a blank menu item.
    const auto text = resolver->resolve (key);
    // A result equal to the key counts as not found, or the menu would show the raw key.
    return text.isNotEmpty() && text != key ? text : fallback;
}

juce::String localiseMidiLearnText (CorvaneAudioProcessor& processor, const juce::String& key,
                                    const juce::String& fallback)
{
    const auto resources = processor.getEditorSide().getResourceManager();
    return localiseMidiLearnText (resources != nullptr ? resources->getPropertyResolver() : nullptr, key, fallback);
}

MidiLearnMenu makeParameterMidiLearnMenu (CorvaneAudioProcessor& processor, const juce::String& parameterId,
                                          MidiLearnSaveLoadAction saveAndLoad)
{
    const auto target = readTarget (processor, parameterId);

    MidiLearnMenu result;
    auto& menu = result.menu;
    // The ids must match the switch below: 1 and 2 for the parameter, 3 for Clear All, 4 and 5 for
    // saving and loading. The panner menu numbers its items differently, so a result is only
    // meaningful to the handler built with its menu.
    addLearnItems (menu, processor, target, parameterTexts, 1);
    menu.addSeparator();
    addClearAll (menu, processor, 3);

    if (saveAndLoad)
    {
        menu.addSeparator();
        menu.addItem (4, localiseMidiLearnText (processor, "$locales.midi_learn.save_all", "Save All"), true);
        menu.addItem (5, localiseMidiLearnText (processor, "$locales.midi_learn.load_all", "Load All"), true);
    }

    // The handler runs after this function has returned, so it copies the target and the action
    // and keeps the processor by pointer.
    auto* p = &processor;
    result.handleResult = [p, target, saveAndLoad] (int chosen)
    {
        switch (chosen)
        {
            case 1: armLearning (*p, target.id); break;
            case 2: cancelOrClear (*p, target); break;
            case 3: clearAllMidiLearn (*p); break;
            case 4:
            case 5:
                // The handler can be called with 4 or 5 even when the menu was built without these
                // items, and calling an empty std::function throws.
                if (saveAndLoad)
                    saveAndLoad (chosen);
                break;
            // The framework reports 0 when the menu is closed without a choice.
            default: break;
        }
    };

    return result;
}

MidiLearnMenu makePannerMidiLearnMenu (CorvaneAudioProcessor& processor, const juce::String& panXId,
                                       const juce::String& panYId)
{
    const auto x = readTarget (processor, panXId);
    const auto y = readTarget (processor, panYId);

    MidiLearnMenu result;
    auto& menu = result.menu;
    addLearnItems (menu, processor, x, panXTexts, 1);
    menu.addSeparator();
    // Starting at 3 gives the Y axis ids 3 and 4, after the 1 and 2 of the X axis and before Clear
    // All at 5.
    addLearnItems (menu, processor, y, panYTexts, 3);
    menu.addSeparator();
    addClearAll (menu, processor, 5);

    auto* p = &processor;
    result.handleResult = [p, x, y] (int chosen)
    {
        switch (chosen)
        {
            case 1: armLearning (*p, x.id); break;
            case 2: cancelOrClear (*p, x); break;
            case 3: armLearning (*p, y.id); break;
            case 4: cancelOrClear (*p, y); break;
            case 5: clearAllMidiLearn (*p); break;
            default: break;
        }
    };

    return result;
}

MidiLearnMenuPresenter& midiLearnMenuPresenter()
{
    // Created on the first call and shared by all later ones; the returned reference lets a caller
    // replace it. The popup returns at once, so the handler is moved into it to live on after
    // built is gone.
    static MidiLearnMenuPresenter present = [] (MidiLearnMenu built, juce::Component* component)
    { built.menu.showMenuAsync (makePopupMenuOptions (component), std::move (built.handleResult)); };
    return present;
}

void showParameterMidiLearnMenu (CorvaneAudioProcessor& processor, juce::Component* component,
                                 const juce::String& parameterId, MidiLearnSaveLoadAction saveAndLoad)
{
    // A presenter set to an empty function turns the menu off: nothing is built or shown.
    if (auto& present = midiLearnMenuPresenter())
        present (makeParameterMidiLearnMenu (processor, parameterId, std::move (saveAndLoad)), component);
}

void showPannerMidiLearnMenu (CorvaneAudioProcessor& processor, juce::Component* component, const juce::String& panXId,
                              const juce::String& panYId)
{
    if (auto& present = midiLearnMenuPresenter())
        present (makePannerMidiLearnMenu (processor, panXId, panYId), component);
}

void clearMidiLearnForParameter (CorvaneAudioProcessor& processor, const juce::String& parameterId)
{
    processor.getMidiInputs().getMidiLearnManager().clearAssignment (parameterId);
}

void clearAllMidiLearn (CorvaneAudioProcessor& processor)
{
    // Reaches the assignments of all parameters, not just those of the control that was clicked,
    // and Clear All runs it without asking first.
    processor.getMidiInputs().getMidiLearnManager().clearAllAssignments();
}
