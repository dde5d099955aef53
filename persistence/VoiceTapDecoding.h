#pragma once

#include "persistence/VortaneDefinitions.h"
#include "params/ModulationTapTable.h"

#include <string>

/** Files tap t of unit u under every modulation index its destination key names for a
    voice: a voice destination spreads over the eight layers, a "dest:" number is decoded by
    its block and slot, any other key is read as a parameter id. Entries beyond the table's
    capacity are dropped. */
void addVoiceTap (ModulationTapTable& table, const std::string& destination, int unit, int tap);

/** The modulation index an id names by the rules of parameterIndexFromId, except that the
    master panner's x, y and z are not voice destinations; -1 when none. */
int voiceParameterIndexFromId (const std::string& destination);

/** The modulation index of a layer's or a delay's own pan position (32..55, 460..471) that a
    "dest:" key names, else -1. These positions have no parameter id. */
int sourcePanIndexFromDestinationKey (const std::string& key);

/** Resets the table and files every tap of the nine units with addVoiceTap, in unit and tap
    order. */
void buildVoiceTapTable (ModulationTapTable& table, const VortaneDefinitions& units);
