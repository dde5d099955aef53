/*
 * Runs a two-state switch that can mirror its state to a bound parameter. A click or drag calls
 * setToggleState, which shows the state and calls onToggle, and then writeState, which sends the
 * shown state to the parameter. Changes from outside arrive in parameterValueChanged and go
 * through showState alone, so they neither call onToggle nor write back. The state outlives the
 * widget in WidgetStateMemory: the constructor reads it and the destructor stores it under the
 * same key.
 */
#include "ui/widgets/ToggleWidget.h"

#include "ui/widgets/CircleShape.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/WidgetNodeValues.h"
#include "ui/widgets/WidgetStateMemory.h"

#include <cmath>

using namespace widgetvalues;

ToggleWidget::ToggleWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                            const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    preferredWidth = number (resolver, node, "prf_width", 50.0f);
    preferredHeight = number (resolver, node, "prf_height", 14.0f);
    if (auto* object = node.getDynamicObject(); object != nullptr && object->hasProperty ("popup_label"))
        popupLabel = resolver.resolve (object->getProperty ("popup_label").toString());

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "toggle");
    state = WidgetStateMemory::instance().readBool (stateKey, false);

    if (auto* thumb = dynamic_cast<CircleShape*> (findShape ("thumb")))
    {
        const auto w = getMaxStateValue ("thumb", "width", thumb->base().width);
        const auto h = getMaxStateValue ("thumb", "height", thumb->base().height);
        // Half the larger side, so a 10 by 8 thumb gives 5. Without a circle named "thumb" the
        // radius stays 0.
        thumbRadius = std::max (w, h) / 2.0f;
    }

    showState (state);
}

ToggleWidget::~ToggleWidget()
{
    // A widget deleted during a drag gets no mouseUp, so the open gesture is ended here, while the
    // binding is still in place.
    if (dragGestureOpen && hasBinding())
        getParameterSource()->endGesture (parameterId);
    if (hasBinding())
        getParameterSource()->removeListener (parameterId, this);
    WidgetStateMemory::instance().writeBool (stateKey, state);
}

void ToggleWidget::showState (bool on)
{
    state = on;
    setSelected (on);
    markValueDirty (true);
    applyVisualState();
    repaint();
}

void ToggleWidget::setToggleState (bool on)
{
    showState (on);
    if (onToggle)
        onToggle (on);
}

// Sends whatever state holds, so callers switch the state first. A drag passes false because
// mouseDrag has already opened the gesture that mouseUp will end.
void ToggleWidget::writeState (bool withGesture)
{
    if (! hasBinding())
        return;
    auto& source = *getParameterSource();
    if (withGesture)
        source.beginGesture (parameterId);
    source.setValue (parameterId, state ? 1.0f : 0.0f);
    if (withGesture)
        source.endGesture (parameterId);
}

void ToggleWidget::bindParameter (const juce::String& id) { bindParameter (getContext().parameterSource, id); }

void ToggleWidget::bindParameter (IParameterSource* source, const juce::String& id)
{
    // The old listener has to go before the next two lines overwrite the source and id it was
    // registered with.
    if (hasBinding())
        getParameterSource()->removeListener (parameterId, this);
    setParameterBinding (source);
    parameterId = id;
    // The id is kept even when the source is null or lacks it, so getParameterIds still reports
    // it, but no listener is added.
    if (source == nullptr || ! source->hasParameter (id))
        return;
    showState (source->getValue (id) >= 0.5f);
    source->addListener (id, this);
}

juce::StringArray ToggleWidget::getParameterIds() const
{
    return parameterId.isNotEmpty() ? juce::StringArray (parameterId) : juce::StringArray();
}

juce::Rectangle<int> ToggleWidget::getIntrinsicSize()
{
    return { 0, 0, (int) std::ceil (preferredWidth), (int) std::ceil (preferredHeight) };
}

void ToggleWidget::updateShapesFromState()
{
    if (auto* track = findShape ("track"))
    {
        track->setProperty ("x", 0.0f);
        track->setProperty ("width", preferredWidth);
    }
    // One pixel is left free at either end: with a width of 50 and a radius of 5, x is 1 when off
    // and 50 - 10 - 1 = 39 when on.
    if (auto* thumb = findShape ("thumb"))
        thumb->setProperty ("x", state ? preferredWidth - 2.0f * thumbRadius - 1.0f : 1.0f);

    for (const auto& [name, shape] : getShapes())
        if (name == "track" || name == "thumb")
            shape->updateFromValue ("toggle_state", state ? 1.0f : 0.0f);
}

//==============================================================================
void ToggleWidget::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        return;
    }
    Widget::mouseDown (e);
    pressX = e.x;
    dragged = false;
    pressedHalf = e.x >= getWidth() / 2;
}

void ToggleWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (isDisabled() || e.mods.isRightButtonDown())
        return;
    // Moves of up to 2 pixels still count as a click. Once set, the flag lasts until the next
    // press, even if the pointer returns.
    if (std::abs (e.x - pressX) > 2)
        dragged = true;
    if (! dragged)
        return;
    const auto half = e.x >= getWidth() / 2;
    if (half == pressedHalf)
        return;

    // Crossing the middle flips the state and does not set it by side: a toggle that is on,
    // pressed at x 10 of 50 and dragged to 30, turns off, and dragging back turns it on again.
    setToggleState (! state);
    if (hasBinding())
    {
        // Hosts record a drag's switches as one edit, like a click's.
        if (! dragGestureOpen)
        {
            getParameterSource()->beginGesture (parameterId);
            dragGestureOpen = true;
        }
        writeState (false);
    }
    pressedHalf = half;
}

void ToggleWidget::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    Widget::mouseUp (e);

    // Done before the disabled and dragged checks below, so that a widget disabled during the drag
    // still ends its gesture.
    if (dragGestureOpen)
    {
        dragGestureOpen = false;
        if (hasBinding())
            getParameterSource()->endGesture (parameterId);
    }

    if (isDisabled() || dragged)
        return;
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        setToggleState (! state);
        writeState (true);
    }
}

void ToggleWidget::mouseEnter (const juce::MouseEvent& e)
{
    Widget::mouseEnter (e);
    if (popupLabel.isNotEmpty())
        showValueDisplay (popupLabel, { 0, 30 });
}

void ToggleWidget::mouseExit (const juce::MouseEvent& e)
{
    Widget::mouseExit (e);
    if (popupLabel.isNotEmpty())
        hideValueDisplay();
}

void ToggleWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    const auto on = normalisedValue >= 0.5f;
    if (onMessageThread())
    {
        // A change that matches the shown state is ignored, which includes the echo of a value
        // just sent by writeState.
        if (id == parameterId && on != state)
            showState (on);
        return;
    }

    // Checked on the message thread, where the widget's state may be read.
    juce::Component::SafePointer<ToggleWidget> self (this);
    // The lambda runs after this call has returned, when the caller's string may be gone, so it
    // takes its own copy.
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy, on]
                                     {
                                         // The widget may have been deleted or bound to another id
                                         // while the call was queued; either way the change is
                                         // dropped.
                                         if (self != nullptr && idCopy == self->parameterId && on != self->state)
                                             self->showState (on);
                                     });
}
