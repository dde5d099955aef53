#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testsupport
{
/** A window on the display that keeps the clip box of each of its paint calls: its children
    paint unclipped and transparent, so what a child repaints shows here. A repaint of a marker
    area of its own tells when everything queued before has been drawn. The display may expose
    the whole window at any time (late map and configure events on a busy machine): a paint of
    the whole window counts as nobody's. Message thread only. */
struct PaintRecorder : juce::Component
{
    PaintRecorder (int width, int height, juce::Rectangle<int> markerArea) : marker (markerArea)
    {
        setBounds (0, 0, width, height);
    }

    void paint (juce::Graphics& g) override
    {
        clips.push_back (g.getClipBounds());
        g.fillAll (juce::Colours::black);
    }

    /** Shows the window and waits until the exposures of its first showing are drawn. */
    bool show()
    {
        addToDesktop (0);
        setVisible (true);
        if (! pumpMessagesUntil ([this] { return ! clips.empty(); }, 3000))
            return false;
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (! drawQueued())
                return false;
            if (nothingDrawnBut (marker))
                return true;
        }
        return false;
    }

    /** Forgets what was drawn, then waits for everything queued so far to be drawn. */
    bool drawQueued()
    {
        clips.clear();
        repaint (marker);
        return pumpMessagesUntil ([this] { return anyDrawnWithin (marker); }, 3000);
    }

    bool anyDrawnWithin (juce::Rectangle<int> area) const
    {
        for (const auto& clip : clips)
            if (clip.intersects (area))
                return true;
        return false;
    }

    /** Every paint call's box but the whole window's lies within the area or the marker. */
    bool nothingDrawnBut (juce::Rectangle<int> area) const
    {
        for (const auto& clip : clips)
            if (clip != getLocalBounds() && ! area.contains (clip) && ! marker.contains (clip))
                return false;
        return true;
    }

    juce::String describe() const
    {
        juce::StringArray boxes;
        for (const auto& clip : clips)
            boxes.add (clip.toString());
        return boxes.joinIntoString ("; ");
    }

    const juce::Rectangle<int> marker;
    std::vector<juce::Rectangle<int>> clips;
};
} // namespace testsupport
