#include "common/platform/UserDataFolder.h"

juce::File getUserApplicationDataFolder()
{
    // JUCE resolves this the same way its properties files do, so settings written through
    // juce::PropertiesFile land in the product folders below.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
