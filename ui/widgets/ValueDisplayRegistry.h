#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ValueDisplayOverlay;

/** Forwards read-out requests to the value read-out overlay of the caller's editor window.
    Each editor registers its own overlay and removes only that one. A request naming an
    origin component goes to the overlay under the same top-level component (none: dropped);
    a request naming none goes to the overlay registered last. Requests while no overlay
    lives are dropped. Process-wide; message thread only. */
class ValueDisplayRegistry
{
public:
    static ValueDisplayRegistry& instance();

    /** Adds the overlay (again: makes it the last one); null does nothing. */
    void setOverlay (ValueDisplayOverlay* overlay);

    /** Clears the overlay's read-outs and forgets it; other overlays stay. */
    void removeOverlay (ValueDisplayOverlay* overlay);

    void show (const juce::String& key, const juce::String& text, juce::Point<int> anchor, juce::Colour background,
               juce::Colour textColour, juce::Colour border, float borderWidth,
               const juce::Component* origin = nullptr);
    void showValue (const juce::String& key, float value, juce::Point<int> anchor, const juce::String& format,
                    const juce::String& formatter, juce::Colour background, juce::Colour textColour,
                    juce::Colour border, float borderWidth, const juce::Component* origin = nullptr);

    /** Fades the key's read-out out wherever it is shown, over fadeOutMs. */
    void remove (const juce::String& key, double fadeOutMs = 300.0);

    /** Ends the read-outs of every overlay. */
    void clear();

    /** The overlay a request from the origin reaches, or null. */
    ValueDisplayOverlay* findOverlayFor (const juce::Component* origin);

private:
    void dropDeadOverlays();

    std::vector<juce::WeakReference<ValueDisplayOverlay>> overlays;
};
