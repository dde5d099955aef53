/*
 * Sends made-up mouse input to the Vortane editor and probes the picture it paints. A test picks a
 * pixel with polar(), passes it to click(), doubleClick() or drag(), which call the editor's mouse
 * handlers directly, then takes a snapshot with render() and searches it with colourNear(). No
 * message loop is involved, so the handlers have run by the time a helper returns.
 */
#pragma once

#include "ui/vortane/VortaneEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vortanetest
{
/** A mouse event on the editor as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    // One time and one position serve for both the event and its mouse-down, so even an event sent
    // by drag() reports no offset from where the button went down.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, position, now, clicks, false);
}

/** The pixel of the editor's disc at a radius (1 = disc edge) and angle (clockwise from up). */
inline juce::Point<float> polar (const VortaneEditorComponent& editor, float radius, float angle)
{
    const auto disc = editor.getDiscSquare();
    const auto r = disc.getWidth() / 2.0f;
    // Component y grows downwards, hence the minus: angle 0 is straight up, and radius 0.5 at pi/2
    // lies half a disc radius right of the centre.
    return { disc.getCentreX() + radius * r * std::sin (angle), disc.getCentreY() - radius * r * std::cos (angle) };
}

inline void click (VortaneEditorComponent& editor, juce::Point<float> p,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    editor.mouseDown (mouseAt (editor, p, mods));
    editor.mouseUp (mouseAt (editor, p, mods));
}

inline void doubleClick (VortaneEditorComponent& editor, juce::Point<float> p)
{
    editor.mouseDoubleClick (mouseAt (editor, p, juce::ModifierKeys::leftButtonModifier, 2));
}

inline void drag (VortaneEditorComponent& editor, juce::Point<float> from, juce::Point<float> to,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int steps = 8)
{
    editor.mouseDown (mouseAt (editor, from, mods));
    // Runs from 1 so that the last move lands on the target: 0 to 80 in 8 steps moves to 10, 20
    // and so on up to 80, where the button is then released.
    for (int i = 1; i <= steps; ++i)
        editor.mouseDrag (mouseAt (editor, from + (to - from) * ((float) i / (float) steps), mods));
    editor.mouseUp (mouseAt (editor, to, mods));
}

/** A distinct colour per member, so that a probe can tell which one painted a pixel. */
inline VortaneColourScheme probeScheme()
{
    auto s = makeDefaultVortaneColourScheme();
    // The closest two probe colours are this and the disc fill, 3 * 48 = 144 apart, well beyond
    // colourNear()'s default tolerance of 40.
    s.background = juce::Colour (0xff000000);
    s.discFill = juce::Colour (0xff303030);
    s.pathAttack = juce::Colour (0xff00ff00);
    s.pathAttackPoint = juce::Colour (0xff00ffff);
    s.pathRelease = juce::Colour (0xff0000ff);
    s.pathReleaseDimmed = juce::Colour (0xffff0000);
    s.pathReleasePoint = juce::Colour (0xffff00ff);
    s.pathReleasePointDimmed = juce::Colour (0xff800080);
    return s;
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is left out; the sum runs from 0 for equal colours to 765 for black against white.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Whether some pixel within the radius of the point is within the tolerance of the colour. */
inline bool colourNear (const juce::Image& image, juce::Point<float> p, juce::Colour colour, int radius = 2,
                        int tolerance = 40)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            // The searched area is a square, 5 by 5 pixels by default, and pixels off the image
            // are skipped.
            const auto x = juce::roundToInt (p.x) + dx, y = juce::roundToInt (p.y) + dy;
            if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight()
                && colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
        }
    return false;
}
} // namespace vortanetest
