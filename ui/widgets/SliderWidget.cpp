#include "ui/widgets/SliderWidget.h"

#include "ui/widgets/CircleShape.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetNodeValues.h"
#include "ui/widgets/WidgetStateMemory.h"

using namespace widgetvalues;

SliderWidget::SliderWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                            const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    range = readRange (resolver, node);
    fineTuneFactor = number (resolver, node, "fine_tune_multiplier", 0.25f);
    vertical = node.getProperty ("orientation", {}).toString().toLowerCase() == "vertical";
    defaultValue = number (resolver, node, "default_value", range.start);
    remappable = flag (resolver, node, "remappable");
    trackBasis = number (resolver, node, vertical ? "prf_height" : "prf_width", 200.0f);

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "slider");
    value = WidgetStateMemory::instance().readFloat (stateKey, defaultValue);

    if (auto* thumb = dynamic_cast<CircleShape*> (findShape ("thumb")))
    {
        const auto w = getMaxStateValue ("thumb", "width", thumb->base().width);
        const auto h = getMaxStateValue ("thumb", "height", thumb->base().height);
        thumbRadius = std::max (w, h) / 2.0f;
        if (thumbRadius == 0.0f)
            thumbRadius = 1.0f;
    }

    backgroundColour = resolver.resolveColour ("$semantics.background.default");
    borderColour = resolver.resolveColour ("$semantics.border.dial");
    flatTheme = resolver.resolveColour ("$semantics.shadow.light").getAlpha() == 0;

    markValueDirty (false);
    applyVisualState();
}

SliderWidget::~SliderWidget()
{
    if (gestureOpen && hasBinding())
        getParameterSource()->endGesture (parameterId);
    if (isParameterBound() && parameterId.isNotEmpty())
        getParameterSource()->removeListener (parameterId, this);
    WidgetStateMemory::instance().writeFloat (stateKey, value);
}

//==============================================================================
void SliderWidget::refreshLook()
{
    markValueDirty (false);
    applyVisualState();
    repaint();
}

void SliderWidget::setValue (float plainValue)
{
    value = clampAndSnap (range, plainValue);
    refreshLook();
    if (hasBinding())
        getParameterSource()->setValue (parameterId, range.convertTo0to1 (value));
    if (onValueChange)
        onValueChange (value);
}

void SliderWidget::setRange (float minimum, float maximum, float interval, float midpoint)
{
    range = makeRange (minimum, maximum, interval, midpoint);
    value = range.getRange().clipValue (value);
    refreshLook();
}

//==============================================================================
void SliderWidget::bindParameter (const juce::String& id) { bindParameter (getContext().parameterSource, id); }

void SliderWidget::bindParameter (IParameterSource* source, const juce::String& id)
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

void SliderWidget::refreshFromSource()
{
    if (! hasBinding())
        return;
    auto& source = *getParameterSource();

    if (remappable)
    {
        const auto info = source.getParameterInfo (parameterId);
        if (info && info->widgetKind == 1)
        {
            range = info->range;
            defaultValue = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, info->defaultValue));
            applyLabelKey (info->labelKey);
            if (info->valueFormat.isNotEmpty())
                if (auto* display = getValueDisplay())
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
        refreshLook();
        refreshReadout();
    }
}

void SliderWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    if (onMessageThread())
    {
        if (id == parameterId)
            applyInboundValue (normalisedValue);
        return;
    }

    // Checked again on the message thread, where the widget's state may be read.
    juce::Component::SafePointer<SliderWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy, normalisedValue]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->applyInboundValue (normalisedValue);
                                     });
}

void SliderWidget::applyInboundValue (float normalisedValue)
{
    if (gestureOpen)
        return;
    const auto v = range.convertFrom0to1 (normalisedValue);
    if (std::abs (v - value) < 0.0001f)
        return;
    value = v;
    refreshLook();
    refreshReadout();
    if (onValueChange)
        onValueChange (v);
}

void SliderWidget::parameterInfoChanged (const juce::String& id)
{
    if (onMessageThread())
    {
        if (id == parameterId)
            refreshFromSource();
        return;
    }

    juce::Component::SafePointer<SliderWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->refreshFromSource();
                                     });
}

//==============================================================================
void SliderWidget::setModulationSource (IModulationSource* source)
{
    const auto changed = modulationSource.get() != source;
    modulationSource = source;
    if (changed && source != nullptr)
        refreshLook();
}

void SliderWidget::setLiveValueParameterId (const juce::String& id)
{
    if (liveValueId == id)
        return;
    liveValueId = id;
    refreshLook();
}

juce::String SliderWidget::getLiveValueParameterId() const
{
    if (liveValueId.isNotEmpty())
        return liveValueId;
    if (hasBinding())
        return getParameterSource()->resolveParameterId (parameterId);
    return parameterId;
}

void SliderWidget::setLiveValue (float normalisedValue)
{
    const auto transformed = liveValueTransform ? liveValueTransform (normalisedValue) : normalisedValue;
    liveValue = juce::jlimit (0.0f, 1.0f, transformed);
    const auto offset = getTravel() * liveValue;
    if (std::abs (offset - liveOffset) > 0.5f)
    {
        liveOffset = offset;
        refreshLook();
    }
}

