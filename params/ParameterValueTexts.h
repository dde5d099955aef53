#pragma once

#include <juce_core/juce_core.h>

/** The unit texts of the float parameters: each pair turns a value in the parameter's own
    units into its display text and reads such a text back. Value-to-text functions ignore the
    maximum length; text-to-value functions do not clamp (the parameter clamps and snaps).
    All are stateless and may be called on any thread. Arithmetic is single precision. */
namespace valuetext
{
juce::String semitonesToText (float value, int maximumLength);
float textToSemitones (const juce::String& text);

juce::String ratioToText (float value, int maximumLength);
float textToRatio (const juce::String& text);

juce::String unitToPercentText (float value, int maximumLength);
float percentTextToUnit (const juce::String& text);

juce::String positionToText (float value, int maximumLength);
juce::String hertzToText (float value, int maximumLength);
juce::String millisecondsToText (float value, int maximumLength);
float textToNumber (const juce::String& text);

juce::String truncatedPercentToText (float value, int maximumLength);
juce::String roundedPercentToText (float value, int maximumLength);
float percentTextToNumber (const juce::String& text);

juce::String decibelsToText (float value, int maximumLength);
float decibelTextToNumber (const juce::String& text);

juce::String ratioToCentsText (float value, int maximumLength);
float centsTextToRatio (const juce::String& text);

juce::String fadeTimeToText (float value, int maximumLength);
float fadeTextToMilliseconds (const juce::String& text);

juce::String gainToDecibelText (float value, int maximumLength);
float decibelTextToGain (const juce::String& text);

/** The leading decimal number of a text (blanks skipped; sign, digits, point, exponent),
    rounded to float; 0 when the text does not start with a number. */
float leadingNumber (const juce::String& text);
} // namespace valuetext
