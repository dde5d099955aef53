#include "automation/RequestValues.h"

#include "common/FiniteNumber.h"

#include <cmath>
#include <limits>

namespace requestvalues
{
namespace
{
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();

    // The framework converts with a plain cast and gathers text digits in an int: a number
    // outside the int range sent by a client would overflow. Such values saturate instead.
    int saturatedInt (double value)
    {
        if (std::isnan (value))
            return 0;
        if (value >= (double) intMax)
            return intMax;
        if (value <= (double) intMin)
            return intMin;
        return (int) value;
    }

    int saturatedInt (juce::int64 value)
    {
        return (int) juce::jlimit ((juce::int64) intMin, (juce::int64) intMax, value);
    }

    // The text's leading decimal integer after white space and one sign, as the framework
    // reads it.
    int leadingInt (const juce::String& text)
    {
        auto t = text.getCharPointer();
        while (t.isWhitespace())
            ++t;

        const bool negative = *t == '-';
        if (*t == '-' || *t == '+')
            ++t;

        juce::int64 value = 0;
        for (; t.isDigit(); ++t)
            if ((value = value * 10 + (*t - '0')) > (juce::int64) intMax + 1)
                value = (juce::int64) intMax + 1;

        return saturatedInt (negative ? -value : value);
    }
}

int toInt (const juce::var& value)
{
    if (value.isDouble())
        return saturatedInt ((double) value);
    if (value.isInt64())
        return saturatedInt ((juce::int64) value);
    if (value.isString())
        return leadingInt (value.toString());
    return static_cast<int> (value);
}

int readInt (const juce::var& request, const juce::Identifier& key)
{
    return toInt (request[key]);
}

double toNumber (const juce::var& value)
{
    // Text such as "nan" or "inf" converts to a number no control can take.
    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? number : 0.0;
}

float toFloat (const juce::var& value)
{
    return finiteFloatOr (toNumber (value), 0.0f);
}

double readNumber (const juce::var& request, const juce::Identifier& key)
{
    return toNumber (request[key]);
}

bool readFlag (const juce::var& request, const juce::Identifier& key)
{
    const auto& value = request[key];
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return leadingInt (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }
    return static_cast<bool> (value);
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
