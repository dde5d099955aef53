#pragma once

#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** A text prompt of the preset name dialog's shape that the automation tools can answer:
    submitting hands over the trimmed text, an empty one too. Escape and a press on the scrim
    cancel; Return in the field submits. Message thread only. */
class TextInputDialog : public juce::Component
{
public:
    TextInputDialog (CorvaneAudioProcessor& processor, const juce::String& title, const juce::String& placeholder,
                     const juce::String& submitText, const juce::String& cancelText);
    ~TextInputDialog() override;

    void show (juce::Component* anchor);
    void dismiss();

    /** Copies onSubmit, dismisses, then calls the copy with the trimmed text. */
    void submit();
    /** Copies onCancel, dismisses, then calls the copy. */
    void cancel();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void (const juce::String&)> onSubmit;
    std::function<void()> onCancel;

    juce::TextEditor& getTextEditor() noexcept { return textEditor; }
    juce::Component* getHost() const noexcept { return hostLink.getHost(); }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const OverlayDialogColours& getColours() const noexcept { return colours; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    ZoomTextButton& getSubmitButton() noexcept { return submitButton; }
    ZoomTextButton& getCancelButton() noexcept { return cancelButton; }

private:
    CorvaneAudioProcessor& processor;
    OverlayHostLink hostLink { *this };
    juce::Rectangle<int> panelBounds;
    OverlayDialogColours colours;
    juce::Label titleLabel;
    juce::TextEditor textEditor;
    ZoomTextButton submitButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE (TextInputDialog)
};
