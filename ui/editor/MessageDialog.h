#pragma once

#include "ui/editor/EditorUtilities.h"
#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** An overlay with a title, a message and one button, in a rounded panel over a translucent
    scrim that covers its host. Closed by its button, by Escape or Return without modifiers,
    or by a press outside the panel. Message thread only. */
class MessageDialog : public juce::Component
{
public:
    MessageDialog (CorvaneAudioProcessor& processor, const juce::String& title, const juce::String& message,
                   const juce::String& buttonText);
    ~MessageDialog() override;

    /** Runs after the user closed the dialog; the dialog is already off its host, so the
        callback may delete it. */
    std::function<void()> onClose;

    /** Places the dialog by the overlay host rule (see findOverlayHost) and shows it. */
    void show (juce::Component* anchor);
    /** Hides the dialog and takes it off its host; returns the former host. */
    juce::Component* dismiss();
    void dismissAndNotify();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component* getHostComponent() const noexcept { return hostComponent; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getMessageLabel() const noexcept { return messageLabel; }
    ZoomTextButton& getButton() noexcept { return button; }
    juce::Colour getScrimColour() const noexcept { return scrimColour; }
    juce::Colour getPanelColour() const noexcept { return panelColour; }

private:
    CorvaneAudioProcessor* processor;
    juce::Label titleLabel;
    juce::Label messageLabel;
    ZoomTextButton button;
    juce::Component* hostComponent = nullptr;
    // Keeps the dialog as large as its host while shown.
    OverlayHostLink hostLink { *this };
    juce::Rectangle<int> panelBounds;
    juce::Colour scrimColour { 0x80000000 };
    juce::Colour panelColour { 0xffcccccc };
    juce::Colour borderColour { 0xff999999 };

    JUCE_DECLARE_NON_COPYABLE (MessageDialog)
};

/** The component every overlay dialog shown from `anchor` sits on: the content component
    of the nearest editor above the anchor (the editor itself without one), or else the
    anchor's topmost ancestor (the anchor itself without a parent). Null for a null anchor. */
juce::Component* findOverlayHost (juce::Component* anchor);
