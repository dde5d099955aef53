#include "ui/editor/InputSourceAssignMode.h"

#include "processor/CorvaneAudioProcessor.h"

InputSourceAssignMode& getInputSourceAssignMode()
{
    static InputSourceAssignMode mode;
    return mode;
}

void InputSourceAssignMode::begin (CorvaneAudioProcessor& processor, const juce::String& newTargetId,
                                   std::function<bool (int)> newCallback)
{
    std::array<float, snapshotSize> snapshot {};
    const auto& state = processor.getControllerState();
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

    controllerSnapshot = snapshot;
    owner = &processor;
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

    if (from != nullptr && owner != nullptr && from != owner)
        return false;

    // A copy: the callback may begin the mode again for another control.
    auto call = callback;
    const bool accepted = call (sourceType);

    if (accepted && active)
        end();

    return accepted;
}

void InputSourceAssignMode::end()
{
    targetId.clear();
    callback = nullptr;
    active = false;
    owner = nullptr;
}
