/*
 * Holds a plain value that the mouse drags and a parameter source can replace. Mouse movement is
 * reduced to steps to the right and up, which draggedBy turns into a value. Values from the source
 * are converted through the range, then valueReplaced, refreshLook and refreshReadout run in that
 * order. While a gesture is open, the user's drag wins over incoming values. Source notifications
 * may arrive on another thread and are passed on to the message thread before they touch the
 * widget.
 */
#include "ui/widgets/DragValueWidget.h"

#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetNodeValues.h"
#include "ui/widgets/WidgetStateMemory.h"

using namespace widgetvalues;

DragValueWidget::DragValueWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                  const WidgetCreationContext& context, const char* kindName, int kind)
    : Widget (node, resolver, templates, false, context), remapKind (kind)
{
    range = readRange (resolver, node);
    fineTuneFactor = number (resolver, node, "fine_tune_multiplier", 0.25f);
    defaultValue = number (resolver, node, "default_value", range.start);
    remappable = flag (resolver, node, "remappable");

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, kindName);
    // The default is used when nothing is remembered under the key. Binding to an existing
    // parameter later replaces this value with the parameter's.
    value = WidgetStateMemory::instance().readFloat (stateKey, defaultValue);
}

DragValueWidget::~DragValueWidget()
{
    // A widget can be destroyed in the middle of a drag. The gesture is closed here so that its
    // begin does not stay without an end.
    if (gestureOpen && hasBinding())
        getParameterSource()->endGesture (parameterId);
    if (isParameterBound() && parameterId.isNotEmpty())
        getParameterSource()->removeListener (parameterId, this);
    WidgetStateMemory::instance().writeFloat (stateKey, value);
}

void DragValueWidget::refreshLook()
{
    markValueDirty (false);
    applyVisualState();
    repaint();
}

//==============================================================================
void DragValueWidget::bindParameter (const juce::String& id) { bindParameter (getContext().parameterSource, id); }

void DragValueWidget::bindParameter (IParameterSource* source, const juce::String& id)
{
    if (source == getParameterSource() && id == parameterId)
        return;
    // Must come before the binding and id change, since both are needed to unregister from the old
    // source.
    if (isParameterBound() && parameterId.isNotEmpty())
        getParameterSource()->removeListener (parameterId, this);

    setParameterBinding (source);
    parameterId = id;
    // An unknown parameter keeps its id but gets no listener, and the widget keeps its current
    // value.
    if (source != nullptr && source->hasParameter (id))
        source->addListener (id, this);
    refreshFromSource();
}

void DragValueWidget::refreshFromSource()
{
    if (! hasBinding())
        return;
    auto& source = *getParameterSource();

    if (remappable)
    {
        const auto info = source.getParameterInfo (parameterId);
        if (info && info->widgetKind == remapKind)
        {
            // The range is replaced before anything is converted, because both the default and the
            // value below depend on it. A normalised default of 0.5 in a linear range of 20 to 120
            // becomes 70.
            range = info->range;
            defaultValue = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, info->defaultValue));
            applyLabelKey (info->labelKey);
            if (info->valueFormat.isNotEmpty())
                if (auto* display = findValueDisplayChild())
                {
                    display->setFormat (getResolver().resolve (info->valueFormat));
                    display->formatter = info->formatter;
                    display->textStale = true;
                    display->repaint();
                }
        }
    }

    if (source.hasParameter (parameterId))
    {
        // This path does not write back to the source or call onValueChange, unlike
        // applyInboundValue, which does call it.
        value = range.convertFrom0to1 (source.getValue (parameterId));
        valueReplaced();
        refreshLook();
        refreshReadout();
    }
}

void DragValueWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    if (onMessageThread())
    {
        if (id == parameterId)
            applyInboundValue (normalisedValue);
        return;
    }

    // Checked again on the message thread, where the widget's state may be read.
    juce::Component::SafePointer<DragValueWidget> self (this);
    // The reference may be gone by the time the queued call runs, so the lambda holds its own
    // copy.
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy, normalisedValue]
                                     {
                                         // The update is dropped if the widget was deleted or
                                         // bound to another parameter while the call was waiting.
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->applyInboundValue (normalisedValue);
                                     });
}

