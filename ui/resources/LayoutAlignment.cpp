/*
 * Translates alignment words to LayoutAlignment values and back. Both axes share one parser and
 * one naming function; the public functions supply only the property key and the axis words. The
 * name of each enumerator parses back to the same value on its own axis.
 */
#include "ui/resources/LayoutAlignment.h"

#include "ui/resources/BindableProperty.h"

namespace
{
LayoutAlignment parseAlignment (const juce::var& node, PropertyResolver& resolver, const char* key,
                                const char* startWord)
{
    // The fallback "auto" matches none of the words tested below, so it ends at automatic, just as
    // a misspelt word does.
    const auto word = readBindablePropertyOr (resolver, node, key, "auto").toLowerCase();
    if (word == "center" || word == "centred")
        return LayoutAlignment::centre;
    // Compares text, not pointers, because word is a juce::String.
    if (word == startWord)
        return LayoutAlignment::start;
    // Either end word works on either axis; only the start word is the axis' own.
    if (word == "right" || word == "bottom")
        return LayoutAlignment::end;
    if (word == "distributed")
        return LayoutAlignment::distributed;
    return LayoutAlignment::automatic;
}

juce::String nameOf (LayoutAlignment alignment, const char* startWord, const char* endWord)
{
    switch (alignment)
    {
        case LayoutAlignment::automatic: return "auto";
        case LayoutAlignment::start: return startWord;
        case LayoutAlignment::centre: return "center";
        case LayoutAlignment::end: return endWord;
        case LayoutAlignment::distributed: return "distributed";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "?";
}
} // namespace

LayoutAlignment parseHorizontalAlignment (const juce::var& node, PropertyResolver& resolver)
{
    return parseAlignment (node, resolver, "horizontal_alignment", "left");
}

LayoutAlignment parseVerticalAlignment (const juce::var& node, PropertyResolver& resolver)
{
    return parseAlignment (node, resolver, "vertical_alignment", "top");
}

juce::String horizontalAlignmentName (LayoutAlignment alignment) { return nameOf (alignment, "left", "right"); }

juce::String verticalAlignmentName (LayoutAlignment alignment) { return nameOf (alignment, "top", "bottom"); }
