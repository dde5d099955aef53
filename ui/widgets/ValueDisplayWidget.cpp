/*
 * Holds the look, format and fade state of a value box and can paint it. The constructor overrides
 * the defaults with the properties the node gives. showValue and hideValue only set the direction
 * and start time of a fade; paint then works out the opacity from the clock and asks for another
 * paint while the fade runs. No timer is involved, so the fade moves on only when the widget is
 * painted.
 */
#include "ui/widgets/ValueDisplayWidget.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/BindableProperty.h"
#include "ui/widgets/ValueFormatting.h"

namespace
{
// An unbound property resolves its own text. A bound one uses the first of its binding's values,
// or transparent black if there are none.
juce::Colour readColour (PropertyResolver& resolver, const BindableProperty& property)
{
    if (! property.isBound())
        return resolver.resolveColour (property.value.toString());
    if (property.binding->values.isEmpty())
        return juce::Colours::transparentBlack;
    return resolver.resolveColour (property.binding->values.getReference (0).toString());
}

// A bound time takes its first value, as a bound colour does; no value keeps the default.
int readFadeOutMs (PropertyResolver& resolver, const BindableProperty& property, int fallback)
{
    // Negative times become 0, which paint treats as a fade that is already complete.
    if (! property.isBound())
        return juce::jmax (0, resolver.resolveInt (property.value.toString()));
    if (property.binding->values.isEmpty())
        return fallback;
    return juce::jmax (0, resolver.resolveInt (property.binding->values.getReference (0).toString()));
}
} // namespace

ValueDisplayWidget::ValueDisplayWidget (const juce::var& node, PropertyResolver& resolver,
                                        const TemplateRegistry& templates, const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context),
      font (makeApplicationFont (14.0f * getFontScale(), juce::Font::plain))
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);

    if (node.isObject())
    {
        const auto read = [&] (const char* key) { return readBindableProperty (resolver, node, key); };
        // A void value counts as not given, so the member keeps its default.
        const auto present = [&] (const BindableProperty& p) { return ! p.value.isVoid(); };

        if (const auto p = read ("format"); present (p))
            format = p.asResolvedText();
        if (const auto p = read ("formatter"); present (p))
            formatter = p.asResolvedText();
        if (const auto p = read ("follow_mouse"); present (p))
        {
            const auto word = p.asResolvedText().toLowerCase();
            // Only these three words, in any case, turn following on; other text turns it off.
            followMouse = word == "true" || word == "1" || word == "yes";
        }
        if (const auto p = read ("fade_out_ms"); present (p))
            fadeOutMs = readFadeOutMs (resolver, p, fadeOutMs);
        // Needs an array of at least two items, read as x and y; anything else keeps the default
        // offset, and further items are ignored.
        if (const auto p = read ("offset"); present (p))
            if (const auto* pair = p.value.getArray(); pair != nullptr && pair->size() >= 2)
                offset = { (int) pair->getReference (0), (int) pair->getReference (1) };
        if (const auto p = read ("background"); present (p))
            background = readColour (resolver, p);
        if (const auto p = read ("text_colour"); present (p))
            textColour = readColour (resolver, p);
        if (const auto p = read ("stroke"); present (p))
            stroke = readColour (resolver, p);
        // Unlike the colours and the fade time, a bound width does not take its first value but
        // counts as 0, so paint draws no outline.
        if (const auto p = read ("stroke_width"); present (p))
            strokeWidth = p.isBound() ? 0 : resolver.resolveInt (p.value.toString());
        if (const auto p = read ("font"); present (p))
            if (const auto name = p.asResolvedText(); name.isNotEmpty())
                font = juce::Font (name, 14.0f * getFontScale(), juce::Font::plain);
    }

    // Opacity and visibility start out in agreement, since showValue tests the first and hideValue
    // the second.
    opacity = 0.0f;
    setVisible (false);
}

ValueDisplayWidget::~ValueDisplayWidget() = default;

juce::int64 ValueDisplayWidget::getCurrentTimeMs() const { return juce::Time::currentTimeMillis(); }

void ValueDisplayWidget::setFormat (const juce::String& newFormat)
{
    format = newFormat;
    textStale = true;
    repaint();
}

void ValueDisplayWidget::showValue (float newValue)
{
    if (newValue != value)
        textStale = true;
    value = newValue;
    // Opacity alone is not enough: just after hideValue it is still 1 until the next paint, and
    // that fade-out has to be turned around.
    if (opacity >= 1.0f && ! (fadeRunning && fadingOut))
        return;
    // A read-out caught mid-fade-out fades back in from where it is, not from transparent.
    fadingOut = false;
    fadeRunning = true;
    // The start is moved back to match the current opacity: at 0.4 it lies 60 ms in the past, and
    // 60 of 150 ms gives 0.4 again.
    fadeStart = getCurrentTimeMs() - (juce::int64) (opacity * 150.0f);
    setVisible (true);
    repaint();
}

void ValueDisplayWidget::hideValue()
{
    // Nothing to do when hidden, and a fade-out under way keeps its clock.
    if (! isVisible() || (fadeRunning && fadingOut))
        return;
    fadingOut = true;
    fadeRunning = true;
    // The same back-dating for the way out: at opacity 0.4 with 300 ms, the start lies 180 ms
    // back, so progress is 0.6 and the fade goes on from 0.4.
    fadeStart = getCurrentTimeMs() - (juce::int64) ((1.0f - opacity) * (float) fadeOutMs);
    repaint();
}

void ValueDisplayWidget::paint (juce::Graphics& g)
{
    if (fadeRunning)
    {
        const auto elapsed = (double) (getCurrentTimeMs() - fadeStart);
        const auto duration = fadingOut ? (double) fadeOutMs : 150.0;
        // Capped at 1 for a late paint. A duration of 0 counts as complete, which also avoids
        // dividing by it.
        const auto progress = duration > 0.0 ? juce::jmin (1.0, elapsed / duration) : 1.0;
        opacity = (float) (fadingOut ? 1.0 - progress : progress);
        if (progress >= 1.0)
        {
            fadeRunning = false;
            if (fadingOut)
                setVisible (false);
        }
    }

    if (opacity <= 0.0f)
    {
        setVisible (false);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (background.withAlpha (opacity));
    g.fillRoundedRectangle (bounds, 4.0f);

    if (strokeWidth > 0)
    {
        // Insetting by half the width keeps the whole outline inside the bounds, where it is not
        // clipped.
        const auto half = (float) strokeWidth / 2.0f;
        g.setColour (stroke.withAlpha (opacity));
        g.drawRoundedRectangle (bounds.reduced (half), 4.0f, (float) strokeWidth);
    }

    g.setColour (textColour.withAlpha (opacity));
    g.setFont (font);
    // The text is kept between paints and formatted again only after the value or format has
    // changed, so a fade does not repeat that work for each frame.
    if (textStale)
    {
        text = formatValue (value, format, {});
        textStale = false;
    }
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);

    // Requests the next frame of the fade; once progress reaches 1 the flag is cleared and the
    // repaints stop.
    if (fadeRunning)
        repaint();
}
