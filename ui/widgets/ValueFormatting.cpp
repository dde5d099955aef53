/*
 * Turns a number and a format string into read-out text. The format is first split into leading
 * text, at most one conversion and trailing text, and the conversion is then rebuilt from its
 * parsed fields before snprintf sees it. A format that fails to parse is replaced by a fixed one.
 * formatValue chooses the scaling by formatter name and leaves the writing to formatNumber, except
 * for decibels, which it writes itself.
 */
#include "ui/widgets/ValueFormatting.h"

#include <cmath>
#include <cstdio>

namespace
{
struct Conversion
{
    juce::String flags;
    int width = -1;
    int precision = -1;
    char type = 'f';
};

struct ParsedFormat
{
    juce::String before, after; // literal texts, "%%" already reduced
    bool hasConversion = false;
    Conversion conversion;
};

// Wider fields than these serve no read-out and would only make huge texts.
constexpr int maxWidth = 64;
constexpr int maxPrecision = 17;

// On false, parsed may already be partly filled, so the caller has to reset it before using it
// again.
bool parseFormat (const juce::String& format, ParsedFormat& parsed)
{
    const auto text = format.toStdString();
    const auto n = text.size();
    std::string literal;

    for (size_t i = 0; i < n;)
    {
        if (text[i] != '%')
        {
            literal += text[i++];
            continue;
        }
        if (i + 1 < n && text[i + 1] == '%')
        {
            literal += '%';
            i += 2;
            continue;
        }
        if (parsed.hasConversion)
            return false;

        ++i;
        Conversion c;
        while (i < n && std::string ("-+ #0").find (text[i]) != std::string::npos)
            c.flags += juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i++]);

        // Leaves out untouched when there are no digits, so -1 keeps meaning "not given".
        const auto readNumber = [&] (int& out)
        {
            const auto start = i;
            long v = 0;
            while (i < n && text[i] >= '0' && text[i] <= '9')
            {
                // The cap keeps a long run of digits from overflowing while still being far above
                // both limits, so such a field is refused below.
                v = std::min (v * 10 + (text[i] - '0'), 100000L);
                ++i;
            }
            if (i > start)
                out = (int) v;
            return i > start;
        };

        readNumber (c.width);
        if (i < n && text[i] == '.')
        {
            ++i;
            if (! readNumber (c.precision))
                return false;
        }
        if (i >= n || std::string ("fFeEgG").find (text[i]) == std::string::npos)
            return false;
        if (c.width > maxWidth || c.precision > maxPrecision)
            return false;

        c.type = text[i++];
        // Text gathered so far goes before the number; literal then starts again for the text
        // after it. "Q %.1f x" gives "Q " and " x".
        parsed.before = juce::String::fromUTF8 (literal.c_str());
        literal.clear();
        parsed.hasConversion = true;
        parsed.conversion = c;
    }

    (parsed.hasConversion ? parsed.after : parsed.before) = juce::String::fromUTF8 (literal.c_str());
    return true;
}

juce::String applyConversion (double value, const Conversion& c)
{
    juce::String conversionText ("%");
    conversionText << c.flags;
    if (c.width >= 0)
        conversionText << c.width;
    if (c.precision >= 0)
        conversionText << "." << c.precision;
    conversionText << juce::String::charToString ((juce::juce_wchar) c.type);

    // Built from checked pieces only; 400 bytes hold any of them.
    char buffer[400];
    // The longest result is a %f near 1.8e308: a sign, 309 digits, a point and 17 decimals make
    // 328 characters.
    std::snprintf (buffer, sizeof (buffer), conversionText.toRawUTF8(), value);
    return buffer;
}
} // namespace

juce::String formatNumber (double value, const juce::String& format)
{
    ParsedFormat parsed;
    if (! parseFormat (format, parsed))
    {
        // A second conversion is only noticed after the first has been stored, so the leftovers
        // must go first.
        parsed = {};
        parseFormat ("%.2f", parsed);
    }

    if (! parsed.hasConversion)
        return parsed.before;
    return parsed.before + applyConversion (value, parsed.conversion) + parsed.after;
}

juce::String formatValue (double value, const juce::String& format, const juce::String& formatter)
{
    if (formatter == "coeff_db" || formatter == "coeff_db_delay")
    {
        // Zero and below have no logarithm. With "Gain: %.2f", 0.5 gives "Gain: -6.0 dB"; the
        // conversion in the format is not used here.
        const auto number = value <= 0.0 ? juce::String ("-inf dB")
                                         : juce::String (20.0 * std::log10 (value), 1) + " dB";
        const auto colon = format.indexOfChar (':');
        return colon >= 0 ? format.substring (0, colon + 1) + " " + number : number;
    }
    // 0.25 with "%.0f%%" gives "25%".
    if (formatter == "fraction_percent")
        return formatNumber (value * 100.0, format);
    return formatNumber (value, format);
}
