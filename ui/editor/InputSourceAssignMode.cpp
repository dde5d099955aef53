/*
 * Waits, once begun, for a MIDI input and hands its source type to the callback of the control
 * that asked. begin records the controller values as a baseline; offerMovedSource compares the
 * live values with it and passes a mover on to offerInput, which can also be called directly. A
 * callback returning true ends the mode, while false leaves it waiting.
 */
#include "ui/editor/InputSourceAssignMode.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"

#include <cmath>

InputSourceAssignMode& getInputSourceAssignMode()
{
    static InputSourceAssignMode mode;
    return mode;
}

void InputSourceAssignMode::begin (CorvaneAudioProcessor& processor, const juce::String& newTargetId,
                                   std::function<bool (int)> newCallback, const void* startedBy)
{
    std::array<float, snapshotSize> snapshot {};
    // Each value is loaded on its own with relaxed order: the baseline needs no consistency
    // between controllers.
    const auto& state = processor.getMidiInputs().getControllerState();
    for (int i = 0; i < 128; ++i)
        snapshot[(size_t) i] = state.controllers[i].load (std::memory_order_relaxed);
    snapshot[128] = state.channelPressure.load (std::memory_order_relaxed);
    snapshot[129] = state.pitchBend.load (std::memory_order_relaxed);

    if (active)
    {
        assign (newTargetId, std::move (newCallback));
    }
    else
    {
        targetId = newTargetId;
        callback = std::move (newCallback);
        active = true;
    }

    // Also refreshed when a running mode is handed over, so movement made for the previous control
    // does not count for the new one.
    controllerSnapshot = snapshot;
    owner = &processor;
    starter = startedBy;
}

void InputSourceAssignMode::endIfStartedBy (const void* who)
{
    // A mode begun without a starter cannot be ended here, because a null `who` is refused.
    if (active && who != nullptr && starter == who)
        end();
}

void InputSourceAssignMode::assign (const juce::String& newTargetId, std::function<bool (int)> newCallback)
{
    targetId = newTargetId;
    callback = std::move (newCallback);
}

bool InputSourceAssignMode::offerInput (int sourceType, const CorvaneAudioProcessor* from)
{
    if (! active || ! callback)
        return false;

    // A caller that passes no processor skips the ownership check.
    if (from != nullptr && owner != nullptr && from != owner)
        return false;

    // A copy: the callback may begin the mode again for another control.
    auto call = callback;
    const bool accepted = call (sourceType);

    // The callback may have ended the mode itself, hence the second look at active.
    if (accepted && active)
        end();

    return accepted;
}

int InputSourceAssignMode::findMovedSource (const float (&values)[snapshotSize]) const noexcept
{
    const auto moved = [&] (int i) { return std::abs (values[i] - controllerSnapshot[(size_t) i]) > movementThreshold; };

    if (moved (129))
        return CurveInputSourceType::pitchBend;
    if (moved (128))
        return CurveInputSourceType::channelAftertouch;
    if (moved (1))
        return CurveInputSourceType::modWheel;

    // The lowest moved number wins. In the MIDI standard 0 and 32 select banks, 64 to 69 are pedal
    // switches and 120 upwards are channel mode messages; none of these is learned here.
    for (int n = 2; n < 120; ++n)
        if (n != 32 && (n < 64 || n > 69) && moved (n))
            return CurveInputSourceType::firstController + n;

    return CurveInputSourceType::none;
}

bool InputSourceAssignMode::offerMovedSource (const CorvaneAudioProcessor& processor)
{
    if (! active || owner != &processor)
        return false;

    float values[snapshotSize];
    const auto& state = processor.getMidiInputs().getControllerState();
    for (int i = 0; i < 128; ++i)
        values[i] = state.controllers[i].load (std::memory_order_relaxed);
    values[128] = state.channelPressure.load (std::memory_order_relaxed);
    values[129] = state.pitchBend.load (std::memory_order_relaxed);

    // A refused source leaves the baseline as it was, so it is offered again on the next call
    // while its value stays away from the baseline.
    const int source = findMovedSource (values);
    return source != CurveInputSourceType::none && offerInput (source, &processor);
}

void InputSourceAssignMode::end()
{
    // The baseline keeps its old values, which is harmless because begin overwrites it before the
    // mode is active again.
    targetId.clear();
    callback = nullptr;
    active = false;
    owner = nullptr;
    starter = nullptr;
}
