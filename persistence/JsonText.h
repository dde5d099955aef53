#pragma once

#include <juce_core/juce_core.h>

/** JSON text in the framework's multi-line layout (two-space indents, CR LF line ends, object
    keys in insertion order), but with every character from U+0080 up written as UTF-8 rather
    than as a \u escape, so names and notes stay readable in the files that hold them. Control
    characters and DEL are escaped as the framework does. Reading stays juce::JSON's. */
namespace jsontext
{
    juce::String toString (const juce::var& value);

    /** The same text on one line: ", " between elements and members, ": " after keys, no
        line end anywhere. */
    juce::String toOneLineString (const juce::var& value);

    /** Whether no array or object in the text lies deeper than maximumDepth, counting brackets
        outside strings. The framework's parser recurses once per level, so outside text is
        checked with this before it is parsed. */
    bool isNestedWithin (const juce::String& text, int maximumDepth);

    /** Whether the framework's parser can read the outside text safely: nested within
        maximumDepth, and no number with more integer digits than a 64-bit integer holds (the
        parser gathers them in one without a check). */
    bool isSafeToParse (const juce::String& text, int maximumDepth);

    /** Deeper than any file or chunk of ours nests, far shallower than the parser's stack. */
    inline constexpr int outsideNestingLimit = 64;
}
