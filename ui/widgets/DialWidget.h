#pragma once

#include "ui/widgets/DialVisualLayer.h"
#include "ui/widgets/IModulationSource.h"
#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/ReadoutThrottle.h"
#include "ui/widgets/Widget.h"

#include <functional>

/** The rotary knob ("dial"): shows its value as an angle from -135 to +135 degrees on the
    node's "value_arc", and the modulated value on "pointer_tip". Turned by dragging right or
    up, never jumps on a press. The static "outer_ring" and "inner_disk" are drawn on a cached
    back layer, so turning repaints only the front. Message thread only. */
class DialWidget : public Widget, public IParameterListener
{
public:
    DialWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                const WidgetCreationContext& context);
    ~DialWidget() override;

    std::function<void (float)> onValueChange;
    std::function<void (const juce::MouseEvent&)> onRightClick;

    /** Clamps, snaps, shows and sends the plain value; calls onValueChange even when unchanged. */
    void setValue (float plainValue);
    float getValue() const noexcept { return value; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    void bindParameter (const juce::String& parameterId) override;
    void bindParameter (IParameterSource* source, const juce::String& parameterId);

    void setModulationSource (IModulationSource* source);
    /** Null when none was given or it has been destroyed. */
    IModulationSource* getModulationSource() const noexcept { return modulationSource.get(); }
    void setLiveValue (float normalisedValue);
    juce::String getLiveValueParameterId() const;

    float getValueAngle() const noexcept { return valueAngle; }
    float getLiveValue() const noexcept { return liveValue; }
    float getLiveAngle() const noexcept { return liveAngle; }
    /** -135 at the range's start, +135 at its end. */
    float angleOf (float plainValue) const;

    juce::String getParameterId() const override { return parameterId; }
    void updateShapesFromState() override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void setWidgetEnabled (bool enabled) override;
    void enablementChanged() override;
    void refresh() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;
    void parameterInfoChanged (const juce::String& id) override;

    DialVisualLayer& getBackLayer() noexcept { return backLayer; }
    DialVisualLayer& getFrontLayer() noexcept { return frontLayer; }
    const juce::String& getStateKey() const noexcept { return stateKey; }

    ReadoutThrottle readoutThrottle;

protected:
    void shapeTextChanged() override { repaintLayers(); }

private:
    bool hasBinding() const { return isParameterBound() && parameterId.isNotEmpty(); }
    void storeValue (float plainValue);
    void refreshLook();
    void repaintLayers();
    void refreshFromSource();
    void applyInboundValue (float normalisedValue);
    void refreshReadout();

    float value = 0.0f;
    juce::NormalisableRange<float> range;
    float valueAngle = -135.0f;
    float sensitivity = 123.0f;
    float fineTuneFactor = 0.25f;
    juce::Point<float> dragAnchor;
    juce::String stateKey;
    juce::String parameterId;
    bool gestureOpen = false;
    float defaultValue = 0.0f;
    bool remappable = false;
    juce::WeakReference<IModulationSource> modulationSource;
    float liveAngle = -999.0f;
    float liveValue = 0.0f;
    DialVisualLayer backLayer, frontLayer;
};
