#pragma once

#include "ui/widgets/ParameterInfo.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class IParameterListener;

/** Widgets' view of parameters: addressed by string id, values normalised 0 to 1 unless said
    otherwise. Message thread only, apart from what an implementation states. */
class IParameterSource
{
public:
    virtual ~IParameterSource() = default;

    /** Expires when the source is destroyed. */
    virtual std::weak_ptr<int> getLifetimeToken() const = 0;

    virtual float getValue (const juce::String& id) const = 0;

    /** Sets the value and tells the host. */
    virtual void setValue (const juce::String& id, float normalisedValue) = 0;

    virtual void beginGesture (const juce::String& id) = 0;
    virtual void endGesture (const juce::String& id) = 0;

    /** The parameter's display text for a plain (not normalised) value. */
    virtual juce::String getTextForValue (const juce::String& id, float plainValue) const = 0;

    virtual bool hasParameter (const juce::String& id) const = 0;
    virtual juce::NormalisableRange<float> getRange (const juce::String& id) const = 0;
    virtual std::optional<ParameterInfo> getParameterInfo (const juce::String& id) const = 0;

    /** The concrete id behind a generic one; adapters map, plain sources return the id. */
    virtual juce::String resolveParameterId (const juce::String& id) const { return id; }

    virtual void addListener (const juce::String& id, IParameterListener* listener) = 0;
    virtual void removeListener (const juce::String& id, IParameterListener* listener) = 0;
};
