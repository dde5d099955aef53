#pragma once

#include "ui/widgets/DialVisualLayer.h"
#include "ui/widgets/DragValueWidget.h"

/** The rotary knob ("dial"): shows its value as an angle from -135 to +135 degrees on the
    node's "value_arc", and the modulated value on "pointer_tip". Turned by dragging right or
    up, never jumps on a press. The static "outer_ring" and "inner_disk" are drawn on a cached
    back layer, so turning repaints only the front. Message thread only. */
class DialWidget : public DragValueWidget
{
public:
    DialWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                const WidgetCreationContext& context);

    void setValue (float plainValue) override;

    void setModulationSource (IModulationSource* source);
    void setLiveValue (float normalisedValue);
    juce::String getLiveValueParameterId() const;

    float getValueAngle() const noexcept { return valueAngle; }
    float getLiveValue() const noexcept { return liveValue; }
    float getLiveAngle() const noexcept { return liveAngle; }
    /** -135 at the range's start, +135 at its end. */
    float angleOf (float plainValue) const;

    void updateShapesFromState() override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void setWidgetEnabled (bool enabled) override;
    void enablementChanged() override;
    void refresh() override;

    DialVisualLayer& getBackLayer() noexcept { return backLayer; }
    DialVisualLayer& getFrontLayer() noexcept { return frontLayer; }

protected:
    void shapeTextChanged() override { repaintLayers(); }
    void refreshLook() override;
    void valueReplaced() override { valueAngle = angleOf (value); }
    void interactionLookChanged() override { repaintLayers(); }
    void draggedBy (float right, float up) override;
    bool hidesReadoutOnRelease() const override { return ! isDisabled(); }

private:
    void storeValue (float plainValue);
    void repaintLayers();

    float valueAngle = -135.0f;
    float sensitivity = 123.0f;
    float liveAngle = -999.0f;
    float liveValue = 0.0f;
    DialVisualLayer backLayer, frontLayer;
};
