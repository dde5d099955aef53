/*
 * Runs a push or latching button: mouse events and parameter changes set the latch, and the latch
 * drives a colour fade and the selected look. Latch changes go through startTransition, and
 * updateTimer then decides whether the button's own timer, the shared pulse clock or neither
 * should run. Each timer frame moves the fade on and reapplies the look, while a pulse frame
 * touches the icon alone. Source callbacks from other threads are posted to the message thread
 * before they touch any of this state.
 */
#include "ui/widgets/ButtonWidget.h"

#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/PollClock.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetNodeValues.h"
#include "ui/widgets/WidgetStateMemory.h"

#include <algorithm>
#include <cmath>

using namespace widgetvalues;

namespace
{
// Built once, on first use, because the pulse needs this key on every frame and making an
// Identifier from text means a lookup in JUCE's string pool.
const juce::Identifier& opacityKey()
{
    static const juce::Identifier key ("opacity");
    return key;
}
} // namespace

ButtonWidget::ButtonWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                            const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    auto* object = node.getDynamicObject();
    latching = object != nullptr && (bool) object->getProperty ("latching");

    // The label shape's own text is the starting value; a "label_text" key on the node replaces it
    // below.
    if (auto* label = dynamic_cast<TextShape*> (findShape ("label")))
        labelText = label->getText();
    padding = parsePadding (node, resolver);

    if (object != nullptr && object->hasProperty ("label_text"))
    {
        labelText = resolver.resolve (object->getProperty ("label_text").toString());
        if (auto* label = dynamic_cast<TextShape*> (findShape ("label")))
            setTextShapeText (*label, labelText);
        markValueDirty (true);
        applyVisualState();
        repaint();
    }
    if (object != nullptr && object->hasProperty ("popup_label"))
        popupLabel = resolver.resolve (object->getProperty ("popup_label").toString());

    if (latching)
    {
        // The destructor writes under this same key, so a rebuilt button finds its old latch here.
        // A parameter bound later overrides the restored value.
        stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "button");
        latched = WidgetStateMemory::instance().readBool (stateKey, false);
        setSelected (latched);
    }
}

ButtonWidget::~ButtonWidget()
{
    // Both clocks and the watcher call back into this object, so they stop before anything else is
    // taken down.
    stopTimer();
    pulseTicks.stop();
    shownWatcher.reset();
    if (hasBinding())
        getParameterSource()->removeListener (parameterId, this);
    if (latching)
        WidgetStateMemory::instance().writeBool (stateKey, latched);
}

void ButtonWidget::refreshLook()
{
    markValueDirty (false);
    applyVisualState();
}

// The text is kept even without a label shape, so getLabelText still reports it.
void ButtonWidget::setLabelText (const juce::String& text)
{
    labelText = text;
    if (auto* label = dynamic_cast<TextShape*> (findShape ("label")))
        setTextShapeText (*label, text);
    markValueDirty (true);
    applyVisualState();
    repaint();
}

//==============================================================================
void ButtonWidget::storeLatch (bool shouldBeLatched, bool notify)
{
    // Leaving on an equal value also keeps a fade that is under way from starting over.
    if (! latching || latched == shouldBeLatched)
        return;
    // The new latch is stored first because setSelected and startTransition can refresh the look,
    // which reads it.
    latched = shouldBeLatched;
    setSelected (latched);
    startTransition (latched ? 1.0f : 0.0f);
    if (notify && onLatchChanged)
        onLatchChanged (latched);
}

void ButtonWidget::setLatched (bool shouldBeLatched) { storeLatch (shouldBeLatched, true); }
void ButtonWidget::setLatchedSilently (bool shouldBeLatched) { storeLatch (shouldBeLatched, false); }

// The user's way to change the latch. Unlike storeLatch it also writes the bound parameter, as one
// complete gesture. The latch changes before the write, so if the source reports the value
// straight back, parameterValueChanged finds nothing to do.
void ButtonWidget::flipLatch()
{
    latched = ! latched;
    setSelected (latched);
    startTransition (latched ? 1.0f : 0.0f);
    if (hasBinding())
    {
        auto& source = *getParameterSource();
        source.beginGesture (parameterId);
        source.setValue (parameterId, latched ? 1.0f : 0.0f);
        source.endGesture (parameterId);
    }
    if (onLatchChanged)
        onLatchChanged (latched);
}

