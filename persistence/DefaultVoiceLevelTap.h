#pragma once

#include "persistence/VortaneData.h"

/** Replaces the unit's taps by its one default tap: angle 0, full depth, multiplying the voice
    level. On unit 0 this makes the unit every voice's amplitude envelope. */
void installDefaultVoiceLevelTap (VortaneData& unit);
