#include "ui/widgets/DialWidget.h"

#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetNodeValues.h"
#include "ui/widgets/WidgetStateMemory.h"

using namespace widgetvalues;

DialWidget::DialWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                        const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context),
      backLayer (*this, { "outer_ring", "inner_disk", "label" }),
      frontLayer (*this, { "value_arc", "pointer_tip" })
{
    range = readRange (resolver, node);
    fineTuneFactor = number (resolver, node, "fine_tune_multiplier", 0.25f);
    sensitivity = number (resolver, node, "sensitivity", 123.0f);
    if (sensitivity <= 0.0f)
        sensitivity = 1.0f; // a turn needs some travel; never divide by zero
    defaultValue = number (resolver, node, "default_value", range.start);
    remappable = flag (resolver, node, "remappable");

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "dial");
    value = WidgetStateMemory::instance().readFloat (stateKey, defaultValue);
    valueAngle = angleOf (value);

    backLayer.setBufferedToImage (true);
    addAndMakeVisible (backLayer);
    addAndMakeVisible (frontLayer);

    markValueDirty (false);
    applyVisualState();
}

DialWidget::~DialWidget()
{
    if (gestureOpen && hasBinding())
        getParameterSource()->endGesture (parameterId);
    if (isParameterBound() && parameterId.isNotEmpty())
        getParameterSource()->removeListener (parameterId, this);
    WidgetStateMemory::instance().writeFloat (stateKey, value);
}

float DialWidget::angleOf (float plainValue) const
{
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
void DialWidget::bindParameter (const juce::String& id) { bindParameter (getContext().parameterSource, id); }

void DialWidget::bindParameter (IParameterSource* source, const juce::String& id)
{
    if (source == getParameterSource() && id == parameterId)
        return;
    if (isParameterBound() && parameterId.isNotEmpty())
        getParameterSource()->removeListener (parameterId, this);

    setParameterBinding (source);
    parameterId = id;
    if (source != nullptr && source->hasParameter (id))
        source->addListener (id, this);
    refreshFromSource();
}

void DialWidget::refreshFromSource()
{
    if (! hasBinding())
        return;
    auto& source = *getParameterSource();

    if (remappable)
    {
        const auto info = source.getParameterInfo (parameterId);
        if (info && info->widgetKind == 0)
        {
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
        value = range.convertFrom0to1 (source.getValue (parameterId));
        valueAngle = angleOf (value);
        refreshLook();
        refreshReadout();
    }
}

void DialWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    if (onMessageThread())
    {
        if (id == parameterId)
            applyInboundValue (normalisedValue);
        return;
    }

    // Checked again on the message thread, where the widget's state may be read.
    juce::Component::SafePointer<DialWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy, normalisedValue]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->applyInboundValue (normalisedValue);
                                     });
}

void DialWidget::applyInboundValue (float normalisedValue)
{
    if (gestureOpen)
        return;
    const auto v = range.convertFrom0to1 (normalisedValue);
    if (std::abs (v - value) < 0.0001f)
        return;
    value = v;
    valueAngle = angleOf (v);
    refreshLook();
    refreshReadout();
    if (onValueChange)
        onValueChange (v);
}

void DialWidget::parameterInfoChanged (const juce::String& id)
{
    if (onMessageThread())
    {
        if (id == parameterId)
            refreshFromSource();
        return;
    }

    juce::Component::SafePointer<DialWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->refreshFromSource();
                                     });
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
    if (std::abs (angle - liveAngle) <= 0.1f)
        return;
    liveAngle = angle;
    refreshLook();
}

//==============================================================================
void DialWidget::refreshReadout()
{
    if (getInteraction() == 0 && ! gestureOpen)
        return;
    showValueDisplayValue (value, readoutThrottle.positionOr (getLocalBounds().getCentre()));
}

void DialWidget::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        return;
    }

    Widget::mouseDown (e);
    repaintLayers();
    if (isDisabled())
        return;

    dragAnchor = e.position;
    readoutThrottle.placeAt (e.getPosition());
    if (hasBinding())
    {
        getParameterSource()->beginGesture (parameterId);
        gestureOpen = true;
    }
    showValueDisplayValue (value, e.getPosition());
}

void DialWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (isDisabled() || e.mods.isRightButtonDown())
        return;

    auto dx = e.position.x - dragAnchor.x;
    auto dy = dragAnchor.y - e.position.y;
    if (e.mods.isAltDown())
    {
        dx *= fineTuneFactor;
        dy *= fineTuneFactor;
    }
    dragAnchor = e.position;

    // The angle keeps the unsnapped position, so small steps add up to the next legal value.
    valueAngle = juce::jlimit (-135.0f, 135.0f, valueAngle + (dx + dy) / sensitivity * 270.0f);
    auto v = range.convertFrom0to1 ((valueAngle + 135.0f) / 270.0f);
    if (range.interval > 0.0f)
        v = range.snapToLegalValue (v);
    storeValue (v);

    if (readoutThrottle.moveOnDrag (e.getPosition()))
        showValueDisplayValue (value, e.getPosition());
}

void DialWidget::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    Widget::mouseUp (e);
    repaintLayers();
    if (gestureOpen)
    {
        gestureOpen = false;
        if (hasBinding())
            getParameterSource()->endGesture (parameterId);
    }
    if (! isDisabled() && ! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        hideValueDisplay();
}

void DialWidget::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isDisabled())
        return;
    const auto bound = hasBinding();
    if (bound)
        getParameterSource()->beginGesture (parameterId);
    setValue (defaultValue);
    if (bound)
        getParameterSource()->endGesture (parameterId);
    hideValueDisplay();
}

void DialWidget::mouseEnter (const juce::MouseEvent& e)
{
    Widget::mouseEnter (e);
    repaintLayers();
    readoutThrottle.placeAt (e.getPosition());
    showValueDisplayValue (value, e.getPosition());
}

void DialWidget::mouseExit (const juce::MouseEvent& e)
{
    Widget::mouseExit (e);
    repaintLayers();
    hideValueDisplay();
}
