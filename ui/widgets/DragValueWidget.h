#pragma once

#include "ui/widgets/IModulationSource.h"
#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/ReadoutThrottle.h"
#include "ui/widgets/Widget.h"

#include <functional>

/** What the dial and the slider share: a plain value in a range, kept across rebuilds and
    written to a bound parameter inside change gestures; the parameter followed when it changes
    elsewhere; and the pointer handling (right-click hook, press, drag with Alt for fine tuning,
    release, double-click to the default, the value read-out). Each kind turns a press and a
    drag into a value of its own. Message thread only, except the parameter callbacks. */
class DragValueWidget : public Widget, public IParameterListener
{
public:
    ~DragValueWidget() override;

    /** Called after every value change, with the plain value. */
    std::function<void (float)> onValueChange;
    /** Called on a right-button press instead of any other action. */
    std::function<void (const juce::MouseEvent&)> onRightClick;

    /** Clamps, snaps, shows and sends the plain value; calls onValueChange even when unchanged. */
    virtual void setValue (float plainValue) = 0;
    float getValue() const noexcept { return value; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    void bindParameter (const juce::String& parameterId) override;
    void bindParameter (IParameterSource* source, const juce::String& parameterId);
    juce::String getParameterId() const override { return parameterId; }

    /** Null when none was given or it has been destroyed. */
    IModulationSource* getModulationSource() const noexcept { return modulationSource.get(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;
    void parameterInfoChanged (const juce::String& id) override;

    const juce::String& getStateKey() const noexcept { return stateKey; }

    /** The read-out's move limiter during drags; tests replace its clock. */
    ReadoutThrottle readoutThrottle;

protected:
    /** Reads the range, the default, "fine_tune_multiplier" and "remappable", and the value
        remembered under the kind's state key. remapKind is the parameter-info widget kind
        whose range a remappable control takes. */
    DragValueWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                     const WidgetCreationContext& context, const char* kindName, int remapKind);

    bool hasBinding() const { return isParameterBound() && parameterId.isNotEmpty(); }
    void refreshReadout();

    /** The value shown again after it was set; the slider's whole widget repaints. */
    virtual void refreshLook();
    /** The value was replaced from the parameter: the kind resets its own drag state. */
    virtual void valueReplaced() {}
    /** After the toolkit's hover and press looks changed. */
    virtual void interactionLookChanged() {}
    /** A left press at the position, once any gesture has begun. */
    virtual void pressedAt (juce::Point<float>) {}
    /** A drag step in pixels, right and up positive, already scaled for fine tuning. */
    virtual void draggedBy (float right, float up) = 0;
    /** Whether a release outside the widget hides the read-out. */
    virtual bool hidesReadoutOnRelease() const { return true; }

    float value = 0.0f;
    juce::NormalisableRange<float> range;
    float fineTuneFactor = 0.25f;
    juce::String stateKey;
    juce::String parameterId;
    bool gestureOpen = false;
    float defaultValue = 0.0f;
    juce::WeakReference<IModulationSource> modulationSource;

private:
    void refreshFromSource();
    void applyInboundValue (float normalisedValue);

    const int remapKind;
    bool remappable = false;
    juce::Point<float> dragAnchor;
};
