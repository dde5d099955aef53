#pragma once

#include "ui/widgets/DragValueWidget.h"

#include <functional>

class ValueDisplayWidget;

/** The linear fader ("slider"): positions the node's "track", "fill" and circular "thumb"
    shapes from its value, edits that value by pointer (jump on press, relative drag, Alt for
    fine tuning), writes it to a bound parameter inside change gestures and follows the
    parameter when it changes elsewhere. Unbound sliders keep their value across rebuilds.
    Message thread only. */
class SliderWidget : public DragValueWidget
{
public:
    SliderWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                  const WidgetCreationContext& context);

    void setValue (float plainValue) override;

    /** Replaces the range (skew from a midpoint strictly inside it) and clamps the value into it. */
    void setRange (float minimum, float maximum, float interval, float midpoint);

    void setModulationSource (IModulationSource* source);
    void setLiveValueParameterId (const juce::String& id);
    void setLiveValueTransform (std::function<float (float)> transform) { liveValueTransform = std::move (transform); }
    void setLiveValue (float normalisedValue);
    juce::String getLiveValueParameterId() const;
    float getLiveValue() const noexcept { return liveValue; }

    float normaliseValue (float plainValue) const { return range.convertTo0to1 (plainValue); }
    ValueDisplayWidget* getValueDisplay() const { return findValueDisplayChild(); }

    juce::Rectangle<int> getIntrinsicSize() override;
    juce::Rectangle<int> getPreferredSize() override { return getIntrinsicSize(); }
    void updateShapesFromState() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    float getThumbRadius() const noexcept { return thumbRadius; }
    float getTrackBasis() const noexcept { return trackBasis; }
    /** The travel along the axis: track basis minus the thumb's diameter. */
    float getTravel() const noexcept { return trackBasis - 2.0f * thumbRadius; }
    /** Where the modulation indicator is drawn. */
    juce::Rectangle<float> getIndicatorBounds() const;
    bool isVertical() const noexcept { return vertical; }

protected:
    /** A press jumps to the pointer. */
    void pressedAt (juce::Point<float> position) override;
    void draggedBy (float right, float up) override;

private:
    void setFromDragPosition();
    bool isModulated (const juce::String& id) const;

    bool vertical = false;
    float trackBasis = 200.0f;
    float thumbRadius = 1.0f;
    float dragPosition = 0.0f;
    juce::String liveValueId;
    std::function<float (float)> liveValueTransform;
    float liveValue = 0.0f;
    float liveOffset = -999.0f;
    juce::Colour backgroundColour, borderColour;
    bool flatTheme = false;
};
