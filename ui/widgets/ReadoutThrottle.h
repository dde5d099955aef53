#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Where a control's value read-out was last shown, and whether a drag may move it again:
    a read-out moved by a drag stays put until the pointer is 6 pixels away or 33 ms passed. */
class ReadoutThrottle
{
public:
    /** Milliseconds of the system clock; replaceable for tests. */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    /** A press or an entry: the read-out goes to the pointer. */
    void placeAt (juce::Point<int> p)
    {
        position = p;
        known = true;
    }

    /** True when a drag to p should move the read-out; then it is remembered as moved. */
    bool moveOnDrag (juce::Point<int> p)
    {
        const auto now = clock();
        if (movedByDrag && (int) p.toFloat().getDistanceFrom (position.toFloat()) < 6 && now - lastMoveMs < 33)
            return false;
        position = p;
        known = true;
        lastMoveMs = now;
        movedByDrag = true;
        return true;
    }

    /** The known position, else the fallback. */
    juce::Point<int> positionOr (juce::Point<int> fallback) const { return known ? position : fallback; }

private:
    juce::Point<int> position;
    bool known = false;
    juce::uint32 lastMoveMs = 0;
    bool movedByDrag = false;
};
