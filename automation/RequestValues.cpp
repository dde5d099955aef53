#include "automation/RequestValues.h"

namespace requestvalues
{
int readInt (const juce::var& request, const juce::Identifier& key)
{
    return static_cast<int> (request[key]);
}

double readNumber (const juce::var& request, const juce::Identifier& key)
{
    return static_cast<double> (request[key]);
}

bool readFlag (const juce::var& request, const juce::Identifier& key)
{
    return static_cast<bool> (request[key]);
}

juce::String readText (const juce::var& request, const juce::Identifier& key)
{
    return request[key].toString();
}

bool hasKey (const juce::var& request, const juce::Identifier& key)
{
    const auto* object = request.getDynamicObject();
    return object != nullptr && object->hasProperty (key);
}
}
