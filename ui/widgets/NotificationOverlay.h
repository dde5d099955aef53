#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ResourceManager;

/** A short self-dismissing notice in a themed panel centred over its owner: fades in over
    150 ms, stays 1500 ms, fades out over 600 ms and hides itself. While a notice runs it
    swallows every click over it. The theme is read at every show. Message thread only. */
class NotificationOverlay : public juce::Component, private juce::Timer
{
public:
    explicit NotificationOverlay (ResourceManager* resources);
    ~NotificationOverlay() override;

    /** Starts a notice; a show while another runs restarts it with the new text. */
    void show (const juce::String& text);

    virtual juce::int64 getCurrentTimeMs() const;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

    bool isActive() const noexcept { return active; }
    bool isFadingOut() const noexcept { return fadingOut; }
    float getAlpha() const noexcept { return alpha; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    const juce::StringArray& getLines() const noexcept { return lines; }
    juce::Font getTitleFont() const { return titleFont; }
    juce::Font getBodyFont() const { return bodyFont; }

    /** One tick of the fade timer. */
    void advance() { timerCallback(); }

private:
    void timerCallback() override;
    void applyTheme();
    void layoutPanel();

    ResourceManager* resources;
    juce::String message;
    float alpha = 0.0f;
    bool active = false;
    bool fadingOut = false;
    juce::int64 phaseStart = 0;
    juce::int64 fullyShownAt = 0;
    juce::Rectangle<int> panel;
    juce::Colour background, border, textColour, secondaryColour;
    juce::Font titleFont, bodyFont;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE (NotificationOverlay)
};

/** Splits at "\n", "\r" or "\r\n". */
juce::StringArray splitNotificationLines (const juce::String& text);

/** The text block of a notification panel: the widest of the title line and the body on one
    line, and the body's height when wrapped to `maxWidth - 40` or that width, whichever is less. */
struct NotificationTextSize
{
    int width = 0;
    int bodyHeight = 0;
};

NotificationTextSize measureNotificationText (const juce::StringArray& lines, const juce::Font& titleFont,
                                              const juce::Font& bodyFont, int maxWidth);
