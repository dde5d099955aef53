/*
 * Adds an angle to the dragged value of the base class and draws it through two child layers.
 * Drags move the angle, which is turned back into a plain value; values set from elsewhere go the
 * other way. Both setValue and drags end in storeValue, which redraws, writes to the bound
 * parameter and then calls onValueChange.
 */
#include "ui/widgets/DialWidget.h"

#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/WidgetNodeValues.h"

using namespace widgetvalues;

DialWidget::DialWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                        const WidgetCreationContext& context)
    : DragValueWidget (node, resolver, templates, context, "dial", 0),
      backLayer (*this, { "outer_ring", "inner_disk", "label" }),
      frontLayer (*this, { "value_arc", "pointer_tip" })
{
    sensitivity = number (resolver, node, "sensitivity", 123.0f);
    if (sensitivity <= 0.0f)
        sensitivity = 1.0f; // a turn needs some travel; never divide by zero
    // The base constructor has already restored the remembered value, so the first drag starts
    // from there.
    valueAngle = angleOf (value);

    backLayer.setBufferedToImage (true);
    // Added before the front layer so that the arc and pointer are drawn on top of it.
    addAndMakeVisible (backLayer);
    addAndMakeVisible (frontLayer);

    markValueDirty (false);
    applyVisualState();
}

float DialWidget::angleOf (float plainValue) const
{
    // Clipping first keeps the result within the 270 degree sweep. In a linear range of 0 to 10,
    // 7.5 gives 0.75 * 270 - 135 = 67.5.
    return range.convertTo0to1 (range.getRange().clipValue (plainValue)) * 270.0f - 135.0f;
}

//==============================================================================
void DialWidget::refreshLook()
{
    markValueDirty (false);
    applyVisualState();
    frontLayer.repaint();
}

void DialWidget::repaintLayers()
{
    backLayer.repaint();
    frontLayer.repaint();
}

void DialWidget::storeValue (float plainValue)
{
    // Stored before the parameter is written, so a notification sent back for the same value finds
    // no difference and is ignored. The angle is left to the callers, because a drag must keep its
    // unsnapped one.
    value = plainValue;
    refreshLook();
    if (hasBinding())
        getParameterSource()->setValue (parameterId, range.convertTo0to1 (value));
    if (onValueChange)
        onValueChange (value);
}

void DialWidget::setValue (float plainValue)
{
    const auto v = clampAndSnap (range, plainValue);
    valueAngle = angleOf (v);
    storeValue (v);
}

void DialWidget::updateShapesFromState()
{
    const auto id = hasBinding() ? getParameterSource()->resolveParameterId (parameterId) : parameterId;
    const auto a = angleOf (value);
    // Without active modulation the tip stays at the value's own angle.
    auto m = a;
    auto* modulation = modulationSource.get();
    if (modulation != nullptr && id.isNotEmpty() && modulation->hasModulation (id))
        m = angleOf (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, modulation->getModulatedValue (id))));

    for (const auto& [name, shape] : getShapes())
    {
        if (name == "value_arc")
            shape->updateFromValue ("value_angle", a);
        else if (name == "pointer_tip")
            shape->updateFromValue ("modulated_angle", m);
    }
}

void DialWidget::resized()
{
    backLayer.setBounds (getLocalBounds());
    frontLayer.setBounds (getLocalBounds());
    Widget::resized();
    repaintLayers();
}

void DialWidget::setWidgetEnabled (bool enabled)
{
    Widget::setWidgetEnabled (enabled);
    repaintLayers();
}

void DialWidget::enablementChanged()
{
    Widget::enablementChanged();
    repaintLayers();
}

void DialWidget::refresh()
{
    Widget::refresh();
    repaintLayers();
}

//==============================================================================
void DialWidget::setModulationSource (IModulationSource* source)
{
    if (modulationSource.get() == source)
        return;
    modulationSource = source;
    refreshLook();
}

juce::String DialWidget::getLiveValueParameterId() const
{
    return hasBinding() ? getParameterSource()->resolveParameterId (parameterId) : parameterId;
}

void DialWidget::setLiveValue (float normalisedValue)
{
    liveValue = normalisedValue;
    const auto angle = angleOf (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
    // Changes of up to 0.1 degree are not worth a redraw, though liveValue is still updated. The
    // starting angle of -999 lets the first call through. The tip itself is drawn from the
    // modulation source, not from this angle.
    if (std::abs (angle - liveAngle) <= 0.1f)
        return;
    liveAngle = angle;
    refreshLook();
}

//==============================================================================
void DialWidget::draggedBy (float right, float up)
{
    // The angle keeps the unsnapped position, so small steps add up to the next legal value.
    valueAngle = juce::jlimit (-135.0f, 135.0f, valueAngle + (right + up) / sensitivity * 270.0f);
    // With sensitivity 123, dragging 41 pixels from the start turns 90 degrees, to -45. That is a
    // third of the sweep, or 3.33 in a linear range of 0 to 10. With an interval of 1 the stored
    // value is 3, while the angle stays at -45.
    auto v = range.convertFrom0to1 ((valueAngle + 135.0f) / 270.0f);
    if (range.interval > 0.0f)
        v = range.snapToLegalValue (v);
    storeValue (v);
}