void ButtonWidget::setLatchTransition (int riseMs, int fallMs, juce::Colour unlatchedFillColour,
                                       juce::Colour latchedFillColour, juce::Colour unlatchedTextColour,
                                       juce::Colour latchedTextColour)
{
    riseTime = riseMs;
    fallTime = fallMs;
    unlatchedFill = unlatchedFillColour;
    latchedFill = latchedFillColour;
    unlatchedText = unlatchedTextColour;
    latchedText = latchedTextColour;
    transitionSet = true;
    // Starting at the end point shows the current latch at once instead of fading in from the
    // other colours.
    progress = target = latched ? 1.0f : 0.0f;
    refreshLook();
}

void ButtonWidget::setPulsing (bool shouldPulse, int periodMs)
{
    if (shouldPulse == pulsing && periodMs == pulsePeriod)
        return;
    pulsing = shouldPulse;
    // The period is a divisor in pulseOpacityNow, so it must be at least 1.
    pulsePeriod = std::max (1, periodMs);
    pulseOpacityShown = -1.0f; // the next clock frame draws, whatever it drew before
    // When the pulse has just been switched off, this refresh lets applyPulse put the icon's
    // opacity back to 1.
    refreshLook();
    repaint();
    updateTimer();
}

void ButtonWidget::startTransition (float newTarget)
{
    if (! transitionSet)
        return;
    target = newTarget;
    const auto duration = target > progress ? riseTime : fallTime;
    if (duration > 0)
    {
        startProgress = progress;
        startTime = currentTimeMs();
    }
    else
    {
        // With no duration there will be no timer frame for this change, so the end colours are
        // applied here.
        progress = target;
        refreshLook();
        repaint();
    }
    updateTimer();
}

// Moves and resizes don't affect whether a frame can be seen, so only window and visibility
// changes reach updateTimer.
struct ButtonWidget::ShownWatcher : juce::ComponentMovementWatcher
{
    explicit ShownWatcher (ButtonWidget& b) : juce::ComponentMovementWatcher (&b), button (b) {}
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { button.updateTimer(); }
    void componentVisibilityChanged() override { button.updateTimer(); }
    ButtonWidget& button;
};

bool ButtonWidget::isHiddenFromView() const
{
    // A lone button, as the toolkit's tests make, has no view to be hidden from.
    if (getParentComponent() == nullptr && getPeer() == nullptr)
        return false;
    // Starts at the button itself and climbs to the top; a single invisible component on the way
    // is enough.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return true;
    return false;
}

// Picks one of three states: nothing running, the 60 Hz timer for a fade, or the shared clock for
// a pulse alone. It can be called repeatedly without harm, and must be called after a change to
// progress, target, pulsing or visibility.
void ButtonWidget::updateTimer()
{
    // The exact float comparison works because a finished fade is assigned the target itself, not
    // a computed value near it.
    const bool transitionRuns = transitionSet && progress != target;
    if (! transitionRuns && ! pulsing)
    {
        stopTimer();
        pulseTicks.stop();
        shownWatcher.reset();
        return;
    }

    // Made before the visibility check, since for a hidden button the watcher is what starts the
    // animation again.
    if (shownWatcher == nullptr)
        shownWatcher = std::make_unique<ShownWatcher> (*this);

    // A hidden tab's pulsing buttons would otherwise repaint at 60 Hz for nothing; the clock
    // that the animations read puts them right when they show again.
    if (isHiddenFromView())
    {
        stopTimer();
        pulseTicks.stop();
    }
    else if (transitionRuns)
    {
        // The transition's frames also advance the pulse.
        pulseTicks.stop();
        // Starting a running timer would reset its countdown, and this is reached on every frame
        // of a fade.
        if (! isTimerRunning())
            startTimerHz (60);
    }
    else
    {
        stopTimer();
        // Every pulsing button rides the shared clock: one wake-up per frame for all of them.
        if (! pulseTicks.isRunning())
            pulseTicks.start();
    }
}

