/*
 * Turns theme roles into stored colours and sizes, then paints tab buttons from them. applyTheme
 * fills the fields, and the width and drawing methods read them through one shared font helper, so
 * measured and painted text agree. Colours are stored untinted and pass through the tint only
 * while painting, so a changed tint needs a repaint but no new theme load.
 */
#include "ui/resources/ThemeAwareTabBarLookAndFeel.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"

namespace
{
    // Roles that may be left out of a theme keep the previous colour rather than magenta.
    void applyOptionalColour (PropertyResolver& resolver, const char* role, juce::Colour& target)
    {
        // Failure is recognised by its colour value, so a theme that really uses that colour for
        // an optional role is treated as not setting it.
        const auto colour = resolver.resolveColour (role);
        if (colour.getARGB() != PropertyResolver::failureColour)
            target = colour;
    }

    bool isDisabledInTree (const juce::Component& component)
    {
        // One disabled ancestor is enough, so disabling a whole panel also greys its tabs.
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isEnabled())
                return true;
        return false;
    }
} // namespace

// Required roles take whatever the resolver returns, including its failure colour, so a gap in the
// theme shows on screen.
void ThemeAwareTabBarLookAndFeel::applyTheme (PropertyResolver& resolver)
{
    activeBackground = resolver.resolveColour ("$semantics.tab.active.background");
    activeText = resolver.resolveColour ("$semantics.tab.active.text");
    applyOptionalColour (resolver, "$semantics.tab.active.border", activeBorder);
    activeShadowLight = resolver.resolveColour ("$semantics.tab.active.shadow_light");
    activeShadowDark = resolver.resolveColour ("$semantics.tab.active.shadow_dark");
    inactiveBackground = resolver.resolveColour ("$semantics.tab.inactive.background");
    inactiveText = resolver.resolveColour ("$semantics.tab.inactive.text");
    applyOptionalColour (resolver, "$semantics.tab.inactive.border", inactiveBorder);
    inactiveShadowInset = resolver.resolveColour ("$semantics.tab.inactive.shadow_inset");
    hoverGlow = resolver.resolveColour ("$semantics.tab.hover.glow");
    hoverText = resolver.resolveColour ("$semantics.tab.hover.text");
    disabledBackground = resolver.resolveColour ("$semantics.control.disabled");
    disabledText = resolver.resolveColour ("$semantics.text.disabled");
    applyOptionalColour (resolver, "$semantics.tab.divider", divider);

    // A text that still starts with '$' counts as unresolved and gives 0; for a border width this
    // means that no border is drawn.
    const auto numberOf = [&] (const char* role)
    {
        const auto text = resolver.resolve (role);
        return text.startsWithChar ('$') ? 0.0f : text.getFloatValue();
    };
    activeBorderWidth = numberOf ("$semantics.tab.active.border_width");
    inactiveBorderWidth = numberOf ("$semantics.tab.inactive.border_width");
    // The font scale is multiplied in here: a scale of 1.25 and a size of 16 store 20. A later
    // change of scale has no effect until applyTheme runs again.
    tabFontSize = getFontScale() * numberOf ("$semantics.typography.tab.font_size");
    // Only the exact text "bold" selects the bold face; any other weight is drawn plain.
    tabFontBold = resolver.resolve ("$semantics.typography.default_weight") == "bold";
}

juce::Font ThemeAwareTabBarLookAndFeel::getTabFont() const
{
    return makeApplicationFont (tabFontSize, tabFontBold ? juce::Font::bold : juce::Font::plain);
}

int ThemeAwareTabBarLookAndFeel::getTabButtonOverlap (int)
{
    // A negative overlap moves neighbouring tabs one pixel apart instead of laying them over each
    // other.
    return -1;
}

int ThemeAwareTabBarLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getTabFont(), button.getButtonText(), 0.0f, 0.0f);
    // Rounded up before the 30 pixels of padding are added, so the text is not cut by a fraction.
    // A text 62.3 wide gives 63 + 30 = 93, while one 41 wide gives 71 and is raised to the minimum
    // of 80.
    const auto width = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 30;
    return juce::jmax (80, width);
}

// Picks the colours for one state first, then paints from back to front: shadows, background,
// border, text. Disabled wins over front, and front wins over hover.
void ThemeAwareTabBarLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                                 bool isMouseDown)
{
    const auto enabled = ! isDisabledInTree (button);
    const auto front = button.getToggleState();

    // The disabled state sets no border, so the zero width below keeps its outline from being
    // drawn.
    juce::Colour background, text, border;
    float borderWidth = 0.0f;

    if (! enabled)
    {
        background = disabledBackground;
        text = disabledText;
    }
    else if (front)
    {
        background = activeBackground;
        text = activeText;
        border = activeBorder;
        borderWidth = activeBorderWidth;
    }
    else
    {
        border = inactiveBorder;
        borderWidth = inactiveBorderWidth;
        background = inactiveBackground;
        text = inactiveText;

        if (isMouseOver || isMouseDown)
        {
            text = hoverText;
            // An opaque glow replaces the background, a partly transparent one is mixed half and
            // half with it, and alpha 0 leaves it unchanged. The default glow has alpha 0x17, or
            // 23, and so takes the mixed path.
            const auto alpha = hoverGlow.getAlpha();
            if (alpha == 255)
                background = hoverGlow;
            else if (alpha > 0)
                background = inactiveBackground.interpolatedWith (hoverGlow, 0.5f);
        }
    }

    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());

    // The shadows are the tab's full rectangle moved by one pixel, so they must come before the
    // background; painted after it they would cover the tab's face.
    if (enabled)
    {
        if (front)
        {
            g.setColour (tinted (activeShadowLight));
            g.fillRect (area.translated (-1.0f, -1.0f));
            g.setColour (tinted (activeShadowDark));
            g.fillRect (area.translated (1.0f, 1.0f));
        }
        else
        {
            g.setColour (tinted (inactiveShadowInset));
            g.fillRect (area.translated (0.0f, 1.0f));
        }
    }

    g.setColour (tinted (background));
    g.fillRect (area);

    if (borderWidth > 0.0f && ! border.isTransparent())
    {
        // Left open at the bottom, so no line separates the tab from what lies below. The stroke
        // is centred on the edge: a width of 2 puts one pixel inside the tab.
        juce::Path edges;
        edges.startNewSubPath (area.getBottomLeft());
        edges.lineTo (area.getTopLeft());
        edges.lineTo (area.getTopRight());
        edges.lineTo (area.getBottomRight());
        g.setColour (tinted (border));
        g.strokePath (edges, juce::PathStrokeType (borderWidth));
    }

    g.setColour (tinted (text));
    g.setFont (getTabFont());
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (0, 0, juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight())),
                juce::Justification::centred, true);
}

void ThemeAwareTabBarLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g,
                                                                int width, int height)
{
    if (divider.isTransparent())
        return;

    // Uses the farthest right edge rather than the last index, so the result does not depend on
    // tab order. Without tabs it stays 0 and the divider spans the full width.
    int rightEdge = 0;
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (auto* tab = bar.getTabButton (i))
            rightEdge = juce::jmax (rightEdge, tab->getRight());

    if (rightEdge < width)
    {
        g.setColour (tinted (divider));
        // The half pixel centres the line on the bottom row: at height 30 it runs at 29.5 and
        // covers 29 to 30.
        g.drawLine ((float) rightEdge, (float) height - 0.5f, (float) width, (float) height - 0.5f, 1.0f);
    }
}

juce::Colour ThemeAwareTabBarLookAndFeel::tinted (juce::Colour colour) const
{
    return tintState != nullptr ? tintColour (colour, juce::Colour (tintState->colour), tintState->amount) : colour;
}
