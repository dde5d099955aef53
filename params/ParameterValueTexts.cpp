/*
 * Formats float parameter values as text with a unit and parses such text back. The printing
 * functions build on a few snprintf helpers, while the parsing ones strip or cut off the unit and
 * hand the rest to leadingNumber. Text without a leading number therefore reads as 0 before any
 * scaling, and each parser's result for bad input follows from that. Displayed values are rounded
 * or truncated, so reading a text back gives the shown value, not necessarily the original.
 */
#include "params/ParameterValueTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace valuetext
{
namespace
{
// A value of -0 prints as "-0.0"; the texts show it as zero.
double positiveZero (double x) noexcept { return x == 0.0 ? 0.0 : x; }

juce::String fixed (double x, int places)
{
    // Large enough for the largest float: 39 digits before the point, plus sign, point, the five
    // places used at most and the NUL.
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", places, positiveZero (x));
    return buffer;
}

// Prints up to six significant digits without trailing zeros: 440 gives "440" and 0.5 gives "0.5".
// From a million on it switches to exponent form, which leadingNumber can read.
juce::String general (double x)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%g", positiveZero (x));
    return buffer;
}

// An integral value as decimal text. Printed rather than cast, so an out-of-range or NaN
// value cannot reach an undefined integer conversion.
juce::String integer (double integral) { return fixed (integral, 0); }

juce::String nearestInteger (double x) { return integer (std::round (x)); }
juce::String truncatedInteger (double x) { return integer (std::trunc (x)); }

// The set is a list of single characters, not a suffix: "dB " strips trailing 'd', 'B' and blanks
// in any order, and is case-sensitive.
juce::String trimEnd (const juce::String& text, const char* set) { return text.trimCharactersAtEnd (set); }
} // namespace

float leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;

    // Only the characters of a plain decimal number are collected; strtod then rounds them,
    // so "inf", "nan" and hexadecimal forms never count as numbers.
    std::string number;
    auto take = [&] { number += (char) *p; ++p; };
    auto isDigit = [&] { return *p >= '0' && *p <= '9'; };

    if (*p == '+' || *p == '-')
        take();

    // Digits on either side of the point are enough, so "5." and ".5" are numbers while "." and
    // "-" are not.
    bool anyDigit = false;
    while (isDigit()) { take(); anyDigit = true; }

    if (*p == '.')
    {
        take();
        while (isDigit()) { take(); anyDigit = true; }
    }

    if (! anyDigit)
        return 0.0f;

    if (*p == 'e' || *p == 'E')
    {
        // The exponent is gathered apart and joined only once it has a digit, so "2em" reads as 2.
        auto exponentStart = p;
        std::string exponent (1, 'e');
        ++p;

        if (*p == '+' || *p == '-')
        {
            exponent += (char) *p;
            ++p;
        }

        bool exponentDigits = false;
        while (isDigit()) { exponent += (char) *p; ++p; exponentDigits = true; }

        if (exponentDigits)
            number += exponent;
        else
            p = exponentStart;
    }

    return (float) std::strtod (number.c_str(), nullptr);
}

//==============================================================================
juce::String semitonesToText (float value, int)
{
    return juce::String (value >= 0.0f ? "+" : "") + fixed (value, 1) + " st";
}

float textToSemitones (const juce::String& text)
{
    // Cuts at the first "st", so "+7.0 st" leaves "+7.0", read as 7.
    const auto unit = text.indexOf ("st");
    return leadingNumber ((unit >= 0 ? text.substring (0, unit) : text).trim());
}

juce::String ratioToText (float value, int) { return fixed (value, 2) + "x"; }
float textToRatio (const juce::String& text) { return leadingNumber (trimEnd (text, "x")); }

// Rounds to whole percent before printing: 0.256 shows as "26 %", which reads back as 0.26.
juce::String unitToPercentText (float value, int) { return general (std::round (value * 100.0f)) + " %"; }
float percentTextToUnit (const juce::String& text) { return leadingNumber (trimEnd (text, "% ")) / 100.0f; }

juce::String positionToText (float value, int) { return fixed (value, 5); }
juce::String hertzToText (float value, int) { return general (value) + " Hz"; }
juce::String millisecondsToText (float value, int) { return fixed (value, 1) + " ms"; }
float textToNumber (const juce::String& text) { return leadingNumber (text); }

// Truncation and rounding differ near the next whole number: 99.9 shows as "99%" here and as
// "100%" in roundedPercentToText.
juce::String truncatedPercentToText (float value, int) { return truncatedInteger (value) + "%"; }
juce::String roundedPercentToText (float value, int) { return nearestInteger (value) + "%"; }
float percentTextToNumber (const juce::String& text) { return leadingNumber (trimEnd (text, "%")); }

juce::String decibelsToText (float value, int) { return fixed (value, 1) + " dB"; }
float decibelTextToNumber (const juce::String& text) { return leadingNumber (trimEnd (text, "dB ")); }

juce::String ratioToCentsText (float value, int)
{
    // An octave is 1200 cents: ratio 2 gives "+1200 ct" and ratio 0.5 gives "-1200 ct".
    const float cents = std::log2 (value) * 1200.0f;
    return juce::String (cents >= 0.0f ? "+" : "") + nearestInteger (cents) + " ct";
}

float centsTextToRatio (const juce::String& text)
{
    // Text without a number reads as 0 cents and so gives ratio 1, no change in pitch.
    return std::exp2 (leadingNumber (trimEnd (text, "ct ").trim()) / 1200.0f);
}

juce::String fadeTimeToText (float value, int)
{
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " s";

    return nearestInteger (value) + " ms";
}

float fadeTextToMilliseconds (const juce::String& text)
{
    // "ms" also contains an "s", so it has to be ruled out before seconds are assumed. A bare
    // "250" means milliseconds, while "1.50 s" gives 1500.
    if (! text.containsIgnoreCase ("s") || text.containsIgnoreCase ("ms"))
        return leadingNumber (trimEnd (text, "ms "));

    return leadingNumber (trimEnd (text, "s ")) * 1000.0f;
}

juce::String gainToDecibelText (float value, int)
{
    // The logarithm has no finite value at or below zero, so silence gets a fixed text that
    // decibelTextToGain recognises.
    if (value <= 0.0f)
        return "-inf dB";

    return fixed (20.0f * std::log10 (value), 1) + " dB";
}

float decibelTextToGain (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Must be caught first: leadingNumber reads "-inf" as 0, which would turn silence into gain 1.
    if (trimmed.containsIgnoreCase ("inf"))
        return 0.0f;

    // The factor is ln(10) / 20, which makes this the inverse of 20 * log10: -6 dB gives about
    // 0.501.
    return std::exp (leadingNumber (trimEnd (trimmed, "dB ")) * 0.115129255f);
}
} // namespace valuetext
