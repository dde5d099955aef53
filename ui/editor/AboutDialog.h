#pragma once

#include "ui/editor/OverlayDialogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** The About overlay: product name, the deliverable's full version, the credit lines and a
    Close button. Escape, Return, the button and a press on the scrim all close it. Message
    thread only. */
class AboutDialog : public juce::Component
{
public:
    explicit AboutDialog (CorvaneAudioProcessor& processor);
    ~AboutDialog() override;

    /** The theme's text for the key, or the fallback when there is none. */
    juce::String localise (const juce::String& key, const juce::String& fallback) const;

    void show (juce::Component* anchor);
    void dismiss();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onClose;

    /** The credit lines, one per line. */
    static juce::String getCreditsText();

    juce::Component* getHost() const noexcept { return hostLink.getHost(); }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const OverlayDialogColours& getColours() const noexcept { return colours; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    juce::Label& getCreditsLabel() noexcept { return creditsLabel; }
    ZoomTextButton& getCloseButton() noexcept { return closeButton; }

private:
    void close();

    CorvaneAudioProcessor& processor;
    OverlayHostLink hostLink { *this };
    juce::Rectangle<int> panelBounds;
    OverlayDialogColours colours;
    juce::Label titleLabel, versionLabel, creditsLabel;
    ZoomTextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE (AboutDialog)
};
