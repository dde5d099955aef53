/*
 * Turns a text of side words into a bit mask by OR-ing in one bit per recognised word, so order
 * and repeats make no difference.
 */
#include "ui/widgets/BorderSides.h"

BorderSides parseBorderSides (const juce::String& text)
{
    const auto words = text.trim().toLowerCase();
    if (words.isEmpty())
        return {};

    juce::StringArray tokens;
    tokens.addTokens (words, " ", "\"");
    juce::uint8 bits = 0;
    for (auto token : tokens)
    {
        token = token.trim().unquoted().trim();
        if (token == "top")
            bits |= BorderSides::top;
        else if (token == "right")
            bits |= BorderSides::right;
        else if (token == "bottom")
            bits |= BorderSides::bottom;
        else if (token == "left")
            bits |= BorderSides::left;
    }
    // "left top" gives 8 | 1 = 9, while "middle" sets no bit and so gives 15.
    return { bits != 0 ? bits : (juce::uint8) BorderSides::all };
}
