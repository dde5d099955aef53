/*
 * Shows one notice at a time over the whole component. show() resets the fade, styles and measures
 * the text, takes the keyboard focus and starts a timer that raises the opacity until it is full.
 * The active flag decides whether hits are claimed, resizes are laid out and anything is painted.
 * Closing by mouse or key goes through dismiss(), which tells the listener first, while hide()
 * closes without a callback.
 */
#include "ui/editor/PersistentNotificationOverlay.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ThemeTint.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/NotificationOverlay.h"

#include <cmath>

namespace
{
// Replaces the colour's own alpha instead of scaling it, so a translucent colour ends up opaque at
// 1. The factor is clamped first, which keeps the byte in range; 0.5 gives 128.
juce::Colour faded (juce::Colour c, float f)
{
    const auto alphaByte = f <= 0.0f ? 0 : (f >= 1.0f ? 255 : juce::roundToInt (f * 255.0f));
    return c.withAlpha ((juce::uint8) alphaByte);
}
} // namespace

PersistentNotificationOverlay::PersistentNotificationOverlay (CorvaneAudioProcessor& p) : processor (p)
{
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setVisible (false);
}

PersistentNotificationOverlay::~PersistentNotificationOverlay() { stopTimer(); }

void PersistentNotificationOverlay::show (const juce::String& newText)
{
    text = newText;
    active = true;
    alpha = 0.0f;
    showTimeMs = juce::Time::currentTimeMillis();
    // Has to run before layoutPanel(), which measures with the fonts and lines set here.
    refreshStyle();
    // Visible before the focus is taken, since JUCE gives keyboard focus only to a component that
    // is showing.
    setVisible (true);
    layoutPanel();
    keyFocus.take();
    startTimer (16);
    repaint();
}

void PersistentNotificationOverlay::dismiss()
{
    // The callback runs while the notice is still active and its text is in place.
    if (onDismiss)
        onDismiss();

    hide();
}

void PersistentNotificationOverlay::hide()
{
    // Given back before hiding, because JUCE moves the focus by itself when a focused component
    // becomes invisible.
    keyFocus.giveBack();
    active = false;
    stopTimer();
    setVisible (false);
}

void PersistentNotificationOverlay::refreshStyle()
{
    auto manager = processor.getEditorSide().getResourceManager();
    auto* resolver = manager != nullptr ? manager->getPropertyResolver() : nullptr;

    // Without theme resources the notice still says what it has to say, in plain colours:
    // it swallows every click while shown, so it must never be an empty veil.
    auto size = 14.0f;

    if (resolver != nullptr)
    {
        panelColour = resolver->resolveColour ("$semantics.dialog.panel.background");
        borderColour = resolver->resolveColour ("$semantics.dialog.panel.border");
        titleColour = bodyColour = resolver->resolveColour ("$semantics.dialog.panel.text");

        // A size of zero or less keeps the default of 14.
        const auto themedSize = resolver->resolveFloat ("$semantics.typography.body.size");
        if (themedSize > 0.0f)
            size = themedSize;
    }
    else
    {
        panelColour = juce::Colour (0xffcccccc);
        borderColour = juce::Colour (0xff999999);
        titleColour = bodyColour = juce::Colours::black;
    }

    // The two extra points are scaled too: at scale 1.5 and size 14 the title gets 24 and the body
    // 21.
    titleFont = makeApplicationFont (getFontScale() * (size + 2.0f), juce::Font::bold);
    bodyFont = makeApplicationFont (getFontScale() * size, juce::Font::plain);
    lines = splitNotificationLines (text);
}

void PersistentNotificationOverlay::layoutPanel()
{
    if (lines.isEmpty())
        return;

    const auto titleLineHeight = titleFont.getHeight();
    const int maxWidth = (int) ((float) getWidth() * 0.8f);
    const auto text = measureNotificationText (lines, titleFont, bodyFont, maxWidth);
    const int textWidth = text.width;
    const int bodyHeight = text.bodyHeight;

    // The 72 matches paint(): 20 of margin on either side plus 32 kept free beside the title. In a
    // 1000 wide component, text 300 wide gives a panel of 372 at x 314, and the title gets exactly
    // 300 again.
    const int pw = juce::jmin (maxWidth, textWidth + 72);
    // 40 covers the upper and lower margins; the other 8 is the gap paint() leaves between title
    // and body. Change these figures in both places.
    const int ph = (int) (titleLineHeight + 4.0f) + (lines.size() > 1 ? 48 : 40) + bodyHeight;

    panelBounds = { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
    closeBounds = { panelBounds.getX() + pw - 32, panelBounds.getY() + 8, 24, 24 };
}

// The position is ignored, so clicks beside the panel also land here and don't reach what lies
// beneath.
bool PersistentNotificationOverlay::hitTest (int, int) { return active; }

void PersistentNotificationOverlay::mouseDown (const juce::MouseEvent& e)
{
    // The margin makes the 24 pixel button a 32 pixel target. Other clicks end here without
    // effect.
    if (closeBounds.expanded (4).contains (e.getPosition()))
        dismiss();
}

bool PersistentNotificationOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // With Shift, Ctrl or Alt held the key is not consumed, and JUCE offers it to the parent.
    if ((code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey) && ! mods.isShiftDown()
        && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        dismiss();
        return true;
    }

    return false;
}

