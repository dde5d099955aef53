/*
 * Keeps a map of keyed read-outs and draws them with time-based fades. Both show methods fill an
 * entry through prepareEntry, then finishShow lays it out and starts the timer. Opacity is worked
 * out from the entry's start time and the clock, by timer ticks and by paint alike, so a late
 * frame does not slow a fade. Entries leave the map in timerCallback once faded out, or in
 * clearAll.
 */
#include "ui/widgets/ValueDisplayOverlay.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/widgets/ValueFormatting.h"

namespace
{
constexpr double displayFadeInMs = 150.0;
} // namespace

ValueDisplayOverlay::ValueDisplayOverlay()
{
    // The layer lets clicks through to the components beneath it.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

ValueDisplayOverlay::~ValueDisplayOverlay() = default;

juce::int64 ValueDisplayOverlay::getCurrentTimeMs() const { return juce::Time::currentTimeMillis(); }

ValueDisplayOverlay::Entry& ValueDisplayOverlay::prepareEntry (const juce::String& key, juce::Point<int> anchor,
                                                               juce::Colour background, juce::Colour textColour,
                                                               juce::Colour border, float borderWidth)
{
    // A known key reuses its entry with its alpha and start time, which finishShow needs to decide
    // whether to fade in.
    auto& entry = entries[key];
    auto* top = getTopLevelComponent();
    // Entry anchors are stored in this layer's own coordinates. When the layer is itself the
    // top-level component the two systems are the same.
    entry.anchor = (top != nullptr && top != this) ? getLocalPoint (top, anchor) : anchor;
    entry.background = background;
    entry.textColour = textColour;
    entry.border = border;
    entry.borderWidth = borderWidth;
    return entry;
}

void ValueDisplayOverlay::finishShow (Entry& entry)
{
    entry.visible = true;
    entry.fadingOut = false;
    // Anything below full opacity fades in from transparent. A settled read-out keeps its alpha
    // and clock, so a stream of new values does not make it flash.
    if (entry.alpha < 1.0f)
    {
        entry.alpha = 0.0f;
        entry.startTime = getCurrentTimeMs();
    }
    layoutEntry (entry);
    startTimer (16);
    repaint();
}

void ValueDisplayOverlay::showText (const juce::String& key, const juce::String& text, juce::Point<int> anchor,
                                    juce::Colour background, juce::Colour textColour, juce::Colour border,
                                    float borderWidth)
{
    auto& entry = prepareEntry (key, anchor, background, textColour, border, borderWidth);
    entry.value = 0.0f;
    entry.format = {};
    entry.text = text;
    finishShow (entry);
}

void ValueDisplayOverlay::showValue (const juce::String& key, float value, juce::Point<int> anchor,
                                     const juce::String& format, const juce::String& formatter,
                                     juce::Colour background, juce::Colour textColour, juce::Colour border,
                                     float borderWidth)
{
    auto& entry = prepareEntry (key, anchor, background, textColour, border, borderWidth);
    entry.value = value;
    entry.format = format;
    entry.formatter = formatter;
    // Formatted once here; paint and layoutEntry use only the finished text.
    entry.text = formatValue (value, format, formatter);
    finishShow (entry);
}

void ValueDisplayOverlay::hide (const juce::String& key, double fadeOutMs)
{
    const auto it = entries.find (key);
    if (it == entries.end())
        return;
    it->second.fadeOutMs = fadeOutMs;
    it->second.fadingOut = true;
    // No timer start is needed: the timer runs as long as the map holds an entry.
    it->second.startTime = getCurrentTimeMs();
    repaint();
}

void ValueDisplayOverlay::clearAll()
{
    entries.clear();
    repaint();
}

void ValueDisplayOverlay::setUiScale (float scale)
{
    uiScale = scale > 0.0f ? scale : 1.0f;
    // Stored bounds depend on the font size and padding, so they are measured again at the new
    // scale.
    for (auto& entry : entries)
        layoutEntry (entry.second);
    repaint();
}

juce::Font ValueDisplayOverlay::scaledFont() const { return font.withHeight (getFontScale() * 14.0f * uiScale); }

// Sizes the box from the text plus padding. At scale 1, text measuring 30 by 14 gives 54 by 22,
// and an anchor at (100, 50) puts its corner at (73, 39).
void ValueDisplayOverlay::layoutEntry (Entry& entry) const
{
    const auto f = scaledFont();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, entry.text, 0.0f, 0.0f);
    const auto tw = (int) std::ceil (glyphs.getBoundingBox (0, -1, false).getWidth());
    const auto th = (int) std::ceil (f.getHeight());

    const auto padX = juce::roundToInt (12.0f * uiScale);
    const auto padY = juce::roundToInt (4.0f * uiScale);
    const auto w = tw + 2 * padX;
    const auto h = th + 2 * padY;

    auto x = entry.anchor.x - w / 2;
    auto y = entry.anchor.y - h / 2;
    // With an anchor x of 10, that 54 wide box would start at -17 and is moved to 0. A box that
    // does not fit has no valid range for jlimit, so it stays centred on its anchor.
    if (w < getWidth())
        x = juce::jlimit (0, getWidth() - w, x);
    if (h < getHeight())
        y = juce::jlimit (0, getHeight() - h, y);
    entry.bounds = { x, y, w, h };
}

