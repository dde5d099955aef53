#pragma once

#include <juce_core/juce_core.h>

/** A number written through a format taken from resource files. The format is literal text
    with "%%" for a percent sign and at most one conversion %[-+ #0]*[0-9]*(.[0-9]+)?[fFeEgG];
    any other format is taken as "%.2f". Never passes resource text to printf. */
juce::String formatNumber (double value, const juce::String& format);

/** The text of a read-out: formatter "coeff_db" or "coeff_db_delay" writes a gain coefficient
    in dB after the format's label (up to its first ':'); "fraction_percent" formats v x 100;
    any other name formats v. */
juce::String formatValue (double value, const juce::String& format, const juce::String& formatter);
