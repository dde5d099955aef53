/*
 * Asks the user for one line of text over a host component and reports the answer through onSubmit
 * or onCancel. The buttons, Return in the field, Escape and a press outside the panel lead to
 * submit() or cancel(), and each of these takes the dialog off its host before it calls back. Set
 * the callbacks before showing it; without one the dialog just closes. resized() stores the panel
 * bounds that painting and the mouse test use.
 */
#include "ui/editor/TextInputDialog.h"

#include "ui/resources/ApplicationFonts.h"

TextInputDialog::TextInputDialog (CorvaneAudioProcessor& p, const juce::String& title, const juce::String& placeholder,
                                  const juce::String& submitText, const juce::String& cancelText)
    : processor (p)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredTop);
    titleLabel.setEditable (false);

    configureTextEntryField (textEditor);
    textEditor.onReturnKey = [this] { submit(); };

    submitButton.setButtonText (submitText);
    cancelButton.setButtonText (cancelText);
    submitButton.onClick = [this] { submit(); };
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (textEditor);
    addAndMakeVisible (submitButton);
    addAndMakeVisible (cancelButton);

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    hostLink.setFocusTarget (&textEditor);

    colours = readOverlayDialogColours (processor, "$semantics.dialog.overlay.scrimStrong", juce::Colour (0x80000000));
    applyDialogTextColour (titleLabel, colours);
    applyDialogButtonColours (submitButton, colours);
    applyDialogButtonColours (cancelButton, colours);
    applyTextEntryFieldTheme (processor, textEditor, placeholder);
}

// The link refers to this dialog and its text field, so it lets go while both still exist.
TextInputDialog::~TextInputDialog() { hostLink.detach(); }

void TextInputDialog::show (juce::Component* anchor)
{
    if (! hostLink.attach (anchor))
        return;

    toFront (false);
}

void TextInputDialog::dismiss() { hostLink.detach(); }

void TextInputDialog::submit()
{
    // Text and callback are both taken into locals before dismissing, as the callback may destroy
    // the dialog. "  Lead  " arrives as "Lead".
    const auto text = textEditor.getText().trim();
    auto copy = onSubmit;
    dismiss();

    if (copy)
        copy (text);
}

void TextInputDialog::cancel()
{
    // Copied for the same reason as in submit(): nothing of the dialog is needed once the callback
    // runs.
    auto copy = onCancel;
    dismiss();

    if (copy)
        copy();
}

void TextInputDialog::resized()
{
    const auto m = makeDialogMetrics (getWidth());

    titleLabel.setFont (makeApplicationFont (getFontScale() * 20.0f * m.scale, juce::Font::bold));
    textEditor.setFont (makeApplicationFont (getFontScale() * 16.0f * m.scale, juce::Font::plain));
    for (auto* button : { &submitButton, &cancelButton })
    {
        // A scale of 0, as before the first real size, would make the button text vanish, so the
        // zoom falls back to 1.
        button->zoom = m.scale > 0.0f ? m.scale : 1.0f;
        button->repaint();
    }

    panelBounds = computeDialogPanelBounds (getLocalBounds(), 620, 280, m);
    // The rows are placed inside the panel, so panelBounds has to be computed first.
    layoutTextEntryDialogRows (overlayDialogContentArea (panelBounds, m), m, titleLabel, textEditor, submitButton,
                               cancelButton);
}

void TextInputDialog::paint (juce::Graphics& g) { paintOverlayDialog (g, panelBounds, colours); }

void TextInputDialog::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the panel closes the dialog even when onCancel is empty.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        cancel();
}

bool TextInputDialog::keyPressed (const juce::KeyPress& key)
{
    if (isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        cancel();
        // Reports Escape as used, so that no parent component acts on it too.
        return true;
    }

    return false;
}
