#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** A parameter's display description, for widgets that show it differently from what the
    parameter itself reports. Copied by value. */
struct ParameterInfo
{
    /** A fresh record: for dials, range 0 to 1, default 0, no texts. */
    ParameterInfo() = default;

    /** A dial description; `defaultInUnits` is stored normalised through `range`. */
    ParameterInfo (int32_t categoryToUse, juce::NormalisableRange<float> rangeToUse, float defaultInUnits,
                   juce::String label, juce::String format, juce::String formatterName)
        : category (categoryToUse),
          range (std::move (rangeToUse)),
          defaultValue (range.convertTo0to1 (defaultInUnits)),
          labelKey (std::move (label)),
          valueFormat (std::move (format)),
          formatter (std::move (formatterName))
    {
    }

    /** 0: only dials apply the record; 1: only sliders do. */
    int32_t widgetKind = 0;
    /** Chosen by the producer; no widget reads it. */
    int32_t category = 0;
    juce::NormalisableRange<float> range;
    /** Normalised 0 to 1. */
    float defaultValue = 0.0f;
    /** A "$locales." key or plain text for the widget's label. */
    juce::String labelKey;
    /** A "$locales." key or a printf-style format for the read-out; empty keeps the widget's. */
    juce::String valueFormat;
    /** A value formatter's name, applied only together with a non-empty valueFormat. */
    juce::String formatter;
};
