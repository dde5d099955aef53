/*
 * Asks a question on top of the editor and reports the answer through one of three callbacks. The
 * constructor fills the labels and buttons and reads the colours once, and show() then attaches
 * the dialog to its host through hostLink. Button clicks, the two handled keys and presses outside
 * the panel all end in runAction(), which detaches before calling back. resized() works out
 * panelBounds, which paint() draws and mouseDown() tests.
 */
#include "ui/editor/ConfirmationDialog.h"

#include "ui/resources/ApplicationFonts.h"

ConfirmationDialog::ConfirmationDialog (CorvaneAudioProcessor& p, const juce::String& title,
                                        const juce::String& message, const juce::String& confirmText,
                                        const juce::String& cancelText)
    : processor (p)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredTop);
    titleLabel.setEditable (false);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setEditable (false);

    confirmButton.setButtonText (confirmText);
    cancelButton.setButtonText (cancelText);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    // Added hidden; setExtraButton() shows it once it has a text.
    addChildComponent (extraButton);
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);

    // The callbacks are read when the button fires, so later setters take effect.
    confirmButton.onClick = [this] { runAction (onConfirm); };
    extraButton.onClick = [this] { runAction (onExtra); };
    cancelButton.onClick = [this] { runAction (onCancel); };

    // The dialog takes clicks itself as well as through its children, which is how presses beside
    // the panel reach mouseDown().
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    colours = readOverlayDialogColours (processor, "$semantics.dialog.overlay.scrimStrong", juce::Colour (0x80000000));
    applyDialogTextColour (titleLabel, colours);
    applyDialogTextColour (messageLabel, colours);
    for (auto* button : { &confirmButton, &extraButton, &cancelButton })
        applyDialogButtonColours (*button, colours);
}

ConfirmationDialog::~ConfirmationDialog() { hostLink.detach(); }

void ConfirmationDialog::setOnConfirm (std::function<void()> callback) { onConfirm = std::move (callback); }

void ConfirmationDialog::setOnCancel (std::function<void()> callback) { onCancel = std::move (callback); }

// The text is trimmed first, so a string of spaces also counts as blank.
void ConfirmationDialog::setExtraButton (const juce::String& text, std::function<void()> callback)
{
    const auto trimmed = text.trim();

    if (trimmed.isNotEmpty())
    {
        extraButton.setButtonText (trimmed);
        onExtra = std::move (callback);
        extraButton.setVisible (true);
    }
    else
    {
        onExtra = nullptr;
        extraButton.setButtonText ({});
        extraButton.setVisible (false);
    }

    // Changing a child's visibility does not lay out its parent, and the place of the confirm
    // button depends on whether the extra one is shown.
    resized();
}

void ConfirmationDialog::show (juce::Component* anchor)
{
    if (! hostLink.attach (anchor))
        return;

    toFront (false);
}

void ConfirmationDialog::dismiss() { hostLink.detach(); }

void ConfirmationDialog::runAction (const std::function<void()>& action)
{
    // The argument refers to a member, which would be destroyed in mid-call if the callback
    // deleted the dialog. Nothing after the call may touch this object.
    auto copy = action;
    dismiss();

    if (copy)
        copy();
}

void ConfirmationDialog::resized()
{
    const auto m = makeDialogMetrics (getWidth());

    titleLabel.setFont (makeApplicationFont (getFontScale() * 20.0f * m.scale, juce::Font::bold));
    messageLabel.setFont (makeApplicationFont (getFontScale() * 16.0f * m.scale, juce::Font::plain));
    for (auto* button : { &confirmButton, &extraButton, &cancelButton })
    {
        button->zoom = m.scale > 0.0f ? m.scale : 1.0f;
        button->repaint();
    }

    panelBounds = computeDialogPanelBounds (getLocalBounds(), 620, 300, m);
    const auto content = overlayDialogContentArea (panelBounds, m);

    // The title takes its height first, the buttons take theirs from the bottom, and the message
    // gets what is left. With title 40 and buttons 30, a content height of 200 leaves 130 for the
    // message; a height of 50 squeezes the buttons to 10 and the message to 0.
    const int t = juce::jmin (m.titleHeight, content.getHeight());
    titleLabel.setBounds (content.getX(), content.getY(), content.getWidth(), t);

    const int r = content.getHeight() - t;
    const int y = content.getY() + t;
    const int b = juce::jmin (m.buttonHeight, r);
    const int rowY = y + r - b;
    messageLabel.setBounds (content.getX(), y, content.getWidth(), r - b);

    // From the right edge leftwards: cancel, then extra when shown, then confirm.
    int right = content.getRight();
    // The width still free, which keeps a narrow row from running past the left edge. With width
    // 300, buttons of 120 and gaps of 10, cancel covers 180 to 300, extra 50 to 170, and confirm
    // shrinks to 0 to 40.
    int space = content.getWidth();
    auto place = [&] (juce::Component& button)
    {
        const int w = juce::jmin (m.buttonWidth, space);
        button.setBounds (right - w, rowY, w, b);
        right -= w;
        space -= w;
    };
    auto skipGap = [&]
    {
        const int g = juce::jmin (m.gap, space);
        right -= g;
        space -= g;
    };

    place (cancelButton);
    // A hidden extra button takes neither width nor gap, so confirm moves up next to cancel.
    if (extraButton.isVisible())
    {
        skipGap();
        place (extraButton);
    }
    skipGap();
    place (confirmButton);
}

void ConfirmationDialog::paint (juce::Graphics& g) { paintOverlayDialog (g, panelBounds, colours); }

void ConfirmationDialog::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted to this component's coordinates, the ones panelBounds uses. A
    // press inside the panel does nothing.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        runAction (onCancel);
}

// Returning true consumes the key; any other key, or one of these with a modifier held, returns
// false and is passed on.
bool ConfirmationDialog::keyPressed (const juce::KeyPress& key)
{
    if (isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        runAction (onCancel);
        return true;
    }

    if (isUnmodifiedKey (key, juce::KeyPress::returnKey))
    {
        runAction (onConfirm);
        return true;
    }

    return false;
}
