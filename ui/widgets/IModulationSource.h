#pragma once

#include <juce_core/juce_core.h>

/** A live read-out of modulated parameter values, for display. Widgets hold it through a weak
    reference, which this base clears when the source is destroyed. Message thread only. */
class IModulationSource
{
public:
    virtual ~IModulationSource() { masterReference.clear(); }

    /** The current modulated value, normalised 0 to 1. */
    virtual float getModulatedValue (const juce::String& parameterId) const = 0;

    /** True when any modulation routing targets the id. */
    virtual bool hasModulation (const juce::String& parameterId) const = 0;

    juce::WeakReference<IModulationSource>::Master masterReference;
};
