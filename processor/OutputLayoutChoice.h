#pragma once

#include "engine/ChannelLayouts.h"

#include <array>
#include <atomic>

/** A bus width that a host's restore on its own thread writes while the message thread
    reads it for the bus snapshot. Copies like an int. */
struct SharedBusWidth
{
    SharedBusWidth (int width = 0) noexcept : value (width) {}
    SharedBusWidth (const SharedBusWidth& other) noexcept : value ((int) other) {}
    SharedBusWidth& operator= (const SharedBusWidth& other) noexcept { return *this = (int) other; }
    SharedBusWidth& operator= (int width) noexcept
    {
        value.store (width, std::memory_order_relaxed);
        return *this;
    }
    operator int() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<int> value;
};

/** The layout the user picked for a bus of a given width, overriding the bus's own. */
struct UserOutputLayoutChoice
{
    SharedBusWidth busChannelCount = 0;
    sablor::ChannelLayoutType type = sablor::ChannelLayoutType::stereo;
    bool active = false;

    /** The answer given for one bus width: a layout (active) or "keep the bus's own". */
    struct Answer
    {
        bool answered = false;
        bool active = false;
        sablor::ChannelLayoutType type = sablor::ChannelLayoutType::stereo;
    };
    static constexpr int maxRememberedWidth = 32;
    /** Answers for widths the bus had before, so one given for a width holds again when the
        host comes back to it. Index: bus width. */
    std::array<Answer, maxRememberedWidth + 1> answers {};

    /** Sets the answer in effect for a bus of the given width. */
    void answer (int width, sablor::ChannelLayoutType chosen, bool isActive) noexcept
    {
        busChannelCount = width;
        type = chosen;
        active = isActive;
    }
};

/** Puts a user choice made for a bus of another width aside (it comes back when the bus has
    that width again) and takes the answer remembered for this width, if any; drops a layout
    that needs more channels than the bus has. Then describes the layout in effect: the
    user's while it stands, else the bus set's, with the surround standard applied (non-zero
    for SMPTE). Message thread; may allocate. */
sablor::ChannelLayoutInfo resolveOutputLayout (const juce::AudioChannelSet& mainOutput,
                                               UserOutputLayoutChoice& choice, int surroundStandard);
