/*
 * Clears the unit's taps before adding the default, so that repeated calls do not pile up taps.
 */
#include "persistence/DefaultVoiceLevelTap.h"

#include "params/ModulationDestinationKeys.h"

void installDefaultVoiceLevelTap (VortaneData& unit)
{
    unit.clearTaps();
    unit.addTap (ModulationTap (0.0f, 1.0f, modulationDestinationKeyFromId ("voice_level", 1), 1));
}
