#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse input built by hand and handed straight to one component's own mouse handlers,
    synchronously: no hit test, no listeners, no enter/exit, no focus change, and neither a
    disabled state nor a modal component stops it. */
namespace syntheticmouse
{
    /** Framework modifier flags the tools send. */
    inline constexpr int leftButton = juce::ModifierKeys::leftButtonModifier; // 16
    inline constexpr int rightButton = juce::ModifierKeys::rightButtonModifier; // 32
    inline constexpr int alt = juce::ModifierKeys::altModifier; // 4

    /** The desktop's first mouse-type source, else its first source of any type. */
    juce::MouseInputSource pickInputSource();

    /** An event at position (in eventComponent's coordinates) whose mouse-down lay at
        mouseDownPosition. Pressure, orientation, rotation and tilt are 0, the event and
        mouse-down times are both read now, and "moved since mouse-down" is never set. */
    juce::MouseEvent makeEvent (juce::Component& eventComponent, juce::Component& originator, juce::Point<float> position,
                                int modifierFlags, juce::Point<float> mouseDownPosition, int numberOfClicks);

    /** One gesture on one target. The target (and the originator) is held weakly: when a
        handler deletes it, every later event is skipped and the calls return false. */
    class Sequence
    {
    public:
        /** Events are built in originator's coordinates and carried to the target, so the
            originator may be an ancestor; null means the target itself. */
        explicit Sequence (juce::Component& target, juce::Component* originator = nullptr);

        /** Each returns whether the target still exists after the event (false: not sent). */
        bool down (juce::Point<float> position, int modifierFlags);
        bool drag (juce::Point<float> position, int modifierFlags);
        bool up (juce::Point<float> position, int modifierFlags);
        bool doubleClick (juce::Point<float> position, int modifierFlags);

        /** Null once the target (or the originator) is gone. */
        juce::Component* getTarget() const noexcept;

    private:
        enum class Kind { down, drag, up, doubleClick };
        bool send (Kind kind, juce::Point<float> position, int modifierFlags, int clicks);

        juce::Component::SafePointer<juce::Component> target, originator;
        juce::Point<float> mouseDownPosition;
    };
}

/** A left click at the component's centre, given as if the top-level ancestor had received
    it: mouse-down (left button, one click), then mouse-up (no buttons). Stops quietly when the
    mouse-down deletes the component. Message thread. */
void simulateClick (juce::Component& component);
