/*
 * Checks the conversions between parameter values and their display texts by means of a table.
 * Each row joins a value-to-text function with its reading counterpart and gives samples for both.
 * One test walks the rows in the formatting direction and a second in the reading direction, while
 * a third tries the number scanner leadingNumber by itself. The table is built on first use and is
 * constant, so a new pair is covered by adding a row.
 */
#include "params/ParameterValueTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace parametervaluetextstest
{
using namespace valuetext;
using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

struct TextCase
{
    float value;
    const char* text;
};

// Input comes first and expected output second, as in TextCase, so the member order is the reverse
// of that struct.
struct ReadCase
{
    const char* text;
    float value;
};

struct Pair
{
    const char* name;
    ToText toText;
    FromText fromText;
    std::vector<TextCase> texts;
    std::vector<ReadCase> reads; // the text "no number here" is always added, reading 0
    // Expected result for a text without a number. The cents and gain decibel rows set 1, which is
    // also what "0" reads as there: 0 ct and 0 dB both mean a factor of 1.
    float noNumber = 0.0f;
};

const std::vector<Pair>& pairs()
{
    // Cents are 1200 * log2 (ratio), so 0.9 gives -182.4 and prints as -182. Gain decibels are 20
    // * log10 (gain), so 4 gives 12.04 and prints as 12.0; reading "+12 dB" back therefore yields
    // 3.981, not 4. Fade time picks its unit before rounding: 999.6 is below 1000 and prints as
    // "1000 ms", while 1000 itself becomes "1.00 s". Negative zero must still print with a plus
    // sign.
    static const std::vector<Pair> all = {
        { "semitones", semitonesToText, textToSemitones,
          { { 0.0f, "+0.0 st" }, { -12.0f, "-12.0 st" }, { 7.26f, "+7.3 st" }, { 48.0f, "+48.0 st" }, { -0.0f, "+0.0 st" } },
          { { "+7 st", 7.0f }, { "7st", 7.0f }, { " 7 ", 7.0f }, { "5 ST", 5.0f }, { "-3.5 st", -3.5f }, { "1e1 st", 10.0f } } },
        { "ratio", ratioToText, textToRatio,
          { { 1.0f, "1.00x" }, { 0.25f, "0.25x" }, { 3.456f, "3.46x" } },
          { { "2x", 2.0f }, { "2", 2.0f }, { "0.5 x", 0.5f } } },
        { "unit percent", unitToPercentText, percentTextToUnit,
          { { 0.5f, "50 %" }, { 0.12345f, "12 %" }, { 0.0f, "0 %" }, { 1.0f, "100 %" } },
          { { "50%", 0.5f }, { "50 %", 0.5f }, { "100", 1.0f } } },
        { "position", positionToText, textToNumber,
          { { 0.5f, "0.50000" }, { 0.12345f, "0.12345" }, { 1.0f, "1.00000" } },
          { { "0.25", 0.25f }, { " 0.75 units", 0.75f } } },
        { "hertz", hertzToText, textToNumber,
          { { 10000.0f, "10000 Hz" }, { 1234.5f, "1234.5 Hz" }, { 20.0f, "20 Hz" }, { 1234567.0f, "1.23457e+06 Hz" } },
          { { "440 Hz", 440.0f }, { "440", 440.0f }, { "-5e2Hz", -500.0f } } },
        { "truncated percent", truncatedPercentToText, percentTextToNumber,
          { { 99.9f, "99%" }, { 0.0f, "0%" }, { 100.0f, "100%" } },
          { { "50%", 50.0f }, { "50", 50.0f } } },
        { "decibels", decibelsToText, decibelTextToNumber,
          { { -3.0f, "-3.0 dB" }, { 3.0f, "3.0 dB" }, { 0.0f, "0.0 dB" } },
          { { "+3 dB", 3.0f }, { "-12dB", -12.0f }, { "6", 6.0f } } },
        { "cents", ratioToCentsText, centsTextToRatio,
          { { 1.0f, "+0 ct" }, { 0.9f, "-182 ct" }, { 1.1f, "+165 ct" } },
          { { "+100 ct", 1.0594631f }, { "0", 1.0f }, { "-1200ct", 0.5f } },
          1.0f },
        { "rounded percent", roundedPercentToText, percentTextToNumber,
          { { 99.5f, "100%" }, { 99.4f, "99%" }, { 0.0f, "0%" }, { 200.0f, "200%" } },
          { { "100%", 100.0f }, { "42", 42.0f } } },
        { "fade time", fadeTimeToText, fadeTextToMilliseconds,
          { { 3.0f, "3 ms" }, { 999.6f, "1000 ms" }, { 1500.0f, "1.50 s" }, { 1000.0f, "1.00 s" }, { 2000.0f, "2.00 s" } },
          { { "1.5 s", 1500.0f }, { "1.5S", 1500.0f }, { "250 ms", 250.0f }, { "250", 250.0f }, { "250 MS", 250.0f } } },
        { "gain decibels", gainToDecibelText, decibelTextToGain,
          { { 0.0f, "-inf dB" }, { -1.0f, "-inf dB" }, { 1.0f, "0.0 dB" }, { 4.0f, "12.0 dB" }, { 0.5f, "-6.0 dB" } },
          { { "-inf dB", 0.0f }, { "INF", 0.0f }, { "-6 dB", 0.50118723f }, { "0", 1.0f }, { " +12 dB ", 3.9810717f } },
          1.0f },
        { "milliseconds", millisecondsToText, textToNumber,
          { { 500.0f, "500.0 ms" }, { 1.26f, "1.3 ms" }, { 3000.0f, "3000.0 ms" } },
          { { "500 ms", 500.0f }, { "12.5", 12.5f } } },
    };
    return all;
}

TEST (ParameterValueTexts, EveryPairFormatsItsValues)
{
    for (const auto& pair : pairs())
        for (const auto& c : pair.texts)
        {
            EXPECT_EQ (pair.toText (c.value, 1024), juce::String (c.text)) << pair.name << " " << c.value;
            // The maximum length never shortens a text.
            EXPECT_EQ (pair.toText (c.value, 2), juce::String (c.text)) << pair.name << " " << c.value;
        }
}

TEST (ParameterValueTexts, EveryPairReadsTextsIncludingOnesWithoutANumber)
{
    for (const auto& pair : pairs())
    {
        // A copy, because the shared table is constant and two more texts are added to it here.
        auto reads = pair.reads;
        reads.push_back ({ "no number here", pair.noNumber });
        reads.push_back ({ "", pair.noNumber });

        // The tolerance is relative: 1500 may be off by 0.015, whereas an expected 0 must be met
        // exactly, as for "-inf dB".
        for (const auto& c : reads)
            EXPECT_NEAR (pair.fromText (c.text), c.value, std::abs (c.value) * 1.0e-5f) << pair.name << " '" << c.text << "'";
    }
}

TEST (ParameterValueTexts, LeadingNumberReadsOnlyAPlainDecimalNumber)
{
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number. An exponent counts if digits follow it, so "1e+" reads 1 but "2E-1" reads 0.2. The
    // scanner does not search ahead: "abc 5" gives 0, and "0x10" ends after its first 0. Unlike
    // strtod, it takes neither "inf" nor hexadecimal.
    const ReadCase cases[] = {
        { "  12.5abc", 12.5f }, { "-.5", -0.5f },  { "+3", 3.0f },      { "1e3", 1000.0f }, { "1e", 1.0f },
        { "1e+", 1.0f },        { "2E-1", 0.2f },  { ".", 0.0f },       { "-", 0.0f },      { "inf", 0.0f },
        { "nan", 0.0f },        { "0x10", 0.0f },  { "abc 5", 0.0f },   { "7.", 7.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (leadingNumber (c.text), c.value) << "'" << c.text << "'";
}
} // namespace