juce::Rectangle<int> ButtonWidget::getPulseArea() const
{
    auto* icon = findShape ("icon");
    if (icon == nullptr)
        return {};
    // An icon at (10, 10) sized 20 x 20, with a scaled shadow of offset (0, 2) and blur 4, gives
    // (6, 8) sized 28 x 28; the extra pixel on each side makes it (5, 7) sized 30 x 30, before
    // clipping to the button.
    const auto box = icon->getBounds();
    auto area = box;
    for (const auto& unscaled : icon->shadows)
    {
        const auto shadow = icon->scaledShadow (unscaled);
        area = area.getUnion (box.translated (shadow.offsetX, shadow.offsetY).expanded (std::abs (shadow.blur)));
    }
    // Antialiased edges reach into the next pixel.
    return area.getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());
}

void ButtonWidget::pulseTick()
{
    if (isHiddenFromView())
    {
        updateTimer();
        return;
    }
    // Between pulse frames only the icon's opacity changes, and only a change needs a frame.
    auto* icon = findShape ("icon");
    if (icon == nullptr)
        return;
    // The override holds the opacity alone, which is all that applying it to the icon sets.
    const auto opacity = pulseOpacityNow();
    if (iconOverride == nullptr)
        iconOverride = new juce::DynamicObject();
    iconOverride->setProperty (opacityKey(), opacity);
    icon->opacity = (float) opacity;
    // Compared as floats, after the cast, because that is what the icon draws with. The starting
    // mark of -1 lies outside the pulse's range of 0 to 1, so it can't match.
    if (icon->opacity == pulseOpacityShown)
        return;
    pulseOpacityShown = icon->opacity;
    if (const auto area = getPulseArea(); ! area.isEmpty())
        repaint (area);
}

double ButtonWidget::pulseOpacityNow() const
{
    // Taken from the clock rather than counted in frames, so buttons with the same period pulse in
    // step and a late frame does no harm. With a period of 1000, remainders of 0, 250, 500 and 750
    // ms give opacities of 1, 0.5, 0 and 0.5.
    const auto phase = (double) (currentTimeMs() % pulsePeriod) / (double) pulsePeriod;
    return 0.5 + 0.5 * std::cos (juce::MathConstants<double>::twoPi * phase);
}

// An existing iconOverride marks a button that has pulsed before. One that never pulsed keeps the
// opacity its skin gave the icon.
void ButtonWidget::applyPulse (Shape& icon)
{
    if (pulsing)
    {
        if (iconOverride == nullptr)
            iconOverride = new juce::DynamicObject();
        iconOverride->setProperty (opacityKey(), pulseOpacityNow());
        icon.applyState (juce::var (iconOverride.get()));
    }
    else if (iconOverride != nullptr)
    {
        iconOverride->setProperty (opacityKey(), 1.0);
        icon.applyState (juce::var (iconOverride.get()));
    }
}

void ButtonWidget::timerCallback()
{
    if (isHiddenFromView())
    {
        updateTimer();
        return;
    }

    if (transitionSet && progress != target)
    {
        // The times are read on every frame, so setLatchTimes also affects a fade under way. The
        // direction comes from startProgress, which stays fixed while progress moves.
        const auto duration = target > startProgress ? riseTime : fallTime;
        if (duration > 0)
        {
            // The clamp also covers a wall clock set back during the fade, which would give a
            // negative time. For a rise of 200 ms from 0 to 1, 50 ms gives 0.25.
            const auto t = juce::jlimit (0.0f, 1.0f, (float) (currentTimeMs() - startTime) / (float) duration);
            progress = t >= 1.0f ? target : startProgress + (target - startProgress) * t;
        }
        else
        {
            // Reached when setLatchTimes sets the duration to 0 in mid-fade; it ends the fade and
            // avoids dividing by zero.
            progress = target;
        }
    }
    refreshLook();
    repaint();
    // This frame repaints the whole button, icon included, so pulseTick should compare against the
    // opacity it drew.
    if (auto* icon = findShape ("icon"))
        pulseOpacityShown = icon->opacity;
    // Comes last, once progress is final: a finished fade stops the timer here or hands a pulse
    // over to the shared clock.
    updateTimer();
}

