#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

class CorvaneAudioProcessor;

/** The MIDI assignment of a control curve's input source that is waiting for input. One per
    process, shared by the Controllers tab (which starts it) and the editor (which offers it
    incoming notes). Plug-in instances share the process, so the mode remembers the processor
    that began it and only that processor's inputs complete it. Message thread only. */
struct InputSourceAssignMode
{
    /** Controller values 0..127, channel pressure, pitch bend. */
    static constexpr int snapshotSize = 130;

    juce::String targetId;
    std::function<bool (int sourceType)> callback;
    std::array<float, snapshotSize> controllerSnapshot {};
    bool active = false;
    const CorvaneAudioProcessor* owner = nullptr;

    /** The object that last began the mode (its callback's), if it said; see endIfStartedBy. */
    const void* starter = nullptr;

    /** Starts the mode for a control, or hands a running one to that control. */
    void begin (CorvaneAudioProcessor& processor, const juce::String& targetId,
                std::function<bool (int sourceType)> callback, const void* startedBy = nullptr);
    /** Ends the mode only when `who` began it last: another's waiting assignment stands. */
    void endIfStartedBy (const void* who);
    /** Replaces the target and the callback of the running mode. */
    void assign (const juce::String& targetId, std::function<bool (int sourceType)> callback);

    /** Calls the callback with the source; a true result ends the mode. False when the mode
        is not waiting, has no callback, or belongs to another processor. */
    bool offerInput (int sourceType, const CorvaneAudioProcessor* from = nullptr);
    /** Clears the target and the callback; the mode stops waiting. */
    void end();

    /** The source that moved by more than movementThreshold from the snapshot, in the order
        pitch bend, channel pressure, mod wheel, controllers 2..119 (without 32 and 64..69);
        0 when none did. */
    int findMovedSource (const float (&values)[snapshotSize]) const noexcept;
    /** The learning step of the tab's timer: offers at most one moved source of the processor
        that began the mode. False when the mode waits for another processor or nothing moved. */
    bool offerMovedSource (const CorvaneAudioProcessor& processor);

    static constexpr float movementThreshold = 1.0e-5f;
};

InputSourceAssignMode& getInputSourceAssignMode();
