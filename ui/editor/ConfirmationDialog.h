#pragma once

#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** An overlay question: title, message and the buttons confirm, an optional extra choice and
    cancel, right-aligned in that order. Return confirms; Escape and a press on the scrim
    cancel. Every action copies its callback, dismisses the dialog and then calls the copy, so
    the callback may destroy the dialog. Owned by its opener; message thread only. */
class ConfirmationDialog : public juce::Component
{
public:
    ConfirmationDialog (CorvaneAudioProcessor& processor, const juce::String& title, const juce::String& message,
                        const juce::String& confirmText, const juce::String& cancelText);
    ~ConfirmationDialog() override;

    void setOnConfirm (std::function<void()> callback);
    void setOnCancel (std::function<void()> callback);
    /** A blank text hides the extra button and drops its callback. */
    void setExtraButton (const juce::String& text, std::function<void()> callback);

    /** Covers the content of the editor that holds the anchor; a null anchor does nothing. */
    void show (juce::Component* anchor);
    void dismiss();
    /** What the confirm and the cancel button do. */
    void confirm() { runAction (onConfirm); }
    void cancel() { runAction (onCancel); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onConfirm, onExtra, onCancel;

    juce::Component* getHost() const noexcept { return hostLink.getHost(); }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const OverlayDialogColours& getColours() const noexcept { return colours; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    ZoomTextButton& getConfirmButton() noexcept { return confirmButton; }
    ZoomTextButton& getExtraButton() noexcept { return extraButton; }
    ZoomTextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void runAction (const std::function<void()>& action);

    CorvaneAudioProcessor& processor;
    OverlayHostLink hostLink { *this };
    juce::Rectangle<int> panelBounds;
    OverlayDialogColours colours;
    juce::Label titleLabel, messageLabel;
    ZoomTextButton confirmButton, extraButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE (ConfirmationDialog)
};