void ValueDisplayOverlay::updateOpacity (Entry& entry, juce::int64 now) const
{
    const auto elapsed = (double) (now - entry.startTime);
    if (! entry.fadingOut)
    {
        // Linear in time: 75 ms after the start alpha is 0.5.
        entry.alpha = (float) juce::jlimit (0.0, 1.0, elapsed / displayFadeInMs);
        return;
    }
    const auto t = entry.fadeOutMs > 0.0 ? juce::jlimit (0.0, 1.0, elapsed / entry.fadeOutMs) : 1.0;
    entry.alpha = (float) (1.0 - t);
    // Only a finished fade-out clears visible. An entry just starting its fade-in also has alpha
    // 0, and this flag is what keeps timerCallback from erasing it.
    if (t >= 1.0)
        entry.visible = false;
}

void ValueDisplayOverlay::timerCallback()
{
    const auto now = getCurrentTimeMs();
    bool anyShown = false;
    for (auto it = entries.begin(); it != entries.end();)
    {
        updateOpacity (it->second, now);
        if (! it->second.visible && it->second.alpha <= 0.0f)
        {
            // erase returns the next entry, so the loop must not advance again.
            it = entries.erase (it);
            continue;
        }
        anyShown = true;
        ++it;
    }

    if (anyShown)
        repaint();
    else
        stopTimer();
}

void ValueDisplayOverlay::paint (juce::Graphics& g)
{
    const auto now = getCurrentTimeMs();
    const auto f = scaledFont();

    for (auto& item : entries)
    {
        auto& entry = item.second;
        if (! entry.visible && entry.alpha <= 0.0f)
            continue;
        updateOpacity (entry, now);
        if (entry.alpha <= 0.0f)
            continue;

        const auto box = entry.bounds.toFloat();
        g.setColour (entry.background.withAlpha (entry.alpha));
        g.fillRoundedRectangle (box, 4.0f);

        const auto bw = entry.borderWidth;
        if (bw > 0.0f)
        {
            g.setColour (entry.border.withAlpha (entry.alpha));
            // The outline is inset by half its width to stay within the box: a width of 2 on a 54
            // by 22 box draws a 52 by 20 rectangle. The max stops a thick border from giving a
            // negative size.
            g.drawRoundedRectangle (box.getX() + bw / 2.0f, box.getY() + bw / 2.0f, std::max (0.0f, box.getWidth() - bw),
                                    std::max (0.0f, box.getHeight() - bw), 4.0f, bw);
        }

        g.setColour (entry.textColour.withAlpha (entry.alpha));
        g.setFont (f);
        g.drawText (entry.text, entry.bounds, juce::Justification::centred, true);
    }
}
