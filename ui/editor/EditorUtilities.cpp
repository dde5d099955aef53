/*
 * Collects the drawing, sizing and lookup helpers that the editor's overlay dialogs and menus
 * share. A dialog first turns its host's width into a DialogMetrics, then passes that to
 * computeDialogPanelBounds, so the panel and the parts inside it follow one scale. The functions
 * keep no state between calls; the font helpers also read the global font scale.
 */
#include "ui/editor/EditorUtilities.h"

#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/resources/ApplicationFonts.h"

#include <cmath>

juce::Font ZoomTextButton::getButtonFont() const
{
    return makeApplicationFont (getFontScale() * baseFontHeight * zoom, juce::Font::plain);
}

void ZoomTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    lf.drawButtonBackground (g, *this, background, highlighted, down);

    // The stock text drawing, with our font instead of the look-and-feel's.
    const auto font = getButtonFont();
    g.setFont (font);
    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId)
                     .withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    // The indent takes at most 4 pixels above and below, and less on buttons under about 13 pixels
    // high.
    const int yIndent = juce::jmin (4, proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (getHeight(), getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to a neighbour gets a smaller indent. For a button 80 by 30, cornerSize is 15,
    // which gives 2 + 7 = 9 on a free side and 2 + 3 = 5 on a joined one, unless fontHeight is
    // smaller.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));
    const int textWidth = getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (getButtonText(), leftIndent, yIndent, textWidth, getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

namespace
{
int scaled (int base, float scale)
{
    // Ties go to the even neighbour, as the default floating-point rounding mode does.
    return (int) std::nearbyint ((double) base * (double) scale);
}
} // namespace

DialogMetrics makeDialogMetrics (int hostWidth)
{
    DialogMetrics m;
    // The floor takes over below a width of 678: a host 600 wide would give 0.354 but gets 0.4, so
    // the inset becomes 9.6, rounded to 10.
    m.scale = juce::jmax ((float) hostWidth / 1695.0f, 0.4f);
    m.inset = scaled (24, m.scale);
    m.gap = scaled (8, m.scale);
    m.titleHeight = scaled (40, m.scale);
    m.largeSpacing = scaled (52, m.scale);
    m.buttonHeight = scaled (42, m.scale);
    m.buttonWidth = scaled (120, m.scale);
    m.margin = scaled (24, m.scale);
    m.minimumWidth = scaled (380, m.scale);
    m.minimumHeight = scaled (200, m.scale);
    m.smallGap = scaled (8, m.scale);
    return m;
}

juce::Rectangle<int> computeDialogPanelBounds (juce::Rectangle<int> area, int preferredWidth, int preferredHeight,
                                               const DialogMetrics& m)
{
    const int w = juce::roundToInt ((float) preferredWidth * m.scale);
    const int h = juce::roundToInt ((float) preferredHeight * m.scale);

    // With no area to fit into, the scaled preferred size is returned at the origin, without the
    // minimums.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return { 0, 0, w, h };

    // The margin is dropped on both axes when either is too small for it, which keeps the area
    // from collapsing to nothing.
    if (area.getWidth() - 2 * m.margin > 0 && area.getHeight() - 2 * m.margin > 0)
        area = area.reduced (m.margin);

    // The area has the last word over the minimum. At scale 1, a preferred 300 by 150 in a host of
    // 1695 by 1000 grows to 380 by 200, and centring in the reduced area puts it at 657, 400.
    const int pw = juce::jmin (area.getWidth(), juce::jmax (w, m.minimumWidth));
    const int ph = juce::jmin (area.getHeight(), juce::jmax (h, m.minimumHeight));

    return { area.getX() + (area.getWidth() - pw) / 2, area.getY() + (area.getHeight() - ph) / 2, pw, ph };
}

CorvaneAudioProcessorEditor* findEditorAncestor (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    for (auto* c = component->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<CorvaneAudioProcessorEditor*> (c))
            return editor;

    return nullptr;
}

juce::PopupMenu::Options makePopupMenuOptionsAt (juce::Component* target, juce::Rectangle<int> screenArea)
{
    // The item height follows the font scale so that enlarged text still fits its row.
    return juce::PopupMenu::Options()
        .withTargetComponent (target)
        .withTargetScreenArea (screenArea)
        .withStandardItemHeight (juce::roundToInt (28.0f * getFontScale()));
}

juce::String midiControllerSourceName (int type)
{
    switch (type)
    {
        case 0: return "None";
        case 1: return "Modwheel";
        case 2: return "Velocity (Note On)";
        case 3: return "Channel Aftertouch";
        case 4: return "Poly Aftertouch";
        case 5: return "Pitchbend";
        case 6: return "Velocity (Note Off)";
        case 7: return "Note";
        default: break;
    }

    // Controllers are stored with an offset of 100: type 174 reads "CC 74", and the range covers
    // controllers 0 to 127.
    if (type >= 100 && type <= 227)
        return "CC " + juce::String (type - 100);

    return "Unknown";
}
