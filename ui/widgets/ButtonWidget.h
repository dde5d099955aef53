#pragma once

#include "ui/resources/PaddingReader.h"
#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/PollClock.h"
#include "ui/widgets/Widget.h"

#include <functional>

class WidgetWireRegistry;

/** The push and latching button ("button"), also the tab container's header button. A
    latching button shows its latch as the "selected" look, remembers it across rebuilds and
    writes 1 or 0 to a bound parameter. A 60 Hz timer, running only while something animates,
    fades between the unlatched and latched colours; a pulse of the "icon" shape alone rides a
    60 Hz clock that every pulsing button shares, and repaints only the icon. Message thread
    only. */
class ButtonWidget : public Widget, public IParameterListener, private juce::Timer
{
public:
    ButtonWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                  const WidgetCreationContext& context);
    ~ButtonWidget() override;

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void (bool)> onLatchChanged;
    std::function<void (const juce::MouseEvent&)> onRightClick;
    /** Every left release of a button that latches on press, wherever the pointer is. */
    std::function<void()> onRelease;

    /** Latch on the press instead of the release (set by the owning code). */
    bool latchOnPress = false;

    void setLabelText (const juce::String& text);
    /** Latching buttons only, and only on a change; sends nothing to the source. */
    void setLatched (bool shouldBeLatched);
    void setLatchedSilently (bool shouldBeLatched);
    void setLatchTransition (int riseMs, int fallMs, juce::Colour unlatchedFill, juce::Colour latchedFill,
                             juce::Colour unlatchedText, juce::Colour latchedText);
    /** Changes only the durations of the latch transition, keeping its colours and progress. */
    void setLatchTimes (int riseMs, int fallMs) noexcept
    {
        riseTime = riseMs;
        fallTime = fallMs;
    }
    int getLatchRiseMs() const noexcept { return riseTime; }
    int getLatchFallMs() const noexcept { return fallTime; }
    void setPulsing (bool shouldPulse, int periodMs);

    void bindParameter (const juce::String& parameterId) override;
    void bindParameter (IParameterSource* source, const juce::String& parameterId);

    juce::String getParameterId() const override { return parameterId; }
    int getLabelPadding() const override { return 16; }
    juce::Rectangle<int> getIntrinsicSize() override;
    void updateShapesFromState() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    const juce::String& getLabelText() const noexcept { return labelText; }
    const juce::String& getPopupLabel() const noexcept { return popupLabel; }
    bool isLatched() const noexcept { return latched; }
    bool isLatching() const noexcept { return latching; }
    float getTransitionProgress() const noexcept { return progress; }
    bool isPulsing() const noexcept { return pulsing; }
    int getPulsePeriod() const noexcept { return pulsePeriod; }
    bool isAnimating() const noexcept { return isTimerRunning() || pulseTicks.isRunning(); }

    /** Advances the animations as one timer tick does. */
    void advanceAnimation() { timerCallback(); }

    /** The area a pulse frame repaints: the icon with its shadows; empty without an icon. */
    juce::Rectangle<int> getPulseArea() const;

protected:
    /** The wall clock that transitions and pulses read. */
    virtual juce::int64 currentTimeMs() const { return juce::Time::currentTimeMillis(); }

private:
    bool hasBinding() const { return isParameterBound() && parameterId.isNotEmpty(); }
    void flipLatch();
    void storeLatch (bool shouldBeLatched, bool notify);
    void startTransition (float target);
    void updateTimer();
    void refreshLook();
    void timerCallback() override;
    /** One pulse frame on the shared clock: the icon's opacity alone. */
    void pulseTick();
    /** Sets the icon's opacity for the pulse at this moment, or back to 1 once it stopped. */
    void applyPulse (Shape& icon);
    /** The pulse's opacity at this moment of the wall clock. */
    double pulseOpacityNow() const;
    /** The button or one of its parents is hidden (a tab not shown is also taken out of its
        parent): an animation has nothing to show. */
    bool isHiddenFromView() const;

    /** While an animation runs, brings the timer back when the button or a parent is shown again. */
    struct ShownWatcher;
    std::unique_ptr<ShownWatcher> shownWatcher;

    juce::String labelText { "Button" }, popupLabel;
    bool latching = false, latched = false;
    juce::String stateKey, parameterId;
    Padding padding;

    float progress = 0.0f, target = 0.0f, startProgress = 0.0f;
    juce::int64 startTime = 0;
    int riseTime = 0, fallTime = 0;
    juce::Colour unlatchedFill, latchedFill, unlatchedText, latchedText;
    bool transitionSet = false;
    juce::DynamicObject::Ptr backgroundOverride, iconOverride;
    bool pulsing = false;
    int pulsePeriod = 1000;
    float pulseOpacityShown = -1.0f;
    PollClock::Subscription pulseTicks { [this] { pulseTick(); } };
};

/** The button registered under the wire name, or null when none is or it is another kind. */
ButtonWidget* findButtonWidget (WidgetWireRegistry& registry, const juce::String& wireName);
