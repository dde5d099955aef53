/*
 * Shows a short message in a centred panel over a dimmed background, fading it in, holding it and
 * fading it out. show resets the fade, reads theme and fonts, measures the text to place the
 * panel, and starts the timer. Each tick derives the opacity from elapsed time and repaints, until
 * the last one hides the overlay and stops the timer. The first line of the message is the title
 * and the remaining lines form the body. The overlay needs its size before show is called, since
 * the panel is placed from it there.
 */
#include "ui/widgets/NotificationOverlay.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

#include <cmath>

namespace
{
constexpr int fadeInMs = 150;
constexpr int holdMs = 1500;
constexpr int fadeOutMs = 600;

float layoutWidth (const juce::String& text, const juce::Font& font, float width)
{
    juce::AttributedString s;
    s.append (text, font);
    s.setJustification (juce::Justification::centred);
    juce::TextLayout layout;
    layout.createLayout (s, width);
    return layout.getWidth();
}

float layoutHeight (const juce::String& text, const juce::Font& font, float width)
{
    juce::AttributedString s;
    s.append (text, font);
    s.setJustification (juce::Justification::centred);
    juce::TextLayout layout;
    layout.createLayout (s, width);
    return layout.getHeight();
}
} // namespace

NotificationTextSize measureNotificationText (const juce::StringArray& lines, const juce::Font& titleFont,
                                              const juce::Font& bodyFont, int maxWidth)
{
    NotificationTextSize size;
    if (lines.isEmpty())
        return size;

    // The 10000 limit is wide enough that ordinary text is measured without wrapping.
    size.width = (int) std::ceil (layoutWidth (lines[0], titleFont, 10000.0f));

    if (lines.size() > 1)
    {
        juce::StringArray rest (lines);
        rest.remove (0);
        const auto body = rest.joinIntoString ("\n");
        size.width = juce::jmax (size.width, (int) std::ceil (layoutWidth (body, bodyFont, 10000.0f)));
        // The height is measured at the width the body will have inside the panel: with maxWidth
        // 400 and a body 500 wide, it wraps at 360. The 40 is the side padding, 20 on each side.
        size.bodyHeight = (int) std::ceil (layoutHeight (body, bodyFont, (float) juce::jmin (maxWidth - 40, size.width)));
    }

    return size;
}

juce::StringArray splitNotificationLines (const juce::String& text)
{
    juce::StringArray result;
    result.addLines (text);
    return result;
}

NotificationOverlay::NotificationOverlay (ResourceManager* resourceManager) : resources (resourceManager)
{
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setVisible (false);
}

NotificationOverlay::~NotificationOverlay() { stopTimer(); }

juce::int64 NotificationOverlay::getCurrentTimeMs() const { return juce::Time::currentTimeMillis(); }

void NotificationOverlay::show (const juce::String& text)
{
    // Stored first because applyTheme splits it into lines. A call during a running fade starts
    // again from transparent.
    message = text;
    active = true;
    fadingOut = false;
    alpha = 0.0f;
    // Zero means that full opacity has not been reached yet.
    fullyShownAt = 0;
    phaseStart = getCurrentTimeMs();

    // Must come before layoutPanel, which measures with the fonts and lines set here.
    applyTheme();

    if (! lines.isEmpty())
        layoutPanel();

    setVisible (true);
    startTimer (16);
    repaint();
}

void NotificationOverlay::applyTheme()
{
    if (resources == nullptr)
        return;

    auto* resolver = resources->getPropertyResolver();
    if (resolver == nullptr)
        return;

    background = resolver->resolveColour ("$semantics.dialog.panel.background");
    border = resolver->resolveColour ("$semantics.dialog.panel.border");
    textColour = resolver->resolveColour ("$semantics.dialog.panel.text");
    secondaryColour = resolver->resolveColour ("$semantics.text.secondary");

    auto size = resolver->resolveFloat ("$semantics.typography.body.size");
    // A missing or non-positive size falls back to 14. With a font scale of 1.5 the body becomes
    // 21 and the title 23, as the extra 2 is not scaled.
    if (size <= 0.0f)
        size = 14.0f;
    size *= getFontScale();

    titleFont = makeApplicationFont (size + 2.0f, juce::Font::bold);
    bodyFont = makeApplicationFont (size, juce::Font::plain);
    lines = splitNotificationLines (message);
}

