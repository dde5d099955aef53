#pragma once

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/Widget.h"

#include <functional>

/** The on/off switch ("toggle"): a "track" with a "thumb" that sits at the left or right end.
    Switches on a click and whenever the pointer is dragged across the middle. A bound toggle
    writes 1 or 0 and reads values of 0.5 and above as on. Message thread only. */
class ToggleWidget : public Widget, public IParameterListener
{
public:
    ToggleWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                  const WidgetCreationContext& context);
    ~ToggleWidget() override;

    std::function<void (bool)> onToggle;
    std::function<void (const juce::MouseEvent&)> onRightClick;

    /** Stores and shows the state and calls onToggle, even when unchanged; sends nothing. */
    void setToggleState (bool on);
    bool getToggleState() const noexcept { return state; }

    void bindParameter (const juce::String& parameterId) override;
    void bindParameter (IParameterSource* source, const juce::String& parameterId);
    /** The bound id: the state tools list a toggle with the parameter it switches. */
    juce::StringArray getParameterIds() const override;

    juce::Rectangle<int> getIntrinsicSize() override;
    juce::Rectangle<int> getPreferredSize() override { return getIntrinsicSize(); }
    void updateShapesFromState() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    float getThumbRadius() const noexcept { return thumbRadius; }
    const juce::String& getBoundParameterId() const noexcept { return parameterId; }

private:
    bool hasBinding() const { return isParameterBound() && parameterId.isNotEmpty(); }
    void showState (bool on);
    void writeState (bool withGesture);

    bool state = false;
    float preferredWidth = 50.0f, preferredHeight = 14.0f;
    float thumbRadius = 0.0f;
    juce::String stateKey, popupLabel, parameterId;
    int pressX = 0;
    bool dragged = false, pressedHalf = false;
    // A drag's switches form one gesture, ended on release.
    bool dragGestureOpen = false;
};
