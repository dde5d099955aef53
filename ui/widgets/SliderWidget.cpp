/*
 * Maps a value to positions along a straight track and pointer positions back to a value. Both
 * directions share the travel, which is the track length less the thumb's diameter, so the thumb's
 * edges stay inside the track length at either end. Pointer input collects in dragPosition,
 * becomes a proportion in setFromDragPosition and goes through setValue, which redraws, writes the
 * bound parameter and tells the listener. A separate live value moves only the indicator that
 * paint lays over the thumb and leaves the edited value alone.
 */
#include "ui/widgets/SliderWidget.h"

#include "ui/widgets/CircleShape.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/WidgetNodeValues.h"

using namespace widgetvalues;

SliderWidget::SliderWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                            const WidgetCreationContext& context)
    : DragValueWidget (node, resolver, templates, context, "slider", 1)
{
    vertical = node.getProperty ("orientation", {}).toString().toLowerCase() == "vertical";
    // The orientation has to be known first, as it picks the property that gives the length. This
    // length serves until resized replaces it with the real one.
    trackBasis = number (resolver, node, vertical ? "prf_height" : "prf_width", 200.0f);

    if (auto* thumb = dynamic_cast<CircleShape*> (findShape ("thumb")))
    {
        const auto w = getMaxStateValue ("thumb", "width", thumb->base().width);
        const auto h = getMaxStateValue ("thumb", "height", thumb->base().height);
        // Half the larger side counts, so a thumb of 24 by 20 has radius 12 and a 200 long track
        // leaves 176 of travel. A thumb without size gets radius 1.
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

void SliderWidget::setValue (float plainValue)
{
    // The parameter receives the normalised form of the adjusted value, the listener the plain
    // one. Both are told even when the value is the same as before.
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
    // The value is clipped but not snapped to the new interval, and neither the parameter nor the
    // listener hears of it.
    value = range.getRange().clipValue (value);
    refreshLook();
}

//==============================================================================
void SliderWidget::setModulationSource (IModulationSource* source)
{
    // Compared before the assignment, after which the two would no longer differ.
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
    // An id set explicitly wins over the bound parameter's resolved id; the raw id is the last
    // resort and may be empty.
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
    // Compares with the offset of the last refresh, not the last value, so small steps add up.
    // With 176 of travel, going from 0.500 to 0.502 moves 0.35 pixels and is skipped, while 0.504
    // is 0.70 away and refreshes. The starting offset of -999 lets the first value through.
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
    // With a length of 200 and radius 10 the travel is 180. At proportion 0.25 a horizontal fill
    // runs from 10 to 55 and the thumb starts at 45, centring it on the fill's end. Vertically y
    // grows downwards, so the fill runs from 145 to 190 and the thumb starts at 135.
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

    // Without modulation the indicator follows the edited value and so coincides with the thumb.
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
        // The margin covers the farthest shadow on all sides: offsets 2 and -3 with blur 6 add 9.
        const auto b = named.second->getBounds().expanded (extent);
        if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
            continue;
        area = area ? area->getUnion (b) : b;
    }

    // Measured from the origin rather than from the area's left and top, so space before the
    // shapes is included.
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
    // The thumb's centre goes to the pointer: with length 200 and radius 10, position 100 gives 90
    // / 180 = 0.5. Only the proportion is limited, so a drag past the end has to come back by the
    // same distance before the value moves.
    setValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, (dragPosition - thumbRadius) / L)));
}

void SliderWidget::pressedAt (juce::Point<float> position)
{
    // Flipped for a vertical slider so that larger positions mean larger values, matching the
    // upward distance that draggedBy adds.
    dragPosition = vertical ? trackBasis - position.y : position.x;
    setFromDragPosition();
}

void SliderWidget::draggedBy (float right, float up)
{
    dragPosition += vertical ? up : right;
    setFromDragPosition();
}
