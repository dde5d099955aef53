#pragma once

#include "ui/editor/IDisplayDirtySource.h"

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

/** The processor's display fields as the refresh loop sees them: one snapshot per frame.
    Message thread, apart from the fields it reads. */
class CorvaneDisplayDirtySource : public quorvel::IDisplayDirtySource
{
public:
    CorvaneDisplayDirtySource (std::atomic<bool>* dirtyFlag, DisplayFields* peakBlock,
                               std::atomic<std::uint8_t>* midiFlags);

    bool consumeDirty() override;
    void beginFrame() override;
    void endFrame() override {}

    float getLevel (int channel) const noexcept { return levelSnapshot[channel]; }
    int getChannelCount() const noexcept { return channelCount; }
    bool haveLevelsChanged() const noexcept { return levelsChanged; }
    bool wasMidiAccepted() const noexcept { return midiAccepted; }
    bool wasMidiIgnored() const noexcept { return midiIgnored; }

private:
    std::atomic<bool>* dirtyFlag;
    DisplayFields* peakBlock;
    std::atomic<std::uint8_t>* midiFlags;

    float levelSnapshot[DisplayFields::maxChannels] {};
    int channelCount = 0;
    bool levelsChanged = false;
    bool midiAccepted = false;
    bool midiIgnored = false;
};
