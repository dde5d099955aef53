/*
 * Declares the source that stands between the processor's atomics and the display consumers. The
 * refresh loop calls consumeDirty and beginFrame; consumers then read the getters, which touch
 * only the copied members and so agree with each other within a frame.
 */
#pragma once

#include "processor/DisplayFields.h"
#include "ui/editor/IDisplayDirtySource.h"

#include <atomic>
#include <cstdint>

/** The processor's display fields as the refresh loop sees them: one snapshot per frame.
    Message thread, apart from the fields it reads. */
class CorvaneDisplayDirtySource : public quorvel::IDisplayDirtySource
{
public:
    /* Each pointer may be null; the fields that depend on it then keep their initial values. */
    CorvaneDisplayDirtySource (std::atomic<bool>* dirtyFlag, DisplayFields* peakBlock,
                               std::atomic<std::uint8_t>* midiFlags);

    bool consumeDirty() override;
    void beginFrame() override;
    void endFrame() override {}

    /* Does no range check: channel must be from 0 to below DisplayFields::maxChannels, normally
       below getChannelCount. */
    float getLevel (int channel) const noexcept { return levelSnapshot[channel]; }
    int getChannelCount() const noexcept { return channelCount; }
    bool haveLevelsChanged() const noexcept { return levelsChanged; }
    bool wasMidiAccepted() const noexcept { return midiAccepted; }
    bool wasMidiIgnored() const noexcept { return midiIgnored; }

private:
    /* The three pointers are borrowed, so what they point to must outlive this object. */
    std::atomic<bool>* dirtyFlag;
    DisplayFields* peakBlock;
    /* Points to two flags: the first for accepted MIDI, the second for ignored MIDI. */
    std::atomic<std::uint8_t>* midiFlags;

    float levelSnapshot[DisplayFields::maxChannels] {};
    int channelCount = 0;
    bool levelsChanged = false;
    bool midiAccepted = false;
    bool midiIgnored = false;
};
