// The Editor tab's modulated-value read-outs.

#include "ui/surround/SharedSurroundModulationDisplays.h"
#include "ui/surround/SharedSurroundTabComponent.h"

void SharedSurroundTabComponent::bindModulationDisplays() {}

void SharedSurroundTabComponent::unbindModulationDisplays() {}
