/*
 * Runs a modal-style overlay that asks for one line of text and reports it through a callback. The
 * constructor prepares texts, colours and handlers, show attaches the overlay to a host, and
 * resized computes the panel rectangle that painting and the outside-click test share. Every way
 * of finishing goes through save or cancel, which both dismiss the overlay before they call the
 * owner.
 */
#include "ui/editor/PresetNameDialog.h"

#include "ui/resources/ApplicationFonts.h"

PresetNameDialog::PresetNameDialog (CorvaneAudioProcessor& p, const juce::String& title,
                                    const juce::String& placeholder, const juce::String& saveText,
                                    const juce::String& cancelText)
    : processor (p), placeholderText (placeholder)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredTop);
    titleLabel.setEditable (false);

    configureTextEntryField (nameEditor);
    // The colour is still the member's initial grey here; the theme call at the end of the
    // constructor supplies the final one.
    nameEditor.setTextToShowWhenEmpty (placeholderText, placeholderColour);
    nameEditor.onReturnKey = [this] { save(); };

    saveButton.setButtonText (saveText);
    cancelButton.setButtonText (cancelText);
    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    hostLink.setFocusTarget (&nameEditor);

    // Colours are read only in the constructor, so a dialog that already exists keeps them when
    // the theme changes.
    colours = readOverlayDialogColours (processor, "$semantics.dialog.overlay.scrimStrong", juce::Colour (0x80000000));
    applyDialogTextColour (titleLabel, colours);
    applyDialogButtonColours (saveButton, colours);
    applyDialogButtonColours (cancelButton, colours);
    placeholderColour = applyTextEntryFieldTheme (processor, nameEditor, placeholderText);
}

PresetNameDialog::~PresetNameDialog() { hostLink.detach(); }

void PresetNameDialog::setOnSave (std::function<void (const juce::String&)> callback) { onSave = std::move (callback); }

void PresetNameDialog::setOnCancel (std::function<void()> callback) { onCancel = std::move (callback); }

void PresetNameDialog::show (juce::Component* anchor)
{
    // If attaching fails, nothing more is done and neither callback is called.
    if (! hostLink.attach (anchor))
        return;

    // False keeps the overlay from taking the keyboard focus for itself, away from the name field.
    toFront (false);
}

void PresetNameDialog::dismiss() { hostLink.detach(); }

void PresetNameDialog::save()
{
    // "  Warm Pad " is handed over as "Warm Pad", while a name of spaces only becomes empty and
    // leaves the dialog open.
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
        return;

    // The callback is copied and the name is a local because the owner may destroy this dialog in
    // the callback; no member is touched after dismiss.
    auto copy = onSave;
    dismiss();

    if (copy)
        copy (name);
}

void PresetNameDialog::cancel()
{
    auto copy = onCancel;
    dismiss();

    if (copy)
        copy();
}

void PresetNameDialog::resized()
{
    // One scale from the dialog's width drives fonts, buttons and panel alike. With a font scale
    // of 1 and a metric scale of 0.5, the title gets size 10 and the field 8.
    const auto m = makeDialogMetrics (getWidth());

    titleLabel.setFont (makeApplicationFont (getFontScale() * 20.0f * m.scale, juce::Font::bold));
    nameEditor.setFont (makeApplicationFont (getFontScale() * 16.0f * m.scale, juce::Font::plain));
    for (auto* button : { &saveButton, &cancelButton })
    {
        // A scale of zero or less, possible before the dialog has a real size, would make the
        // buttons' zoom useless, so 1 stands in.
        button->zoom = m.scale > 0.0f ? m.scale : 1.0f;
        button->repaint();
    }

    panelBounds = computeDialogPanelBounds (getLocalBounds(), 620, 280, m);
    layoutTextEntryDialogRows (overlayDialogContentArea (panelBounds, m), m, titleLabel, nameEditor, saveButton,
                               cancelButton);
}

void PresetNameDialog::paint (juce::Graphics& g) { paintOverlayDialog (g, panelBounds, colours); }

void PresetNameDialog::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted to this component's coordinates, in which panelBounds is kept. A
    // press on the panel's bare area does nothing.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        cancel();
}

bool PresetNameDialog::keyPressed (const juce::KeyPress& key)
{
    if (isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        cancel();
        // True stops the key here; other keys return false and travel on to the parent components.
        return true;
    }

    return false;
}
