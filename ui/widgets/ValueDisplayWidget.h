#pragma once

#include "ui/widgets/Widget.h"

/** The "value_display" widget: the style and format record of its parent control's value
    read-out, which the read-out overlay draws. Built hidden at opacity 0. */
class ValueDisplayWidget : public Widget
{
public:
    ValueDisplayWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                        const WidgetCreationContext& context);
    ~ValueDisplayWidget() override;

    void paint (juce::Graphics& g) override;

    /** Replaces the format; the text is rebuilt at the next paint. */
    void setFormat (const juce::String& newFormat);

    /** Sets the value and fades the box in over 150 ms (unless it is fully shown). */
    void showValue (float newValue);

    /** Fades the box out over the fade-out time, then hides it. */
    void hideValue();

    /** The fade clock, in ms. */
    virtual juce::int64 getCurrentTimeMs() const;

    float value = 0.0f;
    juce::String format { "%.2f" };
    juce::String formatter;
    juce::Point<int> offset { 0, -20 };
    bool followMouse = false;
    int fadeOutMs = 300;
    float opacity = 0.0f;
    bool fadeRunning = false;
    juce::int64 fadeStart = 0;
    bool fadingOut = false;
    juce::Colour background { juce::Colour::fromRGBA (0, 0, 0, 191) };
    juce::Colour textColour { juce::Colours::white };
    juce::Colour stroke { juce::Colours::transparentBlack };
    int strokeWidth = 0;
    juce::Font font;
    juce::String text;
    bool textStale = true;
};