void ButtonWidget::updateShapesFromState()
{
    if (latching)
        for (const auto& [name, shape] : getShapes())
            if (name == "background")
                shape->updateFromValue ("latched_state", latched ? 1.0f : 0.0f);

    // A button that cannot be used shows its skin's disabled look, which the latch colours
    // would cover.
    if (transitionSet && isDisabled())
    {
        // Drops the text colour left from when the button was enabled, so the disabled look's own
        // colour shows.
        if (auto* label = dynamic_cast<TextShape*> (findShape ("label")))
            label->clearColourOverride();
    }
    else if (transitionSet)
    {
        // Progress is the latched share: 0.25 is a quarter of the way from the unlatched to the
        // latched colour.
        const auto fill = unlatchedFill.interpolatedWith (latchedFill, progress);
        const auto text = unlatchedText.interpolatedWith (latchedText, progress);
        if (auto* background = findShape ("background"))
        {
            if (backgroundOverride == nullptr)
                backgroundOverride = new juce::DynamicObject();
            // Set after "latched_state", which may pick a fill of its own, so the fade's colour
            // wins. It travels as text because a state look's "fill" is parsed with
            // Colour::fromString.
            backgroundOverride->setProperty ("fill", fill.toString());
            background->applyState (juce::var (backgroundOverride.get()));
        }
        if (auto* label = dynamic_cast<TextShape*> (findShape ("label")))
            label->setColourOverride (text);
    }

    if (auto* icon = findShape ("icon"))
        applyPulse (*icon);
}

//==============================================================================
void ButtonWidget::bindParameter (const juce::String& id) { bindParameter (getContext().parameterSource, id); }

void ButtonWidget::bindParameter (IParameterSource* source, const juce::String& id)
{
    // Must come before the source and id are replaced, as both are needed to find the old
    // subscription.
    if (hasBinding())
        getParameterSource()->removeListener (parameterId, this);
    setParameterBinding (source);
    parameterId = id;
    if (source == nullptr || ! source->hasParameter (id))
        return;
    // Takes over the source's value without calling onLatchChanged; 0.5 and above counts as
    // latched.
    latched = source->getValue (id) >= 0.5f;
    setSelected (latched);
    refreshLook();
    source->addListener (id, this);
}

void ButtonWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    const auto on = normalisedValue >= 0.5f;
    const auto apply = [this, on]
    {
        if (on == latched)
            return;
        latched = on;
        setSelected (on);
        startTransition (on ? 1.0f : 0.0f);
        repaint();
    };

    if (onMessageThread())
    {
        if (id == parameterId)
            apply();
        return;
    }

    // The id is copied because the reference may not outlive this call. By the time the message
    // runs the button may be gone or bound to another parameter, so both are checked again.
    juce::Component::SafePointer<ButtonWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy, on]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->parameterValueChanged (idCopy, on ? 1.0f : 0.0f);
                                     });
}

juce::Rectangle<int> ButtonWidget::getIntrinsicSize()
{
    const auto labelWidth = measureLabelWidth();
    // A label 50 wide with 8 of padding on either side gives 66; without a measurable label, 24
    // stands in for the text.
    const auto width = (labelWidth > 0 ? labelWidth : 24) + (int) (padding.left + padding.right);
    const auto height = (int) (padding.top + padding.bottom) + 24;
    return { 0, 0, width, height };
}

//==============================================================================
void ButtonWidget::mouseDown (const juce::MouseEvent& e)
{
    // A right press goes to its handler even on a disabled button and never reaches the base
    // class; mouseUp skips the matching release.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        return;
    }
    Widget::mouseDown (e);
    if (latchOnPress && ! isDisabled() && latching)
        flipLatch();
}

void ButtonWidget::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    Widget::mouseUp (e);
    if (isDisabled())
        return;

    // Dragging off the button before letting go cancels the click. A button that latches on press
    // has already flipped in mouseDown, so neither branch applies to it.
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        if (latching && ! latchOnPress)
            flipLatch();
        else if (! latching && onClick)
            onClick();
    }
    if (latchOnPress && onRelease)
        onRelease();
}

// JUCE sends this on top of the two ordinary clicks, so onClick or the latch has already run for
// each of them.
void ButtonWidget::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isDisabled() && getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()) && onDoubleClick)
        onDoubleClick();
}

void ButtonWidget::mouseEnter (const juce::MouseEvent& e)
{
    Widget::mouseEnter (e);
    if (popupLabel.isNotEmpty())
        showValueDisplay (popupLabel, { 0, 30 });
}

void ButtonWidget::mouseExit (const juce::MouseEvent& e)
{
    Widget::mouseExit (e);
    if (popupLabel.isNotEmpty())
        hideValueDisplay();
}

ButtonWidget* findButtonWidget (WidgetWireRegistry& registry, const juce::String& wireName)
{
    return dynamic_cast<ButtonWidget*> (registry.find (wireName));
}
