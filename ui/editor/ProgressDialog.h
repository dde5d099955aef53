#pragma once

#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CorvaneAudioProcessor;

/** An overlay notice for work of unknown length: title, message and a short segment that
    sweeps back and forth under the message every 16 ms while shown. A Cancel button shows
    only while a cancel action is set; without one neither Escape nor the scrim closes it and
    the owner dismisses it. A cancellable one takes the keyboard focus while shown; any other
    leaves it where it was. Message thread only. */
class ProgressDialog : public juce::Component, private juce::Timer
{
public:
    ProgressDialog (CorvaneAudioProcessor& processor, const juce::String& title, const juce::String& message);
    ~ProgressDialog() override;

    /** An empty callback hides the button; the panel grows while it is shown. */
    void setCancelButton (const juce::String& text, std::function<void()> callback);

    void show (juce::Component* anchor);
    void dismiss();
    /** Copies the cancel action, dismisses, then runs the copy. */
    void cancel();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** One step of the sweep. */
    void advance() { timerCallback(); }

    bool isRunning() const noexcept { return running; }
    bool isAnimating() const noexcept { return isTimerRunning(); }
    float getAnimationPosition() const noexcept { return animationPosition; }
    float getAnimationDirection() const noexcept { return animationDirection; }
    juce::Rectangle<int> getBarBounds() const noexcept { return barBounds; }
    /** Where the moving segment is drawn now. */
    juce::Rectangle<float> getSegmentBounds() const noexcept;
    juce::Colour getBarColour() const noexcept { return barColour; }
    juce::Component* getHost() const noexcept { return hostLink.getHost(); }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const OverlayDialogColours& getColours() const noexcept { return colours; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    ZoomTextButton& getCancelButton() noexcept { return cancelButton; }

    std::function<void()> onCancel;

private:
    void timerCallback() override;

    CorvaneAudioProcessor& processor;
    OverlayHostLink hostLink { *this };
    juce::Rectangle<int> panelBounds, barBounds;
    OverlayDialogColours colours;
    juce::Colour barColour { 0xff00ff00 };
    juce::Label titleLabel, messageLabel;
    ZoomTextButton cancelButton { "Cancel" };
    bool running = false;
    float animationPosition = 0.0f;
    float animationDirection = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (ProgressDialog)
};

/** A new progress dialog, owned by the caller. */
std::unique_ptr<ProgressDialog> makeProgressDialog (CorvaneAudioProcessor& processor, const juce::String& title,
                                                    const juce::String& message);