bool SliderWidget::isModulated (const juce::String& id) const
{
    auto* source = modulationSource.get();
    return source != nullptr && id.isNotEmpty() && source->hasModulation (id);
}

//==============================================================================
void SliderWidget::updateShapesFromState()
{
    const auto r = thumbRadius;
    // A track not longer than the thumb has no travel.
    const auto L = std::max (0.0f, getTravel());
    const auto p = range.convertTo0to1 (value);

    for (const auto& [name, shape] : getShapes())
    {
        if (name == "track")
        {
            shape->setProperty (vertical ? "y" : "x", r);
            shape->setProperty (vertical ? "height" : "width", L);
        }
        else if (name == "fill")
        {
            shape->setProperty (vertical ? "y" : "x", vertical ? r + L - p * L : r);
            shape->setProperty (vertical ? "height" : "width", p * L);
        }
        else if (name == "thumb")
        {
            shape->setProperty (vertical ? "y" : "x", vertical ? L - p * L : p * L);
        }
    }
}

juce::Rectangle<float> SliderWidget::getIndicatorBounds() const
{
    auto* thumb = dynamic_cast<CircleShape*> (findShape ("thumb"));
    if (thumb == nullptr)
        return {};

    const auto p = isModulated (getLiveValueParameterId()) ? liveValue : range.convertTo0to1 (value);
    const auto L = std::max (0.0f, getTravel());
    const auto q = juce::jlimit (0.0f, 1.0f, p) * L;
    const auto& box = thumb->current();
    return vertical ? juce::Rectangle<float> (box.x, L - q, box.width, box.height)
                    : juce::Rectangle<float> (q, box.y, box.width, box.height);
}

void SliderWidget::paint (juce::Graphics& g)
{
    Widget::paint (g);
    if (dynamic_cast<CircleShape*> (findShape ("thumb")) == nullptr)
        return;

    const auto box = getIndicatorBounds();
    if (flatTheme)
    {
        g.setColour (borderColour);
        const auto outline = box.expanded (2.0f);
        g.drawEllipse (outline.getX(), outline.getY(), std::max (0.0f, outline.getWidth()),
                       std::max (0.0f, outline.getHeight()), 1.5f);
    }
    else
    {
        g.setColour (backgroundColour.withAlpha (0.55f));
        g.fillEllipse (box);
    }
}

void SliderWidget::resized()
{
    trackBasis = (float) (vertical ? getHeight() : getWidth());
    Widget::resized();
}

juce::Rectangle<int> SliderWidget::getIntrinsicSize()
{
    std::optional<juce::Rectangle<float>> area;
    for (const auto& named : getShapes())
    {
        float extent = 0.0f;
        for (const auto& shadow : named.second->shadows)
            extent = std::max (extent, std::max (std::abs (shadow.offsetX), std::abs (shadow.offsetY)) + shadow.blur);
        const auto b = named.second->getBounds().expanded (extent);
        if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
            continue;
        area = area ? area->getUnion (b) : b;
    }

    if (area)
        return { 0, 0, (int) std::ceil (area->getRight()) + 1, (int) std::ceil (area->getBottom()) + 1 };
    return vertical ? juce::Rectangle<int> (0, 0, 40, (int) trackBasis) : juce::Rectangle<int> (0, 0, (int) trackBasis, 40);
}

//==============================================================================
void SliderWidget::setFromDragPosition()
{
    const auto L = getTravel();
    if (L <= 0.0f)
        return;
    setValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, (dragPosition - thumbRadius) / L)));
}

void SliderWidget::refreshReadout()
{
    if (getInteraction() == 0 && ! gestureOpen)
        return;
    showValueDisplayValue (value, readoutThrottle.positionOr (getLocalBounds().getCentre()));
}

void SliderWidget::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        return;
    }

    Widget::mouseDown (e);
    if (isDisabled())
        return;

    dragAnchor = e.position;
    readoutThrottle.placeAt (e.getPosition());
    dragPosition = vertical ? trackBasis - e.position.y : e.position.x;
    if (hasBinding())
    {
        getParameterSource()->beginGesture (parameterId);
        gestureOpen = true;
    }
    setFromDragPosition();
    showValueDisplayValue (value, e.getPosition());
}

void SliderWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (isDisabled() || e.mods.isRightButtonDown())
        return;

    auto delta = vertical ? dragAnchor.y - e.position.y : e.position.x - dragAnchor.x;
    if (e.mods.isAltDown())
        delta *= fineTuneFactor;
    dragPosition += delta;
    setFromDragPosition();
    dragAnchor = e.position;

    if (readoutThrottle.moveOnDrag (e.getPosition()))
        showValueDisplayValue (value, e.getPosition());
}

void SliderWidget::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    Widget::mouseUp (e);
    if (gestureOpen)
    {
        gestureOpen = false;
        if (hasBinding())
            getParameterSource()->endGesture (parameterId);
    }
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        hideValueDisplay();
}

void SliderWidget::mouseDoubleClick (const juce::MouseEvent&)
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

void SliderWidget::mouseEnter (const juce::MouseEvent& e)
{
    Widget::mouseEnter (e);
    readoutThrottle.placeAt (e.getPosition());
    showValueDisplayValue (value, e.getPosition());
}

void SliderWidget::mouseExit (const juce::MouseEvent& e)
{
    Widget::mouseExit (e);
    hideValueDisplay();
}
