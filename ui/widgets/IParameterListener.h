#pragma once

#include <juce_core/juce_core.h>

/** Hears changes of the parameters it registered for with an IParameterSource. */
class IParameterListener
{
public:
    virtual ~IParameterListener() = default;

    virtual void parameterValueChanged (const juce::String& id, float normalisedValue) = 0;

    /** The id's description (range, label, format) changed. */
    virtual void parameterInfoChanged (const juce::String& id) {}
};
