/*
 * Shows a dialog over a host component while work of unknown length runs. show() attaches it and
 * starts a timer; each tick moves animationPosition between 0 and 1 and repaints the bar, and
 * dismiss() undoes both. Whether onCancel is set decides if the button, Escape and a press outside
 * the panel can end it; they all go through cancel(). Layout happens in resized(), and painting
 * and mouse tests rely on the bounds it stored.
 */
#include "ui/editor/ProgressDialog.h"

#include "ui/resources/ApplicationFonts.h"

ProgressDialog::ProgressDialog (CorvaneAudioProcessor& p, const juce::String& title, const juce::String& message)
    : processor (p)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredTop);
    titleLabel.setEditable (false);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setEditable (false);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    // Added hidden; setCancelButton() shows it once there is an action to run.
    addChildComponent (cancelButton);
    cancelButton.onClick = [this] { cancel(); };

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);

    colours = readOverlayDialogColours (processor, "$semantics.dialog.overlay.scrimSoft", juce::Colour (0x66000000));
    // The bar follows the theme's text colour and keeps its own default when the theme gives none.
    barColour = colours.text.value_or (barColour);
    applyDialogTextColour (titleLabel, colours);
    applyDialogTextColour (messageLabel, colours);
    applyDialogButtonColours (cancelButton, colours);
}

ProgressDialog::~ProgressDialog()
{
    // No tick may reach a dialog that is being taken apart, so the timer stops before the host is
    // left.
    stopTimer();
    hostLink.detach();
}

void ProgressDialog::setCancelButton (const juce::String& text, std::function<void()> callback)
{
    onCancel = std::move (callback);
    cancelButton.setButtonText (text);
    cancelButton.setVisible (onCancel != nullptr);
    // Only a dialog Escape can cancel takes the keys.
    setWantsKeyboardFocus (onCancel != nullptr);
    // The layout depends on the button: with it the panel asks for a height of 260 instead of 220
    // and the message gives up room.
    resized();
}

void ProgressDialog::show (juce::Component* anchor)
{
    // When attaching fails nothing has started, so no timer runs for a dialog that is not on
    // screen.
    if (! hostLink.attach (anchor))
        return;

    toFront (false);
    running = true;
    startTimer (16);
}

void ProgressDialog::dismiss()
{
    stopTimer();
    running = false;
    hostLink.detach();
}

void ProgressDialog::cancel()
{
    // The callback may destroy this dialog or replace onCancel, so it runs from a local copy and
    // no member is touched after it.
    auto copy = onCancel;
    dismiss();

    if (copy)
        copy();
}

void ProgressDialog::timerCallback()
{
    // A full pass from 0 to 1 takes 84 steps, about 1.3 seconds at 16 ms each. The position is
    // clamped at either end as the direction flips, so it stays within 0 to 1.
    animationPosition += animationDirection * 0.012f;

    if (animationPosition >= 1.0f)
    {
        animationPosition = 1.0f;
        animationDirection = -1.0f;
    }
    else if (animationPosition <= 0.0f)
    {
        animationPosition = 0.0f;
        animationDirection = 1.0f;
    }

    repaint (barBounds);
}

void ProgressDialog::resized()
{
    const auto m = makeDialogMetrics (getWidth());

    titleLabel.setFont (makeApplicationFont (getFontScale() * 20.0f * m.scale, juce::Font::bold));
    messageLabel.setFont (makeApplicationFont (getFontScale() * 16.0f * m.scale, juce::Font::plain));
    // Before the dialog has a size the scale may be 0, and the button then keeps a zoom of 1.
    cancelButton.zoom = m.scale > 0.0f ? m.scale : 1.0f;
    cancelButton.repaint();

    const int barHeight = juce::roundToInt (12.0f * m.scale);
    const bool withCancel = cancelButton.isVisible();

    panelBounds = computeDialogPanelBounds (getLocalBounds(), 540, withCancel ? 260 : 220, m);

    const int x0 = panelBounds.getX() + m.inset;
    const int y0 = panelBounds.getY() + m.inset;
    const int w0 = juce::jmax (0, panelBounds.getWidth() - 2 * m.inset);
    const int h0 = juce::jmax (0, panelBounds.getHeight() - 2 * m.inset);

    const int t = juce::jmin (m.titleHeight, h0);
    const int r = h0 - t;
    titleLabel.setBounds (x0, y0, w0, t);

    // The title takes its height first, then bar and button are reserved, and the message gets the
    // rest. With 160 left under the title, a bar of 12, a gap of 10 and a button of 30, 52 is
    // reserved and the message gets 108. In a tiny panel the message shrinks to 0 first.
    const int reserved = barHeight + (withCancel ? m.gap + m.buttonHeight : 0);
    const int messageHeight = juce::jmax (0, r - reserved);
    messageLabel.setBounds (x0, y0 + t, w0, messageHeight);

    barBounds = { panelBounds.getX() + m.inset, y0 + t + messageHeight, w0, barHeight };

    if (withCancel)
    {
        // The button sits at the right edge, and its height is whatever remains down to the end of
        // the content area.
        const int w = juce::jmin (w0, m.buttonWidth);
        const int top = barBounds.getBottom() + m.gap;
        const int height = juce::jmax (0, y0 + t + r - top);
        cancelButton.setBounds (x0 + w0 - w, top, w, height);
    }
}

juce::Rectangle<float> ProgressDialog::getSegmentBounds() const noexcept
{
    // The segment is a quarter of the bar and travels over the other three quarters. On a bar 400
    // wide, position 0.5 puts it 150 from the left with a width of 100, and position 1 ends it
    // exactly at the right edge.
    const auto bar = barBounds.toFloat();
    return { bar.getX() + 0.75f * bar.getWidth() * animationPosition, bar.getY(), 0.25f * bar.getWidth(),
             bar.getHeight() };
}

void ProgressDialog::paint (juce::Graphics& g) { paintOverlayDialog (g, panelBounds, colours); }

// Painted after the children so that no label can cover the moving segment.
void ProgressDialog::paintOverChildren (juce::Graphics& g)
{
    if (! running || barBounds.getWidth() < 1 || barBounds.getHeight() < 1)
        return;

    g.setColour (barColour);
    g.fillRoundedRectangle (getSegmentBounds(), 4.0f);
}

void ProgressDialog::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted to this component's coordinates, the ones panelBounds is in,
    // before the test.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()) && onCancel)
        cancel();
}

bool ProgressDialog::keyPressed (const juce::KeyPress& key)
{
    if (onCancel && isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }

    // An unused key is reported as such, so it can travel on to the parent components.
    return false;
}

std::unique_ptr<ProgressDialog> makeProgressDialog (CorvaneAudioProcessor& processor, const juce::String& title,
                                                    const juce::String& message)
{
    return std::make_unique<ProgressDialog> (processor, title, message);
}
