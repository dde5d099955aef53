#pragma once

#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** A notice that stays until the user closes it: a centred panel with a bold first line,
    further lines and a round close button over a light dimming, faded in over 150 ms. While
    shown it swallows every click; Escape, Return or the close button close it. Visible but
    transparent and click-through while idle. Message thread only. */
class PersistentNotificationOverlay : public juce::Component, public juce::Timer
{
public:
    explicit PersistentNotificationOverlay (CorvaneAudioProcessor& processor);
    ~PersistentNotificationOverlay() override;

    std::function<void()> onDismiss;

    // The state the editor writes when it shows a text.
    juce::String text;
    bool active = false;
    float alpha = 0.0f;
    juce::int64 showTimeMs = 0;

    void show (const juce::String& newText);
    void dismiss();
    void hide();

    /** Re-reads the colours and fonts from the theme (plain grey panel, black text and body
        size 14 without one) and splits the text into lines. */
    void refreshStyle();
    void layoutPanel();

    const juce::StringArray& getLines() const noexcept { return lines; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    juce::Rectangle<int> getCloseBounds() const noexcept { return closeBounds; }
    juce::Font getTitleFont() const { return titleFont; }
    juce::Font getBodyFont() const { return bodyFont; }
    juce::Colour getPanelColour() const noexcept { return panelColour; }
    juce::Colour getTitleColour() const noexcept { return titleColour; }

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    CorvaneAudioProcessor& processor;
    OverlayKeyFocus keyFocus { *this };
    juce::StringArray lines;
    juce::Rectangle<int> panelBounds, closeBounds;
    juce::Colour panelColour { 0xffcccccc }, borderColour { 0xff999999 }, titleColour { 0xff000000 },
        bodyColour { 0xff000000 };
    juce::Font titleFont, bodyFont;

    JUCE_DECLARE_NON_COPYABLE (PersistentNotificationOverlay)
};
