/*
 * Builds mouse events by hand and calls a component's mouse handlers directly. A Sequence
 * remembers where the press lay and passes each step through send(), which makes the event in the
 * originator's coordinates, carries it to the target and then checks that both components are
 * still there. simulateClick uses one Sequence for a press and a release at the centre.
 */
#include "automation/SyntheticMouse.h"

namespace syntheticmouse
{
juce::MouseInputSource pickInputSource()
{
    // An event needs a source even on a machine with no mouse, hence the fallback to the main
    // source.
    auto& desktop = juce::Desktop::getInstance();
    for (const auto& source : desktop.getMouseSources())
        if (source.getType() == juce::MouseInputSource::InputSourceType::mouse)
            return source;

    return desktop.getMainMouseSource();
}

juce::MouseEvent makeEvent (juce::Component& eventComponent, juce::Component& originator, juce::Point<float> position,
                            int modifierFlags, juce::Point<float> mouseDownPosition, int numberOfClicks)
{
    const auto mouseDownTime = juce::Time::getCurrentTime();
    const auto eventTime = juce::Time::getCurrentTime();
    return juce::MouseEvent (pickInputSource(), position, juce::ModifierKeys (modifierFlags), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &eventComponent, &originator, eventTime, mouseDownPosition, mouseDownTime, numberOfClicks, false);
}

Sequence::Sequence (juce::Component& targetComponent, juce::Component* originatingComponent)
    : target (&targetComponent), originator (originatingComponent != nullptr ? originatingComponent : &targetComponent)
{
}

juce::Component* Sequence::getTarget() const noexcept
{
    // The target counts as reachable only while the originator lives too, because send() builds
    // the event from the originator.
    return originator != nullptr ? target.getComponent() : nullptr;
}

bool Sequence::down (juce::Point<float> position, int modifierFlags)
{
    // Kept so that the drag and up events that follow carry the same press point.
    mouseDownPosition = position;
    return send (Kind::down, position, modifierFlags, 1);
}

bool Sequence::drag (juce::Point<float> position, int modifierFlags)
{
    return send (Kind::drag, position, modifierFlags, 1);
}

bool Sequence::up (juce::Point<float> position, int modifierFlags)
{
    return send (Kind::up, position, modifierFlags, 1);
}

bool Sequence::doubleClick (juce::Point<float> position, int modifierFlags)
{
    return send (Kind::doubleClick, position, modifierFlags, 2);
}

bool Sequence::send (Kind kind, juce::Point<float> position, int modifierFlags, int clicks)
{
    auto* component = getTarget();
    if (component == nullptr)
        return false;

    // Dereferencing is sound here: getTarget() returned non-null, which means the originator still
    // exists.
    auto& from = *originator;
    const auto event = makeEvent (from, from, from.getLocalPoint (component, position), modifierFlags,
                                  from.getLocalPoint (component, mouseDownPosition), clicks)
                           .getEventRelativeTo (component);

    switch (kind)
    {
        case Kind::down:        component->mouseDown (event); break;
        case Kind::drag:        component->mouseDrag (event); break;
        case Kind::up:          component->mouseUp (event); break;
        case Kind::doubleClick: component->mouseDoubleClick (event); break;
    }

    // Asked again instead of reusing the pointer, since the handler may have deleted either
    // component.
    return getTarget() != nullptr;
}
} // namespace syntheticmouse

void simulateClick (juce::Component& component)
{
    auto* topLevel = component.getTopLevelComponent();
    syntheticmouse::Sequence click (component, topLevel);
    // In the component's own coordinates: a size of 100 by 20 gives (50, 10).
    const auto centre = juce::Point<float> ((float) component.getWidth() * 0.5f, (float) component.getHeight() * 0.5f);

    if (click.down (centre, syntheticmouse::leftButton))
        click.up (centre, 0);
}
