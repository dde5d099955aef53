/*
 * Looks the shapes up in the owner by name on each paint, so replaced or hidden shapes are picked
 * up without telling the layer. The owner is not owned and must outlive it.
 */
#include "ui/widgets/DialVisualLayer.h"

#include "ui/widgets/Widget.h"

DialVisualLayer::DialVisualLayer (Widget& ownerToUse, juce::StringArray shapeNames)
    : owner (&ownerToUse), names (std::move (shapeNames))
{
    setInterceptsMouseClicks (false, false);
}

void DialVisualLayer::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    for (const auto& name : names)
    {
        auto* shape = owner->findShape (name);
        if (shape == nullptr || ! shape->visible)
            continue;
        shape->applyRelativeLayout (bounds);
        shape->applyGrowth (bounds);
        if (shape->opacity <= 0.0f)
            continue;
        if (shape->opacity >= 1.0f)
        {
            shape->paint (g);
            continue;
        }
        // The shape is drawn as one group and then faded, so its overlapping parts do not show
        // through each other.
        g.beginTransparencyLayer (shape->opacity);
        shape->paint (g);
        g.endTransparencyLayer();
    }
}