void PersistentNotificationOverlay::resized()
{
    // While idle the bounds may go stale; show() computes them afresh.
    if (active)
        layoutPanel();
}

void PersistentNotificationOverlay::timerCallback()
{
    if (! active)
    {
        stopTimer();
        return;
    }

    // Taken from elapsed time, not from a tick count, so late ticks don't lengthen the fade: 75 ms
    // gives 0.5.
    alpha = juce::jmin ((float) (juce::Time::currentTimeMillis() - showTimeMs) / 150.0f, 1.0f);

    // The repaint below still runs and draws the fully opaque state.
    if (alpha >= 1.0f)
        stopTimer();

    repaint();
}

void PersistentNotificationOverlay::paint (juce::Graphics& g)
{
    if (! active || alpha <= 0.0f || lines.isEmpty())
        return;

    // The tint is read at each paint, whereas the theme colours stay as refreshStyle() stored
    // them.
    const auto tintColourValue = processor.getThemeTint().getEffectiveColour();
    const auto tintAmount = processor.getThemeTint().getEffectiveAmount();
    auto tinted = [&] (juce::Colour c) { return tintColour (c, tintColourValue, tintAmount); };

    g.fillAll (faded (juce::Colours::black, 0.3f * alpha));

    const auto panel = panelBounds.toFloat();
    g.setColour (faded (tinted (panelColour), alpha));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (faded (tinted (borderColour), alpha));
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);

    const auto close = closeBounds.toFloat();
    g.setColour (faded (tinted (borderColour), 0.5f * alpha));
    g.fillEllipse (close);
    // Half a pixel of offset and one pixel less in size: a button spanning 0 to 24 gets a ring
    // from 1 to 24.
    const auto ring = close.translated (0.5f, 0.5f).withSizeKeepingCentre (juce::jmax (0.0f, close.getWidth() - 1.0f),
                                                                          juce::jmax (0.0f, close.getHeight() - 1.0f));
    g.setColour (faded (tinted (titleColour), alpha));
    g.drawEllipse (ring, 1.0f);
    const auto c = close.getCentre();
    g.drawLine (c.x - 5.0f, c.y - 5.0f, c.x + 5.0f, c.y + 5.0f, 1.5f);
    g.drawLine (c.x + 5.0f, c.y - 5.0f, c.x - 5.0f, c.y + 5.0f, 1.5f);

    auto area = panelBounds.translated (20, 20);
    // Clamped at zero, as a small component can make the panel narrower than its margins.
    area.setSize (juce::jmax (0, area.getWidth() - 40), juce::jmax (0, area.getHeight() - 40));

    const int titleHeight = juce::jmin (area.getHeight(), (int) (titleFont.getHeight() + 4.0f));
    // Keeps the title clear of the close button, which sits in the upper right corner.
    const int titleWidth = area.getWidth() - juce::jmin (area.getWidth(), 32);
    g.setFont (titleFont);
    g.drawText (lines[0], area.getX(), area.getY(), titleWidth, titleHeight, juce::Justification::centred, true);

    if (lines.size() > 1)
    {
        auto rest = area.withTrimmedTop (titleHeight);
        rest.removeFromTop (juce::jmin (rest.getHeight(), 8));
        juce::StringArray body (lines);
        body.remove (0);
        g.setColour (faded (tinted (bodyColour), alpha));
        g.setFont (bodyFont);
        // Allows four rows per body line on average, so long lines can wrap; the scale of 1.0
        // rules out squeezing the glyphs horizontally.
        g.drawFittedText (body.joinIntoString ("\n"), rest, juce::Justification::centredTop,
                          juce::jmax (1, body.size() * 4), 1.0f);
    }
}
