// The Editor tab's modulated-value read-outs.

#include "ui/surround/SharedSurroundModulationDisplays.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/widgets/BoxLayoutWidget.h"

void SharedSurroundTabComponent::bindModulationDisplays()
{
    // The binder makes its modulation source on first use; dials of the left panel ask it for
    // the concrete id their adapter resolves.
    if (modulationDisplays != nullptr && rootBox != nullptr)
        modulationDisplays->binder.bindTree (rootBox.get());
}

void SharedSurroundTabComponent::unbindModulationDisplays()
{
    if (modulationDisplays != nullptr)
        modulationDisplays->binder.unbindAll();
}

bool SharedSurroundTabComponent::isModulationDisplayBound (const juce::Component* widget) const
{
    return modulationDisplays != nullptr && widget != nullptr && modulationDisplays->binder.isBound (widget);
}