void NotificationOverlay::layoutPanel()
{
    const int maxWidth = (int) ((float) getWidth() * 0.8f);
    const auto text = measureNotificationText (lines, titleFont, bodyFont, maxWidth);

    const int width = juce::jmin (maxWidth, text.width + 40);
    // The 40 is the padding above and below, and a body adds the gap of 8 that paint leaves under
    // the title. These numbers must match those in paint, or the text is cut or off centre.
    const int height = (int) (titleFont.getHeight() + 4.0f) + text.bodyHeight + (lines.size() > 1 ? 48 : 40);
    panel = { (getWidth() - width) / 2, (getHeight() - height) / 2, width, height };
}

void NotificationOverlay::timerCallback()
{
    if (! active)
        return;

    const auto now = getCurrentTimeMs();
    const auto elapsed = (float) (now - phaseStart);

    if (! fadingOut)
    {
        // Reaches 0.5 after 75 ms and stays at 1 from 150 ms on.
        alpha = juce::jmin (elapsed / (float) fadeInMs, 1.0f);

        if (alpha >= 1.0f && fullyShownAt == 0)
            fullyShownAt = now;

        if (fullyShownAt != 0 && now - fullyShownAt >= holdMs)
        {
            fadingOut = true;
            // Restarting the phase makes the fade-out count from zero; 300 ms into it the opacity
            // is 0.5.
            phaseStart = now;
        }
    }
    else
    {
        const auto t = juce::jmin (elapsed / (float) fadeOutMs, 1.0f);
        alpha = 1.0f - t;

        if (t >= 1.0f)
        {
            active = false;
            setVisible (false);
            stopTimer();
        }
    }

    repaint();
}

// While active, the overlay takes clicks over its whole area, not just the panel. Afterwards they
// pass to what lies beneath.
bool NotificationOverlay::hitTest (int, int) { return active; }

void NotificationOverlay::paint (juce::Graphics& g)
{
    if (! active || alpha <= 0.0f || lines.isEmpty())
        return;

    const auto p = panel.toFloat();

    // The dimming follows the fade and reaches at most 30 percent black.
    g.fillAll (juce::Colours::black.withAlpha (alpha * 0.3f));

    g.setColour (background.withAlpha (alpha));
    g.fillRoundedRectangle (p, 8.0f);
    g.setColour (border.withAlpha (alpha));
    g.drawRoundedRectangle (p, 8.0f, 1.0f);

    // Clamped so that a panel smaller than its padding gives empty areas, not negative ones.
    const auto innerWidth = juce::jmax (0.0f, p.getWidth() - 40.0f);
    const auto innerHeight = juce::jmax (0.0f, p.getHeight() - 40.0f);
    const auto titleHeight = juce::jmin (innerHeight, titleFont.getHeight() + 4.0f);

    g.setColour (textColour.withAlpha (alpha));
    g.setFont (titleFont);
    g.drawText (lines[0], juce::Rectangle<float> (p.getX() + 20.0f, p.getY() + 20.0f, innerWidth, titleHeight),
                juce::Justification::centred, true);

    if (lines.size() > 1)
    {
        const auto rest = innerHeight - titleHeight;
        // The title takes its height first. If only 5 remain, the gap uses them and the body gets
        // no height.
        const auto gap = juce::jmin (rest, 8.0f);
        juce::StringArray body (lines);
        body.remove (0);

        g.setColour (secondaryColour.withAlpha (alpha));
        g.setFont (bodyFont);
        // Allows four rows per body line for wrapping, and the scale of 1 keeps the text from
        // being squeezed horizontally.
        g.drawFittedText (body.joinIntoString ("\n"),
                          juce::Rectangle<float> (p.getX() + 20.0f, p.getY() + 20.0f + titleHeight + gap, innerWidth,
                                                  rest - gap)
                              .toNearestInt(),
                          juce::Justification::centredTop, juce::jmax (1, body.size() * 4), 1.0f);
    }
}