void DragValueWidget::applyInboundValue (float normalisedValue)
{
    if (gestureOpen)
        return;
    const auto v = range.convertFrom0to1 (normalisedValue);
    // Measured in plain units, not normalised ones. This absorbs the echo of a value the widget
    // has just written, and small rounding differences from the conversion.
    if (std::abs (v - value) < 0.0001f)
        return;
    value = v;
    valueReplaced();
    refreshLook();
    refreshReadout();
    if (onValueChange)
        onValueChange (v);
}

void DragValueWidget::parameterInfoChanged (const juce::String& id)
{
    if (onMessageThread())
    {
        if (id == parameterId)
            refreshFromSource();
        return;
    }

    juce::Component::SafePointer<DragValueWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->refreshFromSource();
                                     });
}

//==============================================================================
void DragValueWidget::refreshReadout()
{
    // A change from the source must not pop up the readout on a widget the user is not touching.
    if (getInteraction() == 0 && ! gestureOpen)
        return;
    showValueDisplayValue (value, readoutThrottle.positionOr (getLocalBounds().getCentre()));
}

void DragValueWidget::mouseDown (const juce::MouseEvent& e)
{
    // A right press goes to the callback alone: it opens no gesture and does not reach the base
    // class.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        return;
    }

    Widget::mouseDown (e);
    interactionLookChanged();
    if (isDisabled())
        return;

    dragAnchor = e.position;
    readoutThrottle.placeAt (e.getPosition());
    if (hasBinding())
    {
        getParameterSource()->beginGesture (parameterId);
        gestureOpen = true;
    }
    // Runs after the gesture has begun, so a value changed by the press itself belongs to it.
    pressedAt (e.position);
    showValueDisplayValue (value, e.getPosition());
}

void DragValueWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (isDisabled() || e.mods.isRightButtonDown())
        return;

    // Measured from the previous event, not from the press, so pressing Alt halfway slows only the
    // movement that follows. With a factor of 0.25, 8 pixels count as 2. Screen y grows downwards,
    // hence the swapped order for up.
    auto right = e.position.x - dragAnchor.x;
    auto up = dragAnchor.y - e.position.y;
    if (e.mods.isAltDown())
    {
        right *= fineTuneFactor;
        up *= fineTuneFactor;
    }
    dragAnchor = e.position;
    draggedBy (right, up);

    if (readoutThrottle.moveOnDrag (e.getPosition()))
        showValueDisplayValue (value, e.getPosition());
}

void DragValueWidget::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    Widget::mouseUp (e);
    interactionLookChanged();
    if (gestureOpen)
    {
        // Cleared before the source is told, so a value it reports while ending the gesture is no
        // longer ignored.
        gestureOpen = false;
        if (hasBinding())
            getParameterSource()->endGesture (parameterId);
    }
    // With the pointer still inside, the readout stays until mouseExit hides it.
    if (hidesReadoutOnRelease() && ! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        hideValueDisplay();
}

void DragValueWidget::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isDisabled())
        return;
    // Read once, so that beginGesture and endGesture are either both called or both skipped around
    // the reset.
    const auto bound = hasBinding();
    if (bound)
        getParameterSource()->beginGesture (parameterId);
    setValue (defaultValue);
    if (bound)
        getParameterSource()->endGesture (parameterId);
    hideValueDisplay();
}

void DragValueWidget::mouseEnter (const juce::MouseEvent& e)
{
    Widget::mouseEnter (e);
    interactionLookChanged();
    readoutThrottle.placeAt (e.getPosition());
    showValueDisplayValue (value, e.getPosition());
}

void DragValueWidget::mouseExit (const juce::MouseEvent& e)
{
    Widget::mouseExit (e);
    interactionLookChanged();
    hideValueDisplay();
}
