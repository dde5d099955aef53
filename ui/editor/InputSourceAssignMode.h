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

    /** Starts the mode for a control, or hands a running one to that control. */
    void begin (CorvaneAudioProcessor& processor, const juce::String& targetId,
                std::function<bool (int sourceType)> callback);
    /** Replaces the target and the callback of the running mode. */
    void assign (const juce::String& targetId, std::function<bool (int sourceType)> callback);

    /** Calls the callback with the source; a true result ends the mode. False when the mode
        is not waiting, has no callback, or belongs to another processor. */
    bool offerInput (int sourceType, const CorvaneAudioProcessor* from = nullptr);
    /** Clears the target and the callback; the mode stops waiting. */
    void end();
};

InputSourceAssignMode& getInputSourceAssignMode();
