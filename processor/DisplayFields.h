#pragma once

#include <atomic>
#include <cstdint>

/** What block processing publishes for the meters and the MIDI light. The audio thread writes
    the levels and the count, then raises levelsChanged; it raises a MIDI flag while it reads a
    block's MIDI. Levels are 32-bit atomics, so a reader may mix two blocks but never sees a
    torn value. */
struct DisplayFields
{
    static constexpr int maxChannels = 12;

    std::atomic<bool> levelsChanged { false };
    std::atomic<float> outputLevels[maxChannels] {};
    std::atomic<std::int32_t> outputLevelCount { 0 };
    std::atomic<std::uint8_t> midiActivity[2] {};
};
