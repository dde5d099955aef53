#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Where a modulation source is aimed, stored as a destination key: empty (none), the
    unchosen prompt "__select_destination__", "dest:" followed by a stable destination number
    1 to 582, or a plain (possibly legacy) id. The numbers survive id renames, so they are the
    form that is written. Every function here is pure and may run on any thread. */
namespace destinationkeys
{
constexpr int maxDestinationNumber = 582;
constexpr const char* selectDestinationKey = "__select_destination__";
} // namespace destinationkeys

/** True exactly for the prompt key of the destination menus. */
bool isSelectDestinationKey (const std::string& key);

/** The key of an id for a tap or curve output in the given mode (1 multiplies); empty when
    that id and mode have no destination number. Legacy ids are migrated first. */
std::string modulationDestinationKeyFromId (const juce::String& id, int mode);

/** The current id a key names; empty for no destination. The mode is not part of a key:
    "dest:1" and "dest:2" both name voice_level. */
juce::String parameterIdFromModulationDestinationKey (const std::string& key);

/** 0 for the empty key, -1 for the prompt and any key not starting with "dest:", else the
    number after "dest:" read like atol (saturating instead of overflowing). */
long destinationNumberFromKey (const std::string& key);

/** "dest:<n>" for n >= 1, else the empty key. */
std::string destinationKeyFromNumber (long number);

int layerDestinationBase (int layer);
int channelPanDestinationNumber (int layer, int channel, int axis);
int delaySlotFromLayer (int layer);
int layerFromDelaySlot (int slot);
int delayIndexFromLetter (juce::juce_wchar letter);
/** The caller keeps the index in 0..3. */
juce::String delayLetterFromIndex (int index);
int axisIndexFromLetter (const juce::String& letter);
juce::String axisLetterFromIndex (int index);

juce::String layerIdFromDestinationNumber (long number);
juce::String delayIdFromDestinationNumber (long number);
juce::String globalIdFromDestinationNumber (long number);

std::string layerDestinationKeyFromId (const juce::String& id, int mode);
/** Empty for any mode other than 0. */
std::string delayDestinationKeyFromId (const juce::String& id, int mode);

/** atol rules (leading blanks, optional sign, digits up to the first non-digit, 0 when there
    are none), saturating at the limits of long. */
long readLeadingInteger (const char* text) noexcept;
