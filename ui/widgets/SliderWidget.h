#pragma once

#include "ui/widgets/IModulationSource.h"
#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/ReadoutThrottle.h"
#include "ui/widgets/Widget.h"

#include <functional>

class ValueDisplayWidget;

/** The linear fader ("slider"): positions the node's "track", "fill" and circular "thumb"
    shapes from its value, edits that value by pointer (jump on press, relative drag, Alt for
    fine tuning), writes it to a bound parameter inside change gestures and follows the
    parameter when it changes elsewhere. Unbound sliders keep their value across rebuilds.
    Message thread only. */
class SliderWidget : public Widget, public IParameterListener
{
public:
    SliderWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                  const WidgetCreationContext& context);
    ~SliderWidget() override;

    /** Called after every value change, with the plain value. */
    std::function<void (float)> onValueChange;
    /** Called on a right-button press instead of any slider action. */
    std::function<void (const juce::MouseEvent&)> onRightClick;

    /** Clamps, snaps, shows and sends the plain value; calls onValueChange even when unchanged. */
    void setValue (float plainValue);
    float getValue() const noexcept { return value; }

    /** Replaces the range (skew from a midpoint strictly inside it) and clamps the value into it. */
    void setRange (float minimum, float maximum, float interval, float midpoint);
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    void bindParameter (const juce::String& parameterId) override;
    void bindParameter (IParameterSource* source, const juce::String& parameterId);

    void setModulationSource (IModulationSource* source);
    /** Null when none was given or it has been destroyed. */
    IModulationSource* getModulationSource() const noexcept { return modulationSource.get(); }
    void setLiveValueParameterId (const juce::String& id);
    void setLiveValueTransform (std::function<float (float)> transform) { liveValueTransform = std::move (transform); }
    void setLiveValue (float normalisedValue);
    juce::String getLiveValueParameterId() const;
    float getLiveValue() const noexcept { return liveValue; }

    float normaliseValue (float plainValue) const { return range.convertTo0to1 (plainValue); }
    ValueDisplayWidget* getValueDisplay() const { return findValueDisplayChild(); }

    juce::String getParameterId() const override { return parameterId; }
    juce::Rectangle<int> getIntrinsicSize() override;
    juce::Rectangle<int> getPreferredSize() override { return getIntrinsicSize(); }
    void updateShapesFromState() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;
    void parameterInfoChanged (const juce::String& id) override;

    float getThumbRadius() const noexcept { return thumbRadius; }
    float getTrackBasis() const noexcept { return trackBasis; }
    /** The travel along the axis: track basis minus the thumb's diameter. */
    float getTravel() const noexcept { return trackBasis - 2.0f * thumbRadius; }
    /** Where the modulation indicator is drawn. */
    juce::Rectangle<float> getIndicatorBounds() const;
    const juce::String& getStateKey() const noexcept { return stateKey; }
    bool isVertical() const noexcept { return vertical; }

    /** The read-out's move limiter during drags; tests replace its clock. */
    ReadoutThrottle readoutThrottle;

private:
    bool hasBinding() const { return isParameterBound() && parameterId.isNotEmpty(); }
    void refreshLook();
    void setFromDragPosition();
    void refreshFromSource();
    void applyInboundValue (float normalisedValue);
    void refreshReadout();
    bool isModulated (const juce::String& id) const;

    float value = 0.0f;
    juce::NormalisableRange<float> range;
    bool vertical = false;
    float trackBasis = 200.0f;
    float fineTuneFactor = 0.25f;
    float thumbRadius = 1.0f;
    juce::Point<float> dragAnchor;
    float dragPosition = 0.0f;
    juce::String stateKey;
    juce::String parameterId;
    juce::String liveValueId;
    std::function<float (float)> liveValueTransform;
    bool gestureOpen = false;
    float defaultValue = 0.0f;
    bool remappable = false;
    juce::WeakReference<IModulationSource> modulationSource;
    float liveValue = 0.0f;
    float liveOffset = -999.0f;
    juce::Colour backgroundColour, borderColour;
    bool flatTheme = false;
};
