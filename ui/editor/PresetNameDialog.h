#pragma once

#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** The overlay in which the user names a preset: a title, a one-line field of at most 256
    characters and the buttons Save and Cancel. Save (or Return in the field) hands over the
    name trimmed of white space, and does nothing for a blank one; Escape and a press on the
    scrim cancel. The field takes the focus when the dialog is shown. The owner may
    put a proposed name into the field before showing it. Message thread only. */
class PresetNameDialog : public juce::Component
{
public:
    PresetNameDialog (CorvaneAudioProcessor& processor, const juce::String& title, const juce::String& placeholder,
                      const juce::String& saveText, const juce::String& cancelText);
    ~PresetNameDialog() override;

    void setOnSave (std::function<void (const juce::String&)> callback);
    void setOnCancel (std::function<void()> callback);

    void show (juce::Component* anchor);
    void dismiss();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void (const juce::String&)> onSave;
    std::function<void()> onCancel;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::Component* getHost() const noexcept { return hostLink.getHost(); }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const OverlayDialogColours& getColours() const noexcept { return colours; }
    juce::Colour getPlaceholderColour() const noexcept { return placeholderColour; }
    const juce::String& getPlaceholderText() const noexcept { return placeholderText; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    ZoomTextButton& getSaveButton() noexcept { return saveButton; }
    ZoomTextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void save();
    void cancel();

    CorvaneAudioProcessor& processor;
    OverlayHostLink hostLink { *this };
    juce::Rectangle<int> panelBounds;
    OverlayDialogColours colours;
    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    juce::String placeholderText;
    juce::Colour placeholderColour { 0xff808080 };
    ZoomTextButton saveButton { "Save" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE (PresetNameDialog)
};
