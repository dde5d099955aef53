#pragma once

#include "engine/ChannelLayouts.h"

/** The layout the user picked for a bus of a given width, overriding the bus's own. */
struct UserOutputLayoutChoice
{
    int busChannelCount = 0;
    sablor::ChannelLayoutType type = sablor::ChannelLayoutType::stereo;
    bool active = false;
};

/** Drops a user choice that no longer fits the bus (the layout needs more channels than the
    bus has, or was chosen for a bus of another width), then describes the layout in effect:
    the user's while it stands, else the bus set's, with the surround standard applied
    (non-zero for SMPTE). Message thread; may allocate. */
sablor::ChannelLayoutInfo resolveOutputLayout (const juce::AudioChannelSet& mainOutput,
                                               UserOutputLayoutChoice& choice, int surroundStandard);
