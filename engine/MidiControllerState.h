#pragma once

#include <atomic>

/** The last value (0..1) of every MIDI controller, the channel pressure and the pitch bend,
    as control-curve inputs. Written by the audio thread for host MIDI and by the
    message-thread MIDI entry; read anywhere. Lock-free. */
struct MidiControllerState
{
    static_assert (std::atomic<float>::is_always_lock_free);

    std::atomic<float> controllers[128] {};
    std::atomic<float> channelPressure { 0.0f };
    std::atomic<float> pitchBend { 0.5f };
};
