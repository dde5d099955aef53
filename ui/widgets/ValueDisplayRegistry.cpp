/*
 * Routes read-out requests to registered overlays, which it holds by weak reference and does not
 * own. The list is in registration order, and findOverlayFor picks the target for both show
 * methods, while remove and clear go to every overlay.
 */
#include "ui/widgets/ValueDisplayRegistry.h"

#include "ui/widgets/ValueDisplayOverlay.h"

ValueDisplayRegistry& ValueDisplayRegistry::instance()
{
    static ValueDisplayRegistry registry;
    return registry;
}

// A weak reference turns null when its overlay is deleted. The methods that walk the list call
// this first, which is why they can use its entries without a null check.
void ValueDisplayRegistry::dropDeadOverlays()
{
    overlays.erase (std::remove_if (overlays.begin(), overlays.end(), [] (const auto& o) { return o.get() == nullptr; }),
                    overlays.end());
}

void ValueDisplayRegistry::setOverlay (ValueDisplayOverlay* overlay)
{
    dropDeadOverlays();
    if (overlay == nullptr)
        return;
    // Taking out an earlier registration keeps each overlay in the list once and moves it to the
    // end, where requests without an origin look.
    overlays.erase (std::remove_if (overlays.begin(), overlays.end(), [overlay] (const auto& o) { return o.get() == overlay; }),
                    overlays.end());
    overlays.emplace_back (overlay);
}

void ValueDisplayRegistry::removeOverlay (ValueDisplayOverlay* overlay)
{
    dropDeadOverlays();
    if (overlay == nullptr)
        return;
    for (auto it = overlays.begin(); it != overlays.end(); ++it)
    {
        if (it->get() == overlay)
        {
            // Reached only for a registered overlay; an unknown one is left as it is. The return
            // must follow erase, which invalidates the iterator.
            overlay->clearAll();
            overlays.erase (it);
            return;
        }
    }
}

ValueDisplayOverlay* ValueDisplayRegistry::findOverlayFor (const juce::Component* origin)
{
    dropDeadOverlays();
    if (overlays.empty())
        return nullptr;
    if (origin == nullptr)
        return overlays.back().get();

    const auto* top = origin->getTopLevelComponent();
    // Searched from the back, so if two overlays share a top-level component the one registered
    // later wins.
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->getTopLevelComponent() == top)
            return it->get();
    return nullptr;
}

void ValueDisplayRegistry::show (const juce::String& key, const juce::String& text, juce::Point<int> anchor,
                                 juce::Colour background, juce::Colour textColour, juce::Colour border,
                                 float borderWidth, const juce::Component* origin)
{
    if (auto* overlay = findOverlayFor (origin))
        overlay->showText (key, text, anchor, background, textColour, border, borderWidth);
}

void ValueDisplayRegistry::showValue (const juce::String& key, float value, juce::Point<int> anchor,
                                      const juce::String& format, const juce::String& formatter,
                                      juce::Colour background, juce::Colour textColour, juce::Colour border,
                                      float borderWidth, const juce::Component* origin)
{
    if (auto* overlay = findOverlayFor (origin))
        overlay->showValue (key, value, anchor, format, formatter, background, textColour, border, borderWidth);
}

// A key comes without an origin here, so every overlay is asked; hide ignores keys it does not
// hold.
void ValueDisplayRegistry::remove (const juce::String& key, double fadeOutMs)
{
    dropDeadOverlays();
    for (auto& overlay : overlays)
        overlay->hide (key, fadeOutMs);
}

void ValueDisplayRegistry::clear()
{
    dropDeadOverlays();
    for (auto& overlay : overlays)
        overlay->clearAll();
}
