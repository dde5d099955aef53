#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace mouseprobe
{
/** What one mouse handler call saw. */
struct SeenEvent
{
    juce::String kind; // "down", "drag", "up", "double"
    juce::Point<float> position, mouseDownPosition;
    int modifiers = 0, clicks = 0;
    juce::Component* eventComponent = nullptr;
    juce::Component* originator = nullptr;
    bool dragged = true;
    juce::MouseInputSource::InputSourceType sourceType {};
};

/** The events a probe's handlers got; onEvent runs after each is kept and may delete the probe. */
struct MouseRecord
{
    void note (const char* kind, const juce::MouseEvent& e)
    {
        seen.push_back ({ kind, e.position, e.mouseDownPosition, e.mods.getRawFlags(), e.getNumberOfClicks(), e.eventComponent,
                          e.originalComponent, e.mouseWasDraggedSinceMouseDown(), e.source.getType() });
        if (onEvent)
            onEvent (kind, e);
    }

    std::vector<SeenEvent> seen;
    std::function<void (const juce::String&, const juce::MouseEvent&)> onEvent;
};

/** Records the four handlers the tools call, on top of any component type. */
template <typename Base>
class Probe : public Base, public MouseRecord
{
public:
    using Base::Base;

    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
};
} // namespace mouseprobe
