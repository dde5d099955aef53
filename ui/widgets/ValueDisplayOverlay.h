#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The floating value read-outs of one editor window: a transparent, always-on-top layer that
    keeps one read-out per key, centred on its anchor and kept inside the layer, fading in over
    150 ms and out over 300 ms. Message thread only. */
class ValueDisplayOverlay : public juce::Component, private juce::Timer
{
public:
    struct Entry
    {
        float value = 0.0f;
        juce::Point<int> anchor;
        juce::String format, formatter;
        float alpha = 0.0f;
        bool visible = false;
        bool fadingOut = false;
        juce::int64 startTime = 0;
        juce::String text;
        juce::Rectangle<int> bounds;
        juce::Colour background, textColour, border;
        float borderWidth = 0.0f;
        double fadeOutMs = 300.0;
    };

    ValueDisplayOverlay();
    ~ValueDisplayOverlay() override;

    /** The anchor is in the coordinates of this overlay's top-level component. */
    void showText (const juce::String& key, const juce::String& text, juce::Point<int> anchor, juce::Colour background,
                   juce::Colour textColour, juce::Colour border, float borderWidth);
    void showValue (const juce::String& key, float value, juce::Point<int> anchor, const juce::String& format,
                    const juce::String& formatter, juce::Colour background, juce::Colour textColour,
                    juce::Colour border, float borderWidth);

    /** Starts the fade-out of the key's read-out; a time of 0 or less ends it at the next tick. */
    void hide (const juce::String& key, double fadeOutMs = 300.0);

    /** Ends every read-out at once. */
    void clearAll();

    /** Scales the read-outs with the editor's zoom; 0 or less counts as 1. */
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiScale; }

    const std::map<juce::String, Entry>& getEntries() const noexcept { return entries; }
    bool isFadeTimerRunning() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;

    /** The clock of every fade, in ms. */
    virtual juce::int64 getCurrentTimeMs() const;

    /** One timer step (public so tests can drive it). */
    void advanceFades() { timerCallback(); }

private:
    Entry& prepareEntry (const juce::String& key, juce::Point<int> anchor, juce::Colour background,
                         juce::Colour textColour, juce::Colour border, float borderWidth);
    void finishShow (Entry& entry);
    void layoutEntry (Entry& entry) const;
    void updateOpacity (Entry& entry, juce::int64 now) const;
    juce::Font scaledFont() const;
    void timerCallback() override;

    std::map<juce::String, Entry> entries;
    juce::Font font { 14.0f };
    float uiScale = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueDisplayOverlay)
};
