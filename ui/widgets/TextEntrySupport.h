#pragma once

#include "ui/widgets/IParameterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the two text widgets share: key classes, colour fallbacks and the parameter write. */
namespace textentry
{
/** Code 32 and above except 127. */
inline bool isPrintable (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    return c >= 32 && c != 127;
}

inline juce::Colour placeholderColour (juce::Colour placeholder, juce::Colour text)
{
    return placeholder.getAlpha() == 0 ? text.withAlpha (0.5f) : placeholder;
}

/** The text's leading number in the parameter's range, written as one gesture. */
inline void writeNumber (IParameterSource& source, const juce::String& id, const juce::String& text)
{
    const auto range = source.getRange (id);
    const auto plain = juce::jlimit (range.start, range.end, text.getFloatValue());
    source.beginGesture (id);
    source.setValue (id, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (plain)));
    source.endGesture (id);
}

/** The parameter's normalised value as the text shows it. */
inline juce::String textForValue (IParameterSource& source, const juce::String& id, float normalisedValue)
{
    return juce::String (source.getRange (id).convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}
} // namespace textentry
